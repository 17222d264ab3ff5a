/*
 * Turns a registry answer into the DNS-check reports it carries and lays them out for reading.
 * `read` parses the XML only when the text mentions "MsgData", walks the elements under the
 * response's extension and, by namespace and element name, builds each report through `nsReport`
 * or `dsReport`. Both fill their rows through `readTests`. `html` and `text` then render the same
 * reports, as escaped HTML tables or as plain text with aligned columns. Every value passes
 * through `cell`, and `kMaxRows` bounds the rows of each report.
 */
#include "messages/DnsReport.h"

#include "core/XmlDoc.h"

#include <QStringList>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

namespace dnsreport {
namespace {

const char* const kExtdomNs = "http://www.nic.it/ITNIC-EPP/extdom-2.0";
const char* const kExtSecDnsNs = "http://www.nic.it/ITNIC-EPP/extsecDNS-1.0";

// Rows of one message at most, and characters of a cell: a report cannot
// make the window or the mail grow without end.
constexpr qsizetype kMaxRows = 500;
constexpr qsizetype kMaxCell = 300;

// `simplified` trims the ends and turns each run of whitespace into one space. A value over 300
// characters keeps its first 300 and gains an ellipsis, so a cut cell is 301 characters long.
QString cell(const char* s) {
  QString v = QString::fromUtf8(s).simplified();
  if (v.size() > kMaxCell) v = v.left(kMaxCell) + QStringLiteral("…");
  return v;
}

// A true "skipped" attribute wins over any status. A status that is not one of the three known
// words is shown as it stands, and a missing one gives an empty cell.
QString result(const pugi::xml_node& n) {
  if (n.attribute("skipped").as_bool()) return QStringLiteral("non eseguito");
  const char* s = n.attribute("status").value();
  if (std::strcmp(s, "SUCCEEDED") == 0) return QStringLiteral("superato");
  if (std::strcmp(s, "WARNING") == 0) return QStringLiteral("avviso");
  if (std::strcmp(s, "FAILED") == 0) return QStringLiteral("non superato");
  return cell(s);
}

// Only element nodes can match, so text and comment children are never taken for a test, a name
// server or a detail.
bool named(const pugi::xml_node& n, const char* local) {
  return n.type() == pugi::node_element && std::strcmp(localName(n), local) == 0;
}

// The details under a node, one after the other.
QString details(const pugi::xml_node& n) {
  QStringList out;
  // At most 20 details are read. The joined text is cut again because 20 cells of up to 301
  // characters, with their separators, could reach about 6,000 characters.
  for (pugi::xml_node d = n.first_child(); d && out.size() < 20; d = d.next_sibling())
    if (named(d, "detail")) out << cell(d.child_value());
  QString joined = out.join(QStringLiteral("; "));
  return joined.size() > kMaxCell ? joined.left(kMaxCell) + QStringLiteral("…") : joined;
}

// One report: the tests under `tests`, a row for each name server's result and
// for each detail given to the test itself.
void readTests(const pugi::xml_node& tests, Report& r) {
  // The row cap is checked in both loops, so a report stops at 500 rows even partway through a
  // test.
  for (pugi::xml_node t = tests.first_child(); t && r.rows.size() < kMaxRows; t = t.next_sibling()) {
    if (!named(t, "test")) continue;
    const QString name = cell(t.attribute("name").value());
    bool any = false;
    for (pugi::xml_node n = t.first_child(); n && r.rows.size() < kMaxRows; n = n.next_sibling()) {
      if (named(n, "nameserver")) {
        r.rows.append({cell(n.attribute("name").value()), name, result(n), details(n)});
        any = true;
      } else if (named(n, "detail")) {
        // A detail given to the test itself uses its own status when it has one, and otherwise the
        // test's status.
        r.rows.append({cell(n.attribute("name").value()), name, n.attribute("status") ? result(n) : result(t),
                       cell(n.child_value())});
        any = true;
      }
    }
    // A test with neither name servers nor details still gets one row: its own result, with the
    // name-server and detail cells blank.
    if (!any) r.rows.append({QString(), name, result(t), QString()});
  }
}

// This differs from `result` only for WARNING: the overall verdict reads "superato con avvisi",
// where a single row reads "avviso".
QString overall(const char* status) {
  if (std::strcmp(status, "SUCCEEDED") == 0) return QStringLiteral("superato");
  if (std::strcmp(status, "WARNING") == 0) return QStringLiteral("superato con avvisi");
  if (std::strcmp(status, "FAILED") == 0) return QStringLiteral("non superato");
  return cell(status);
}

// A report of the extdom layout (dnsErrorMsgData, dnsWarningData).
Report nsReport(const pugi::xml_node& n) {
  Report r;
  const QString domain = cell(firstChildNamed(n, "domain").child_value());
  r.title = QStringLiteral("Controllo DNS di %1: %2").arg(domain, overall(firstChildNamed(n, "status").child_value()));
  readTests(firstChildNamed(n, "tests"), r);
  return r;
}

Report dsReport(const pugi::xml_node& n) {
  Report r;
  QStringList tags;
  // Up to 20 key tags are listed, joined by ", ". The title always says "non superato", because
  // this layout is built only from the error message.
  for (pugi::xml_node ds = firstChildNamed(n, "dsOrKeys").first_child(); ds && tags.size() < 20; ds = ds.next_sibling())
    if (named(ds, "dsData")) tags << cell(firstChildNamed(ds, "keyTag").child_value());
  r.title =
      QStringLiteral("Controllo DNSSEC dei record DS (key tag %1): non superato").arg(tags.join(QStringLiteral(", ")));
  readTests(firstChildNamed(n, "tests"), r);
  return r;
}

}  // namespace

QList<Report> read(const QString& xml) {
  QList<Report> out;
  // This substring test skips parsing answers that carry no check. A document that fails to parse
  // yields no reports rather than an error.
  if (!xml.contains(QLatin1String("MsgData"))) return out;
  pugi::xml_document doc;
  if (!loadDocument(doc, xml).isEmpty()) return out;
  const pugi::xml_node response = firstChildNamed(doc.document_element(), "response");
  for (pugi::xml_node ext = firstChildNamed(response, "extension").first_child(); ext; ext = ext.next_sibling()) {
    if (ext.type() != pugi::node_element) continue;
    const std::string ns = namespaceUri(ext);
    if (ns == kExtdomNs && named(ext, "dnsErrorMsgData"))
      out.append(nsReport(ext));
    else if (ns == kExtdomNs && named(ext, "dnsWarningMsgData"))
      out.append(nsReport(firstChildNamed(ext, "dnsWarningData")));
    else if (ns == kExtSecDnsNs && named(ext, "secDnsErrorMsgData"))
      out.append(dsReport(ext));
  }
  return out;
}

QString html(const QList<Report>& reports) {
  QString out;
  for (const Report& r : reports) {
    out += QStringLiteral("<hr><p><b>") + r.title.toHtmlEscaped() +
           QStringLiteral(
               "</b></p><table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">"
               "<tr><th>Name server</th><th>Test</th><th>Esito</th><th>Dettaglio</th></tr>");
    for (const Row& row : r.rows) {
      // The emphasis test compares the words that `result` produces, so the two must change
      // together.
      const bool bad = row.result == QLatin1String("non superato") || row.result == QLatin1String("avviso");
      out += QStringLiteral("<tr>");
      for (const QString* v : {&row.nameserver, &row.test, &row.result, &row.detail})
        out += (bad && v == &row.result ? QStringLiteral("<td><b>") : QStringLiteral("<td>")) + v->toHtmlEscaped() +
               (bad && v == &row.result ? QStringLiteral("</b></td>") : QStringLiteral("</td>"));
      out += QStringLiteral("</tr>");
    }
    out += QStringLiteral("</table>");
  }
  return out;
}

QString text(const QList<Report>& reports) {
  QString out;
  for (const Report& r : reports) {
    const QStringList head = {QStringLiteral("Name server"), QStringLiteral("Test"), QStringLiteral("Esito"),
                              QStringLiteral("Dettaglio")};
    // Widths are computed for each report and cover only the first three columns. The detail comes
    // last and is never padded. Lines end in CRLF.
    qsizetype w[3] = {head[0].size(), head[1].size(), head[2].size()};
    for (const Row& row : r.rows) {
      w[0] = std::max(w[0], row.nameserver.size());
      w[1] = std::max(w[1], row.test.size());
      w[2] = std::max(w[2], row.result.size());
    }
    auto line = [&](const QString& a, const QString& b, const QString& c, const QString& d) {
      return a.leftJustified(w[0]) + QStringLiteral("  ") + b.leftJustified(w[1]) + QStringLiteral("  ") +
             c.leftJustified(w[2]) + QStringLiteral("  ") + d + QStringLiteral("\r\n");
    };
    out += r.title + QStringLiteral("\r\n\r\n") + line(head[0], head[1], head[2], head[3]);
    for (const Row& row : r.rows) out += line(row.nameserver, row.test, row.result, row.detail);
    out += QStringLiteral("\r\n");
  }
  return out;
}

}  // namespace dnsreport
