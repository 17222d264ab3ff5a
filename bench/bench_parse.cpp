// Renders a 1 MB EPP response with the response view and compares the time with
// pugixml's bare parse of the same text. Prints both and their ratio.
#include "bench/BenchSupport.h"
#include "core/AppContext.h"
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/HttpClient.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBrowser>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A domain info response with many name servers, contacts and statuses.
QString bigResponse(int targetBytes) {
  // The fixed start of a domain info answer; the loop below repeats one block of name, status,
  // name server, contacts and auth info until the text reaches the target size.
  QString head = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\" "
      "xmlns:domain=\"urn:ietf:params:xml:ns:domain-1.0\">\n<response>\n<result code=\"1000\">\n"
      "<msg>Command completed successfully</msg>\n</result>\n<resData>\n<domain:infData>\n");
  QString body;
  int i = 0;
  // Sizes are counted in QString characters, which equal UTF-8 bytes for this all-ASCII text, so
  // the last block may overshoot the target by up to one block. Each block has an escaped
  // ampersand, a comment and a CDATA section holding '<', and i % 250 keeps the address's last
  // number between 0 and 249.
  while (head.size() + body.size() < targetBytes) {
    body += QStringLiteral(
                "<domain:name>dominio-%1.it</domain:name>\n<domain:status s=\"ok\" lang=\"en\">Stato &amp; nota "
                "%1</domain:status>\n"
                "<domain:ns><domain:hostAttr><domain:hostName>ns%1.esempio.it</domain:hostName>"
                "<domain:hostAddr ip=\"v4\">192.0.2.%2</domain:hostAddr></domain:hostAttr></domain:ns>\n"
                "<domain:contact type=\"admin\">ADM-%1</domain:contact>\n<domain:contact "
                "type=\"tech\">TEC-%1</domain:contact>\n"
                "<!-- voce %1 --><domain:authInfo><domain:pw><![CDATA[pw<%1>]]></domain:pw></domain:authInfo>\n")
                .arg(i)
                .arg(i % 250);
    ++i;
  }
  return head + body +
         QStringLiteral(
             "</domain:infData>\n</resData>\n<trID><clTRID>A1</clTRID><svTRID>S1</svTRID></trID>\n"
             "</response>\n</epp>\n");
}

// The fastest of the timings, the least disturbed by other load; the vector must not be empty.
double best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("database"));
  // The main window needs a program folder holding this database, made from the schema; if sqlite3
  // cannot make it, the bench ends with status 1.
  if (!createDatabase(dir.path() + QStringLiteral("/database/database.db"))) return 1;

  SilentClient client(dir.path());
  Form1& form = *client.form;

  const QString xml = bigResponse(1 << 20);
  const QByteArray utf8 = xml.toUtf8();
  // The answer is 1 << 20 = 1,048,576 characters. The round count is odd, so median picks the
  // exact middle timing, the 21st of 41.
  const int rounds = 41;
  std::vector<double> render, parse, toUtf8, fromUtf8;
  int lines = 0;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    // Every round renders the same text, so the line count kept from the last round stands for all
    // of them.
    const QString html = form.parseXML(xml);
    render.push_back(t.nsecsElapsed() / 1e6);
    lines = html.count(QStringLiteral("<br>"));

    t.restart();
    pugi::xml_document doc;
    // pugixml skips comments by default, and parse_comments makes it build them as nodes, as the
    // answer holds one per block. The document is freed at the end of the round, outside every
    // timing.
    doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), pugi::parse_default | pugi::parse_comments,
                    pugi::encoding_utf8);
    parse.push_back(t.nsecsElapsed() / 1e6);

    t.restart();
    const QByteArray copy = xml.toUtf8();
    toUtf8.push_back(t.nsecsElapsed() / 1e6);
    t.restart();
    const QString back = QString::fromUtf8(html.toUtf8());
    fromUtf8.push_back(t.nsecsElapsed() / 1e6);
  }
  std::printf("response size: %lld bytes, rendered lines: %d, rounds: %d\n", static_cast<long long>(utf8.size()), lines,
              rounds);
  std::printf("parseXML (render):   best %.2f ms, median %.2f ms\n", best(render), median(render));
  std::printf("pugixml parse alone: best %.2f ms, median %.2f ms\n", best(parse), median(parse));
  std::printf("(toUtf8 of the response: %.2f ms; html to UTF-8 and back: %.2f ms)\n", median(toUtf8), median(fromUtf8));
  // The whole road of an answer into the window: Text1, the render and the
  // HTML view's layout, for an answer of 200,000 small elements.
  QString many = QStringLiteral("<epp>");
  for (int i = 0; i < 200000; ++i) many += QStringLiteral("<v>") + QString::number(i) + QStringLiteral("</v>");
  many += QStringLiteral("</epp>");
  std::vector<double> shown;
  for (int r = 0; r < 5; ++r) {
    // Each round starts from an empty Text1, so every timed call replaces nothing with the whole
    // 200,000-element answer.
    form.Text1->setPlainText(QString());
    QElapsedTimer t;
    t.start();
    form.Text1->setPlainText(many);
    shown.push_back(t.nsecsElapsed() / 1e6);
  }
  std::printf("200,000 elements (%lld bytes) into Text1 and the HTML view: best %.0f ms, median %.0f ms\n",
              static_cast<long long>(many.toUtf8().size()), best(shown), median(shown));
  // One unbreakable value of 1 MB (a token with no blank), as a well-formed
  // answer and as bytes that are no XML: the view is given a bounded part.
  const QString token(1 << 20, QLatin1Char('x'));
  const struct {
    const char* what;
    QString text;
  } longOnes[] = {
      {"a 1 MB unbreakable value",
       QStringLiteral("<epp><response><msg>") + token + QStringLiteral("</msg></response></epp>")},
      {"1 MB of unbreakable text that is no XML", token},
  };
  for (const auto& c : longOnes) {
    std::vector<double> took;
    for (int r = 0; r < 3; ++r) {
      form.Text1->setPlainText(QString());
      QElapsedTimer t;
      t.start();
      form.Text1->setPlainText(c.text);
      form.WebBrowser2->document()->documentLayout()->documentSize();  // laid out
      took.push_back(t.nsecsElapsed() / 1e6);
    }
    // bodyHtml's size shows how many characters the view received, against the 1,048,576 of the
    // token.
    std::printf("%s into Text1 and the HTML view: best %.0f ms, median %.0f ms (view given %lld characters)\n", c.what,
                best(took), median(took), static_cast<long long>(form.bodyHtml().size()));
  }
  // The limit applies to the best times: for example, render 12 ms over parse 5 ms gives 2.40,
  // printed ok, while 3 or more prints OVER. The exit status stays 0 either way.
  const double ratio = best(render) / best(parse);
  std::printf("ratio (best to best): %.2f, median to median: %.2f; limit 3: %s\n", ratio,
              median(render) / median(parse), ratio < 3 ? "ok" : "OVER");
  return 0;
}
