/*
 * Turns a domain info answer into a short HTML report: each EPP, grace-period and .it registry
 * status with a line saying what it means, then the name servers and DS records the registry has
 * yet to check. domainSummaryHtml() parses the answer, finds the domain infData, collects status
 * lines through its status lambda, walks the response's extension children for the rgp and extdom
 * statuses and the waiting lists, then assembles the page. meaning() looks values up in three
 * fixed tables chosen by Kind. Each text taken from the answer passes through esc() or
 * toHtmlEscaped before it reaches the HTML.
 */
#include "core/DomainSummary.h"

#include "core/XmlDoc.h"

#include <QStringList>

#include <pugixml.hpp>

#include <cstring>
#include <map>

namespace summary {
namespace {

// The URIs are compared exactly with the element's resolved namespace in is(); the .it extensions
// have their own URIs, distinct from the IETF ones.
const char* const kDomainNs = "urn:ietf:params:xml:ns:domain-1.0";
const char* const kRgpNs = "urn:ietf:params:xml:ns:rgp-1.0";
const char* const kExtdomNs = "http://www.nic.it/ITNIC-EPP/extdom-2.0";
const char* const kSecDnsNs = "urn:ietf:params:xml:ns:secDNS-1.1";
const char* const kExtSecDnsNs = "http://www.nic.it/ITNIC-EPP/extsecDNS-1.0";

// Lines of a summary at most: an answer cannot make it grow without end.
constexpr int kMaxLines = 60;

// The three maps are built once, on the first call. Keys are the s attribute values exactly as
// sent, case included, so "OK" finds nothing while "ok" does.
const std::map<QString, QString>& table(Kind kind) {
  static const std::map<QString, QString> epp = {
      {QStringLiteral("ok"), QStringLiteral("Nessun blocco e nessuna operazione in sospeso: il dominio è attivo.")},
      {QStringLiteral("inactive"),
       QStringLiteral("Il dominio non è attivo: non è pubblicato nel DNS e non risolve (ad esempio perché i name "
                      "server non hanno ancora superato il controllo del registro).")},
      {QStringLiteral("clientDeleteProhibited"), QStringLiteral("Il registrar ha bloccato la cancellazione.")},
      {QStringLiteral("clientHold"),
       QStringLiteral("Il registrar ha sospeso il dominio: non è pubblicato nel DNS finché lo stato resta.")},
      {QStringLiteral("clientRenewProhibited"), QStringLiteral("Il registrar ha bloccato il rinnovo.")},
      {QStringLiteral("clientTransferProhibited"),
       QStringLiteral("Il registrar ha bloccato il trasferimento ad altro registrar.")},
      {QStringLiteral("clientUpdateProhibited"),
       QStringLiteral("Il registrar ha bloccato le modifiche: va tolto lo stato prima di cambiare il dominio.")},
      {QStringLiteral("pendingCreate"), QStringLiteral("La registrazione è in corso presso il registro.")},
      {QStringLiteral("pendingDelete"), QStringLiteral("Il dominio è in cancellazione.")},
      {QStringLiteral("pendingRenew"), QStringLiteral("Il rinnovo è in corso presso il registro.")},
      {QStringLiteral("pendingTransfer"),
       QStringLiteral("Un trasferimento è in corso: il dominio non si modifica fino alla sua conclusione.")},
      {QStringLiteral("pendingUpdate"),
       QStringLiteral("Una modifica attende il controllo del registro: i name server o i record DS da verificare "
                      "sono elencati sotto; l'esito arriverà come messaggio.")},
      {QStringLiteral("serverDeleteProhibited"), QStringLiteral("Il registro ha bloccato la cancellazione.")},
      {QStringLiteral("serverHold"),
       QStringLiteral("Il registro ha sospeso il dominio: non è pubblicato nel DNS finché lo stato resta.")},
      {QStringLiteral("serverRenewProhibited"), QStringLiteral("Il registro ha bloccato il rinnovo.")},
      {QStringLiteral("serverTransferProhibited"), QStringLiteral("Il registro ha bloccato il trasferimento.")},
      {QStringLiteral("serverUpdateProhibited"), QStringLiteral("Il registro ha bloccato le modifiche.")},
  };
  static const std::map<QString, QString> rgp = {
      {QStringLiteral("addPeriod"), QStringLiteral("Periodo di grazia che segue la registrazione.")},
      {QStringLiteral("autoRenewPeriod"), QStringLiteral("Periodo di grazia che segue il rinnovo automatico.")},
      {QStringLiteral("renewPeriod"), QStringLiteral("Periodo di grazia che segue il rinnovo.")},
      {QStringLiteral("transferPeriod"), QStringLiteral("Periodo di grazia che segue il trasferimento.")},
      {QStringLiteral("pendingDelete"),
       QStringLiteral("Il periodo di riscatto è finito: il dominio sta per essere cancellato definitivamente e non "
                      "si può più ripristinare.")},
      {QStringLiteral("pendingRestore"),
       QStringLiteral("Il ripristino è stato chiesto e attende di essere completato.")},
      {QStringLiteral("redemptionPeriod"),
       QStringLiteral("Il dominio è stato cancellato ma si può ancora ripristinare (restore) fino al termine del "
                      "periodo di riscatto.")},
  };
  static const std::map<QString, QString> owned = {
      {QStringLiteral("dnsHold"),
       QStringLiteral("I name server non hanno superato il controllo DNS del registro: il dominio non risolve "
                      "finché non lo superano (correggere i name server o la loro configurazione).")},
      {QStringLiteral("noRegistrar"),
       QStringLiteral("Il dominio non ha più un registrar: serve un trasferimento verso un nuovo registrar.")},
      {QStringLiteral("challenged"),
       QStringLiteral("Il dominio è oggetto di un'opposizione: il registrante non può cambiare fino alla sua "
                      "conclusione.")},
      {QStringLiteral("revoked"), QStringLiteral("Il registro ha revocato il dominio.")},
      {QStringLiteral("toBeReassigned"),
       QStringLiteral("Il dominio attende di essere riassegnato a un nuovo registrante.")},
      {QStringLiteral("notRenewed"),
       QStringLiteral("Il dominio non è stato rinnovato, per mancanza di credito del registrar.")},
      {QStringLiteral("bulk"), QStringLiteral("Il dominio fa parte di un trasferimento massivo in corso.")},
  };
  // Any Kind other than Epp and Rgp falls to the registry's own table.
  return kind == Kind::Epp ? epp : kind == Kind::Rgp ? rgp : owned;
}

// Trims and HTML-escapes element text; pugixml gives the empty text for a missing node's value, so
// absent elements yield empty strings.
QString esc(const char* s) { return QString::fromUtf8(s).trimmed().toHtmlEscaped(); }

// Requires an element node: the null node that a failed lookup returns fails the type test, so
// callers need not check it first.
bool is(const pugi::xml_node& n, const char* local, const char* ns) {
  return n.type() == pugi::node_element && std::strcmp(localName(n), local) == 0 && namespaceUri(n) == ns;
}

// "ns1.esempio.it (192.0.2.1)" for a domain:hostAttr.
QString host(const pugi::xml_node& attr) {
  // At most 13 hostAddr children are listed, so one host cannot fill the line without end; any
  // further ones are dropped.
  QString line = esc(firstChildNamed(attr, "hostName").child_value());
  QStringList addresses;
  for (pugi::xml_node a = attr.first_child(); a && addresses.size() < 13; a = a.next_sibling())
    if (std::strcmp(localName(a), "hostAddr") == 0) addresses << esc(a.child_value());
  if (!addresses.isEmpty()) line += QStringLiteral(" (") + addresses.join(QStringLiteral(", ")) + QLatin1Char(')');
  return line;
}

// Shows key tag, algorithm and digest type only; the digest itself is left out of the line.
QString dsLine(const pugi::xml_node& ds) {
  return QStringLiteral("key tag %1, algoritmo %2, digest di tipo %3")
      .arg(esc(firstChildNamed(ds, "keyTag").child_value()), esc(firstChildNamed(ds, "alg").child_value()),
           esc(firstChildNamed(ds, "digestType").child_value()));
}

}  // namespace

// Also empty for an empty value; callers put their own fallback text in its place.
QString meaning(Kind kind, const QString& value) {
  const auto& t = table(kind);
  const auto it = t.find(value);
  return it == t.end() ? QString() : it->second;
}

QString domainSummaryHtml(const QString& answer) {
  // A plain text test skips parsing for answers that cannot hold an info result.
  if (!answer.contains(QLatin1String("infData"))) return {};
  pugi::xml_document doc;
  if (!loadDocument(doc, answer).isEmpty()) return {};
  const pugi::xml_node response = firstChildNamed(doc.document_element(), "response");
  // Walks epp, response, resData, infData by local name; is() then checks the namespace, so a
  // contact infData gives the empty text.
  const pugi::xml_node infData = firstChildNamed(firstChildNamed(response, "resData"), "infData");
  if (!is(infData, "infData", kDomainNs)) return {};

  QStringList lines;
  // Adds one line per status element until kMaxLines; the value comes from the s attribute and the
  // element's own text, if any, is the registry's note.
  auto status = [&](Kind kind, const pugi::xml_node& n, const QString& what) {
    if (lines.size() >= kMaxLines) return;
    const QString value = QString::fromUtf8(n.attribute("s").value()).trimmed();
    QString said = meaning(kind, value);
    // A value missing from the tables still gets a line, so an unknown status is shown rather than
    // dropped.
    if (said.isEmpty()) said = QStringLiteral("Stato non previsto dal protocollo.");
    QString line = QStringLiteral("<b>") + value.toHtmlEscaped() + QStringLiteral("</b> (") + what +
                   QStringLiteral("): ") + said.toHtmlEscaped();
    const QString note = esc(n.child_value());
    if (!note.isEmpty()) line += QStringLiteral(" Nota del registro: «") + note + QStringLiteral("».");
    lines << line;
  };
  // EPP statuses come first, in document order; rgp and extdom statuses follow and all three kinds
  // share the one kMaxLines budget.
  for (pugi::xml_node n = infData.first_child(); n; n = n.next_sibling())
    if (std::strcmp(localName(n), "status") == 0) status(Kind::Epp, n, QStringLiteral("stato EPP"));

  QStringList nsWaiting, dsWaiting;
  // Extensions are visited in document order, so the grace-period and registry statuses appear in
  // the order the registry sent them.
  for (pugi::xml_node ext = firstChildNamed(response, "extension").first_child(); ext; ext = ext.next_sibling()) {
    if (is(ext, "infData", kRgpNs)) {
      for (pugi::xml_node n = ext.first_child(); n; n = n.next_sibling())
        if (std::strcmp(localName(n), "rgpStatus") == 0) status(Kind::Rgp, n, QStringLiteral("periodo di grazia"));
    } else if (is(ext, "infData", kExtdomNs)) {
      for (pugi::xml_node n = ext.first_child(); n; n = n.next_sibling())
        if (std::strcmp(localName(n), "ownStatus") == 0)
          status(Kind::Owned, n, QStringLiteral("stato del registro .it"));
    } else if (is(ext, "infNsToValidateData", kExtdomNs)) {
      // Each child of the validation data is walked: a hostAttr gives the name with its addresses,
      // a hostObj only the name; other elements are skipped.
      for (pugi::xml_node to = ext.first_child(); to; to = to.next_sibling())
        for (pugi::xml_node h = to.first_child(); h && nsWaiting.size() < kMaxLines; h = h.next_sibling())
          if (std::strcmp(localName(h), "hostAttr") == 0)
            nsWaiting << host(h);
          else if (std::strcmp(localName(h), "hostObj") == 0)
            nsWaiting << esc(h.child_value());
    } else if (is(ext, "infDsOrKeyToValidateData", kExtSecDnsNs)) {
      // The removal of all DS records is listed ahead of any single record and counts towards the
      // kMaxLines cap of that list.
      if (firstChildNamed(ext, "remAll")) dsWaiting << QStringLiteral("la rimozione di tutti i record DS");
      for (pugi::xml_node ds = firstChildNamed(ext, "dsOrKeysToValidate").first_child();
           ds && dsWaiting.size() < kMaxLines; ds = ds.next_sibling())
        if (std::strcmp(localName(ds), "dsData") == 0) dsWaiting << dsLine(ds);
    }
  }
  // An info with nothing to report, no status and no waiting item, gives no summary at all rather
  // than an empty heading.
  if (lines.isEmpty() && nsWaiting.isEmpty() && dsWaiting.isEmpty()) return {};
  // A domain answer without a name element still gets the heading, with the name left empty.
  QString html = QStringLiteral("<hr><p><b>Stato del dominio ") + esc(firstChildNamed(infData, "name").child_value()) +
                 QStringLiteral("</b></p><ul>");
  for (const QString& l : lines) html += QStringLiteral("<li>") + l + QStringLiteral("</li>");
  html += QStringLiteral("</ul>");
  // A waiting list is added only when it has items, each under its own bold title after the status
  // list.
  auto waiting = [&](const QString& title, const QStringList& items) {
    if (items.isEmpty()) return;
    html += QStringLiteral("<p><b>") + title + QStringLiteral("</b></p><ul>");
    for (const QString& i : items) html += QStringLiteral("<li>") + i + QStringLiteral("</li>");
    html += QStringLiteral("</ul>");
  };
  waiting(QStringLiteral("Name server in attesa del controllo del registro"), nsWaiting);
  waiting(QStringLiteral("Record DS in attesa del controllo del registro"), dsWaiting);
  return html;
}

}  // namespace summary
