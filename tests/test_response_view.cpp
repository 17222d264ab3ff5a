// The response view: Text1 rendered as element names and values.
#include "core/DomainSummary.h"
#include "core/Form1.h"
#include "tests/support/ClientRig.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

// Builds one rendered line as the view writes it: the label bold in a dark red font, a colon and a
// space, the value, then <br>. Label and value go in as given, so callers pass them already
// escaped, and each expected line ends in exactly one <br>, which the line-bound tests below
// count.
QString line(const QString& label, const QString& value) {
  return QStringLiteral("<b><font style=\"color: #B40404;\">") + label + QStringLiteral("</font></b>: ") + value +
         QStringLiteral("<br>");
}

// Joins the lines in the order given, reading labels and values as UTF-8 so accented text in an
// expectation matches. An empty label, as in {"", "dopo"}, gives the line the view writes for text
// that has no element name of its own.
QString lines(std::initializer_list<std::pair<const char*, const char*>> l) {
  QString out;
  for (const auto& [label, value] : l) out += line(QString::fromUtf8(label), QString::fromUtf8(value));
  return out;
}

// A full check answer with declaration, namespaces and indentation; the first case renders it to
// four lines, and later tests reuse it as an answer that is not domain info. The result element
// has a code attribute yet gives no line, because its only text sits in its msg child.
const char* const kCheck =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\" xmlns:domain=\"urn:ietf:params:xml:ns:domain-1.0\">\n"
    "  <response>\n    <result code=\"1000\">\n      <msg>Command completed successfully</msg>\n    </result>\n"
    "    <resData>\n      <domain:chkData>\n        <domain:cd>\n"
    "          <domain:name avail=\"1\">esempio.it</domain:name>\n        </domain:cd>\n"
    "      </domain:chkData>\n    </resData>\n"
    "    <trID>\n      <clTRID>ABC-1</clTRID>\n      <svTRID>SRV-1</svTRID>\n    </trID>\n"
    "  </response>\n</epp>\n";

TEST(ResponseView, RendersATableOfResponses) {
  ClientRig rig;
  Form1& f = rig.start();
  // label names the case in failure messages; xml is both what parseXML gets and what Text1 is set
  // to; html is the whole expected body, not a part of it.
  struct Case {
    const char* label;
    QString xml;
    QString html;
  };
  // Read down, the cases pin these rules. An attribute joins the name as name:value, but an empty
  // type is dropped, and a status shows its s value as the value. A status without s gives no
  // line. LF and CR LF both become <br>. CDATA is escaped like any text, and a comment becomes an
  // unlabelled line. Text after a child gets an empty label. Elements that only hold elements
  // never show. Text that does not parse, even empty text, comes back escaped inside pre.
  const std::vector<Case> cases = {
      {"check", QString::fromUtf8(kCheck),
       lines({{"msg", "Command completed successfully"},
              {"domain:name avail:1", "esempio.it"},
              {"clTRID", "ABC-1"},
              {"svTRID", "SRV-1"}})},
      {"contact status with text inside",
       QStringLiteral("<epp><contact:infData><contact:id>C1</contact:id>"
                      "<contact:status s=\"clientHold\">sospeso dal registrar</contact:status>"
                      "<contact:status s=\"linked\"/></contact:infData></epp>"),
       lines({{"contact:id", "C1"},
              {"contact:status", "clientHold"},
              {"", "sospeso dal registrar"},
              {"contact:status", "linked"}})},
      {"domain status", QStringLiteral("<epp><domain:status s=\"ok\"/></epp>"), lines({{"domain:status", "ok"}})},
      {"status without s", QStringLiteral("<epp><contact:status/><x>1</x></epp>"), lines({{"x", "1"}})},
      {"line feeds", QStringLiteral("<epp><msg>riga uno\nriga due\r\nriga tre</msg></epp>"),
       lines({{"msg", "riga uno<br>riga due<br>riga tre"}})},
      {"type attribute",
       QStringLiteral("<epp><domain:contact type=\"admin\">ADM1</domain:contact>"
                      "<domain:contact type=\"\">TEC1</domain:contact></epp>"),
       lines({{"domain:contact type:admin", "ADM1"}, {"domain:contact", "TEC1"}})},
      {"CDATA and comments", QStringLiteral("<epp><msg><![CDATA[a <b> & c]]></msg><!-- nota --></epp>"),
       lines({{"msg", "a &lt;b&gt; &amp; c"}, {"", " nota "}})},
      {"text after a child takes an empty label", QStringLiteral("<epp><reason>prima<code>7</code>dopo</reason></epp>"),
       lines({{"reason", "prima"}, {"code", "7"}, {"", "dopo"}})},
      {"container names show only before text",
       QStringLiteral("<epp><resData><domain:infData><domain:name>x.it</domain:name></domain:infData></resData></epp>"),
       lines({{"domain:name", "x.it"}})},
      {"values and names are escaped", QStringLiteral("<epp><contact:org>R&amp;D &lt;Srl&gt;</contact:org></epp>"),
       lines({{"contact:org", "R&amp;D &lt;Srl&gt;"}})},
      {"white space only text is dropped", QStringLiteral("<epp>\n  <a>  </a>\n  <b> v </b>\n</epp>"),
       lines({{"b", " v "}})},
      {"HTML error page",
       QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><h1>500</h1></body></html>"),
       QStringLiteral(
           "<pre>&lt;!DOCTYPE html&gt;&lt;html&gt;&lt;head&gt;&lt;meta charset=&quot;utf-8&quot;&gt;&lt;/head&gt;"
           "&lt;body&gt;&lt;h1&gt;500&lt;/h1&gt;&lt;/body&gt;&lt;/html&gt;</pre>")},
      {"empty text", QString(), QStringLiteral("<pre></pre>")},
  };
  // Each case is checked two ways: parseXML called directly, and bodyHtml after setPlainText,
  // which renders through the change handler of Text1. Both must give the same text, so for these
  // answers the handler adds nothing to what parseXML returns.
  for (const Case& c : cases) {
    f.Text1->setPlainText(c.xml);
    EXPECT_EQ(f.parseXML(c.xml), c.html) << c.label;
    EXPECT_EQ(f.bodyHtml(), c.html) << c.label << " (Text1_Change)";
  }
}

TEST(ResponseView, EveryChangeOfText1RendersAgain) {
  ClientRig rig;
  Form1& f = rig.start();
  f.Text1->setPlainText(QString::fromUtf8(kCheck));
  EXPECT_TRUE(f.bodyHtml().contains(QStringLiteral("esempio.it")));
  // toPlainText drops the markup, so the line reads as the label, a colon and a space, then the
  // value; the attribute is already part of the label as avail:1.
  EXPECT_TRUE(f.WebBrowser2->toPlainText().contains(QStringLiteral("domain:name avail:1: esempio.it")));
  f.Text1->setPlainText(QStringLiteral("<epp><msg>altro</msg></epp>"));
  // A second setPlainText replaces the whole body rather than adding to it: only the single msg
  // line is left.
  EXPECT_EQ(f.bodyHtml(), line(QStringLiteral("msg"), QStringLiteral("altro")));
  // Typing in the XML view renders at each keystroke.
  f.Text1->moveCursor(QTextCursor::End);
  // Inserting at the end is also a change of Text1. With an x after </epp> the text no longer
  // parses, so the body falls back to the escaped raw text inside pre.
  f.Text1->insertPlainText(QStringLiteral("x"));
  EXPECT_EQ(f.bodyHtml(), QStringLiteral("<pre>&lt;epp&gt;&lt;msg&gt;altro&lt;/msg&gt;&lt;/epp&gt;x</pre>"));
  // The page keeps its head and style.
  EXPECT_TRUE(f.pageHtml().startsWith(QStringLiteral("<html>\n<head>\n<style")));
}

TEST(ResponseView, AnUnparsableTextShowsItselfNotText1) {
  ClientRig rig;
  Form1& f = rig.start();
  // Text1 holds a login with a password while parseXML gets other text. The fallback must show its
  // own argument and never the contents of Text1, so the password stays out of the view.
  f.Text1->setPlainText(QStringLiteral("<epp><login><pw>segreto</pw></login></epp>"));
  const QString html = f.parseXML(QStringLiteral("non xml"));
  EXPECT_EQ(html, QStringLiteral("<pre>non xml</pre>"));
  EXPECT_FALSE(html.contains(QStringLiteral("segreto")));
}

// Hostile answers: none may crash the view, freeze it, or make it open anything.
TEST(ResponseView, AHundredThousandLevelsDeepRenderWithoutRecursion) {
  ClientRig rig;
  Form1& f = rig.start();
  // 100,000 levels of nesting; a walk that took one stack frame per element would need that many
  // frames, so this depth checks that the renderer keeps its place some other way.
  const int depth = 100000;
  QString xml = QStringLiteral("<epp>");
  // Each level adds <a> and </a>, 3 + 4 = 7 characters. The other pieces, <epp>, fondo and
  // <msg>dopo</msg></epp>, take 5 + 5 + 21 = 31, within the 32 reserved, so the string never has
  // to grow while it is built.
  xml.reserve(depth * 7 + 32);
  for (int i = 0; i < depth; ++i) xml += QStringLiteral("<a>");
  xml += QStringLiteral("fondo");
  for (int i = 0; i < depth; ++i) xml += QStringLiteral("</a>");
  xml += QStringLiteral("<msg>dopo</msg></epp>");
  f.Text1->setPlainText(xml);
  // Only the innermost a has text, so the 100,000 containers give a single a line. The msg line
  // after the nesting shows the walk comes back out to the top level.
  EXPECT_EQ(f.bodyHtml(), lines({{"a", "fondo"}, {"msg", "dopo"}}));
}

TEST(ResponseView, AHugeAnswerEndsWithANoticeAfterTheLineBound) {
  ClientRig rig;
  Form1& f = rig.start();
  QString xml = QStringLiteral("<epp>");
  // The values are numbered 0 to 199,999, so each rendered line can be told apart from the others
  // by its number.
  for (int i = 0; i < 200000; ++i) xml += QStringLiteral("<v>") + QString::number(i) + QStringLiteral("</v>");
  xml += QStringLiteral("</epp>");
  f.Text1->setPlainText(xml);
  const QString html = f.bodyHtml();
  // kMaxLines value lines plus the line of the notice, each ending in <br>. The values kept are 0
  // to kMaxLines - 1, which the next two checks pin from both sides.
  EXPECT_EQ(html.count(QStringLiteral("<br>")), ResponseRenderer::kMaxLines + 1);
  EXPECT_TRUE(html.contains(line(QStringLiteral("v"), QString::number(ResponseRenderer::kMaxLines - 1))));
  EXPECT_FALSE(html.contains(line(QStringLiteral("v"), QString::number(ResponseRenderer::kMaxLines))));
  EXPECT_TRUE(html.endsWith(QStringLiteral("<i>") + ResponseRenderer::truncatedNotice() + QStringLiteral("</i><br>")));
  // Exactly at the bound nothing is cut.
  QString exact = QStringLiteral("<epp>");
  // Exactly kMaxLines lines reach the bound without passing it, so no notice may appear; one line
  // more would add it.
  for (int i = 0; i < ResponseRenderer::kMaxLines; ++i) exact += QStringLiteral("<v>1</v>");
  exact += QStringLiteral("</epp>");
  EXPECT_FALSE(f.parseXML(exact).contains(ResponseRenderer::truncatedNotice()));
  // Line feeds inside a value are lines too: a value of 10,000 lines ends at the bound.
  const QString tall = QStringLiteral("<epp><a>1</a><msg>") + QStringLiteral("riga\n").repeated(10000) +
                       QStringLiteral("</msg><b>2</b></epp>");
  // Each line feed inside msg counts as a line, since the view writes it as <br>. The a line and
  // the msg lines use up the bound, and b, which comes after the cut, must be missing.
  const QString cut = f.parseXML(tall);
  EXPECT_EQ(cut.count(QStringLiteral("<br>")), ResponseRenderer::kMaxLines + 1);
  EXPECT_TRUE(cut.endsWith(QStringLiteral("<i>") + ResponseRenderer::truncatedNotice() + QStringLiteral("</i><br>")));
  EXPECT_FALSE(cut.contains(line(QStringLiteral("b"), QStringLiteral("2"))));
  // An unparsable text is bounded the same way.
  QString raw;
  for (int i = 0; i < 10000; ++i) raw += QStringLiteral("riga <non xml>\n");
  // In the fallback the lines are text lines. kMaxLines line feeds are kept, and the notice,
  // escaped like the text around it, closes the pre.
  const QString shown = f.parseXML(raw);
  EXPECT_EQ(shown.count(QLatin1Char('\n')), ResponseRenderer::kMaxLines);
  EXPECT_TRUE(shown.endsWith(ResponseRenderer::truncatedNotice().toHtmlEscaped() + QStringLiteral("</pre>")));
}

// A value without a blank is laid out by the HTML view in time that grows
// with its square: the view is given its first part, and one line saying
// that the rest is in the Xml view. Text1 keeps the whole answer.
TEST(ResponseView, ALongValueIsCutBeforeItReachesTheView) {
  ClientRig rig;
  Form1& f = rig.start();
  // 1 << 20 is 1,048,576 x characters with no blank anywhere among them.
  const QString token(1 << 20, QLatin1Char('x'));
  const QString answer = QStringLiteral("<epp><a>prima</a><msg>") + token + QStringLiteral("</msg><b>dopo</b></epp>");
  f.Text1->setPlainText(answer);
  // The cut touches only the HTML: Text1 still holds every character of the answer.
  EXPECT_EQ(f.Text1->toPlainText().size(), answer.size());
  const QString html = f.bodyHtml();
  // Under 3000 characters for the whole body, against more than a million in the answer.
  EXPECT_LT(html.size(), 3000);
  const QString kept(static_cast<qsizetype>(ResponseRenderer::kMaxRunBytes), QLatin1Char('x'));
  // The kept part is kMaxRunBytes x characters followed by U+2026, the ellipsis. On failure only
  // the first 300 characters of the body are printed, to keep the log short.
  EXPECT_TRUE(html.contains(line(QStringLiteral("msg"), kept + QChar(0x2026)))) << html.left(300).toStdString();
  EXPECT_TRUE(html.contains(line(QStringLiteral("b"), QStringLiteral("dopo"))));
  // A cut value ends the body with longValueNotice, not with the line-bound notice, and b is still
  // shown: a long value does not stop the rendering of what follows it.
  EXPECT_TRUE(html.endsWith(QStringLiteral("<i>") + ResponseRenderer::longValueNotice() + QStringLiteral("</i><br>")));
  // Long text with blanks is laid out in linear time: it is shown whole.
  const QString words = QStringLiteral("parola ").repeated(20000);
  // 20,000 words of seven characters, 140,000 in all. Every blank starts a new run, so no run
  // comes near the cut and the value comes back whole.
  EXPECT_TRUE(f.parseXML(QStringLiteral("<epp><msg>") + words + QStringLiteral("</msg></epp>"))
                  .contains(line(QStringLiteral("msg"), words)));
  // A multi-byte character is never split; the whole of the values is bounded too.
  const QString accents(3000, QChar(0x00E8));
  // 3000 characters of U+00E8 come back as the first 1000 plus the ellipsis, with no character
  // split.
  const QString cutAccents = f.parseXML(QStringLiteral("<epp><msg>") + accents + QStringLiteral("</msg></epp>"));
  EXPECT_TRUE(cutAccents.contains(line(QStringLiteral("msg"), QString(1000, QChar(0x00E8)) + QChar(0x2026))));
  QString many = QStringLiteral("<epp>");
  // 400 values of 1500 y characters each, 600,000 characters in all.
  for (int i = 0; i < 400; ++i)
    many += QStringLiteral("<v>") + QString(1500, QLatin1Char('y')) + QStringLiteral("</v>");
  many += QStringLiteral("</epp>");
  const QString bounded = f.parseXML(many);
  // The body stays within kMaxTotalBytes plus a margin of 20,000, and it ends with the line-bound
  // notice, not the long-value one.
  EXPECT_LT(bounded.size(), qsizetype(ResponseRenderer::kMaxTotalBytes + 20000));
  EXPECT_TRUE(
      bounded.endsWith(QStringLiteral("<i>") + ResponseRenderer::truncatedNotice() + QStringLiteral("</i><br>")));
}

TEST(ResponseView, MarkupInAnUnparsableAnswerIsTextAndNothingIsLoaded) {
  ClientRig rig;
  Form1& f = rig.start();
  // Text that is not XML but holds img and b tags. It must come out escaped, so the view's plain
  // text then shows the tags as written, as the next check asserts, and not as images.
  f.Text1->setPlainText(QStringLiteral("Errore <img src=\"/etc/hostname\"><img src=\"/dev/zero\"> <b>x"));
  EXPECT_EQ(f.bodyHtml(), QStringLiteral("<pre>Errore &lt;img src=&quot;/etc/hostname&quot;&gt;"
                                         "&lt;img src=&quot;/dev/zero&quot;&gt; &lt;b&gt;x</pre>"));
  EXPECT_TRUE(f.WebBrowser2->toPlainText().contains(QStringLiteral("<img src=\"/etc/hostname\">")));
  // Whatever a page might name, the view fetches nothing.
  for (const QUrl& url : {QUrl::fromLocalFile(QStringLiteral("/etc/hostname")), QUrl(QStringLiteral("/dev/zero")),
                          QUrl(QStringLiteral("https://example.org/x.png"))}) {
    // loadResource is what QTextBrowser calls to fetch an image. An invalid QVariant means nothing
    // was read, and this must hold for a local file, a device path and a remote URL alike.
    EXPECT_FALSE(f.WebBrowser2->loadResource(QTextDocument::ImageResource, url).isValid())
        << url.toString().toStdString();
  }
}

}  // namespace

namespace {

// A domain info answer with statuses and extensions, as the registry sends it.
QString infoWith(const QString& statuses, const QString& extension) {
  // The statuses go right after roid, and the extension goes inside <extension>. Either may be
  // empty; the DS test below passes no statuses at all.
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\">"
             "<response><result code=\"1000\"><msg>Command completed successfully</msg></result><resData>"
             "<domain:infData xmlns:domain=\"urn:ietf:params:xml:ns:domain-1.0\"><domain:name>esempio.it</domain:name>"
             "<domain:roid>ESEMPIO-IT</domain:roid>") +
         statuses + QStringLiteral("<domain:clID>DEMO-REG</domain:clID></domain:infData></resData><extension>") +
         extension + QStringLiteral("</extension><trID><svTRID>S1</svTRID></trID></response></epp>");
}

// The enumerated values of a simple type of a schema file.
QStringList enumeration(const QString& file, const QString& type) {
  // The macro must expand to a string literal, since it is joined to the literal after it to form
  // the path.
  QFile f(QStringLiteral(NOMENTA_SOURCE_DIR "/epp-schemas/") + file);
  // A file that fails to open fails the test, but the function goes on with empty text.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
  const QString text = QString::fromUtf8(f.readAll());
  // The block runs from the first name="type" to the next </simpleType>, so it holds the
  // enumerations of that one type and no other.
  const qsizetype from = text.indexOf(QStringLiteral("name=\"%1\"").arg(type));
  const QString block = text.mid(from, text.indexOf(QStringLiteral("</simpleType>"), from) - from);
  QStringList out;
  // The pattern has nothing between < and enumeration, so it matches only tags without a prefix.
  // It is static, so it is built once and reused by every call.
  static const QRegularExpression value(QStringLiteral("<enumeration value=\"([^\"]+)\""));
  for (auto it = value.globalMatch(block); it.hasNext();) out << it.next().captured(1);
  return out;
}

}  // namespace

// Every status value the schemas have is told in a line of its own under the
// list, whichever kind it is, with the words an operator needs.
TEST(DomainSummary, EveryStatusOfTheSchemasIsToldInWords) {
  ClientRig rig;
  Form1& f = rig.start();
  using summary::Kind;
  struct Case {
    Kind kind;
    const char* value;
    const char* words;  // a part of its line
  };
  // One case per value: 17 EPP domain statuses, 7 RGP statuses and 7 own statuses. pendingDelete
  // appears both as Epp and as Rgp with different words, so cases are filtered by kind before they
  // are compared with a schema. The period in the words of renewPeriod keeps them from matching
  // the words of autoRenewPeriod.
  const std::vector<Case> cases = {
      {Kind::Epp, "ok", "il dominio è attivo"},
      {Kind::Epp, "inactive", "non risolve"},
      {Kind::Epp, "clientDeleteProhibited", "registrar ha bloccato la cancellazione"},
      {Kind::Epp, "clientHold", "registrar ha sospeso"},
      {Kind::Epp, "clientRenewProhibited", "registrar ha bloccato il rinnovo"},
      {Kind::Epp, "clientTransferProhibited", "registrar ha bloccato il trasferimento"},
      {Kind::Epp, "clientUpdateProhibited", "registrar ha bloccato le modifiche"},
      {Kind::Epp, "pendingCreate", "registrazione è in corso"},
      {Kind::Epp, "pendingDelete", "in cancellazione"},
      {Kind::Epp, "pendingRenew", "rinnovo è in corso"},
      {Kind::Epp, "pendingTransfer", "trasferimento è in corso"},
      {Kind::Epp, "pendingUpdate", "attende il controllo del registro"},
      {Kind::Epp, "serverDeleteProhibited", "registro ha bloccato la cancellazione"},
      {Kind::Epp, "serverHold", "registro ha sospeso"},
      {Kind::Epp, "serverRenewProhibited", "registro ha bloccato il rinnovo"},
      {Kind::Epp, "serverTransferProhibited", "registro ha bloccato il trasferimento"},
      {Kind::Epp, "serverUpdateProhibited", "registro ha bloccato le modifiche"},
      {Kind::Rgp, "addPeriod", "segue la registrazione"},
      {Kind::Rgp, "autoRenewPeriod", "segue il rinnovo automatico"},
      {Kind::Rgp, "renewPeriod", "segue il rinnovo."},
      {Kind::Rgp, "transferPeriod", "segue il trasferimento"},
      {Kind::Rgp, "pendingDelete", "non si può più ripristinare"},
      {Kind::Rgp, "pendingRestore", "ripristino è stato chiesto"},
      {Kind::Rgp, "redemptionPeriod", "si può ancora ripristinare (restore)"},
      {Kind::Owned, "dnsHold", "non hanno superato il controllo DNS del registro"},
      {Kind::Owned, "noRegistrar", "non ha più un registrar"},
      {Kind::Owned, "challenged", "opposizione"},
      {Kind::Owned, "revoked", "revocato"},
      {Kind::Owned, "toBeReassigned", "riassegnato"},
      {Kind::Owned, "notRenewed", "mancanza di credito"},
      {Kind::Owned, "bulk", "trasferimento massivo"},
  };
  // The table holds every value of the schemas, and nothing else.
  auto values = [&](Kind k) {
    // Both sides are sorted and joined with blanks, so order does not matter. A value missing on
    // either side, or a duplicate, makes the two strings differ.
    QStringList out;
    for (const Case& c : cases)
      if (c.kind == k) out << QString::fromLatin1(c.value);
    out.sort();
    return out.join(QLatin1Char(' ')).toStdString();
  };
  auto schema = [](const char* file, const char* type) {
    QStringList out = enumeration(QString::fromLatin1(file), QString::fromLatin1(type));
    out.sort();
    return out.join(QLatin1Char(' ')).toStdString();
  };
  // Each kind is compared with its schema type. A value added to a schema without a case here, or
  // a case with no value there, fails one of these three lines.
  EXPECT_EQ(values(Kind::Epp), schema("domain-1.0.xsd", "statusValueType"));
  EXPECT_EQ(values(Kind::Rgp), schema("rgp-1.0.xsd", "statusValueType"));
  EXPECT_EQ(values(Kind::Owned), schema("extdom-2.0.xsd", "ownStatusValueType"));

  for (const Case& c : cases) {
    const QString value = QString::fromLatin1(c.value);
    QString statuses, extension;
    // The value goes where the registry puts it. An EPP status becomes a domain:status, an RGP
    // status becomes an rgp:rgpStatus in the extension, and the others become an extdom:ownStatus
    // in the extension.
    if (c.kind == Kind::Epp)
      statuses = QStringLiteral("<domain:status s=\"%1\"/>").arg(value);
    else if (c.kind == Kind::Rgp)
      extension = QStringLiteral(
                      "<rgp:infData xmlns:rgp=\"urn:ietf:params:xml:ns:rgp-1.0\"><rgp:rgpStatus s=\"%1\"/>"
                      "</rgp:infData>")
                      .arg(value);
    else
      extension = QStringLiteral(
                      "<extdom:infData xmlns:extdom=\"http://www.nic.it/ITNIC-EPP/extdom-2.0\">"
                      "<extdom:ownStatus s=\"%1\"/></extdom:infData>")
                      .arg(value);
    const QString answer = infoWith(statuses, extension);
    f.Text1->setPlainText(answer);
    const QString html = f.bodyHtml();
    // The summary starts with a rule and this heading. ASSERT ends the whole test at the first
    // value that has none.
    const qsizetype summaryAt = html.indexOf(QStringLiteral("<hr><p><b>Stato del dominio esempio.it</b></p>"));
    ASSERT_GE(summaryAt, 0) << c.value;
    // Under the list, which stays as it was.
    EXPECT_TRUE(html.startsWith(f.parseXML(answer))) << c.value;
    // parseXML gives the element list alone, so the body must begin with exactly that list, and
    // the summary comes after it; said is the part from the heading on.
    const QString said = html.mid(summaryAt);
    EXPECT_TRUE(said.contains(QStringLiteral("<li><b>%1</b>").arg(value))) << c.value;
    // The expected words are escaped before the search, as the summary escapes its own text.
    EXPECT_TRUE(said.contains(QString::fromUtf8(c.words).toHtmlEscaped())) << c.value << said.toStdString();
    // meaning gives the summary's words for one kind and value; every case must have some.
    EXPECT_FALSE(summary::meaning(c.kind, value).isEmpty());
  }
}

// What waits for the check, in the order the registry gives it; a value the
// protocol does not have, and markup in a value, are words; an answer that
// is no domain info has no summary.
TEST(DomainSummary, ListsWhatWaitsForTheCheckAndStaysText) {
  ClientRig rig;
  Form1& f = rig.start();
  // One info answer with three EPP statuses, the last of them with markup in both its s value and
  // its text. It also has an own status, two name servers waiting for the check, and one DS record
  // waiting.
  f.Text1->setPlainText(infoWith(
      QStringLiteral("<domain:status s=\"inactive\"/><domain:status s=\"pendingUpdate\"/>"
                     "<domain:status s=\"&lt;img src=x&gt;\">&lt;b&gt;nota&lt;/b&gt;</domain:status>"),
      QStringLiteral(
          "<extdom:infData xmlns:extdom=\"http://www.nic.it/ITNIC-EPP/extdom-2.0\"><extdom:ownStatus s=\"dnsHold\"/>"
          "</extdom:infData><x:infNsToValidateData xmlns:x=\"http://www.nic.it/ITNIC-EPP/extdom-2.0\" "
          "xmlns:d=\"urn:ietf:params:xml:ns:domain-1.0\"><x:nsToValidate><d:hostAttr><d:hostName>ns1.esempio.it"
          "</d:hostName><d:hostAddr ip=\"v4\">192.0.2.1</d:hostAddr></d:hostAttr><d:hostAttr><d:hostName>"
          "ns2.dns.example</d:hostName></d:hostAttr></x:nsToValidate></x:infNsToValidateData>"
          "<s:infDsOrKeyToValidateData xmlns:s=\"http://www.nic.it/ITNIC-EPP/extsecDNS-1.0\" "
          "xmlns:sec=\"urn:ietf:params:xml:ns:secDNS-1.1\"><s:dsOrKeysToValidate><sec:dsData><sec:keyTag>12345"
          "</sec:keyTag><sec:alg>13</sec:alg><sec:digestType>2</sec:digestType><sec:digest>AA</sec:digest>"
          "</sec:dsData></s:dsOrKeysToValidate></s:infDsOrKeyToValidateData>")));
  // The body is rendered by the change handler, which adds the summary after the list.
  const QString html = f.bodyHtml();
  // Everything from the heading on, so the checks below look at the summary and not at the list
  // above it.
  const QString said = html.mid(html.indexOf(QStringLiteral("Stato del dominio")));
  // A name server with an address shows it in brackets; the one outside the domain shows its name
  // alone.
  EXPECT_TRUE(said.contains(QStringLiteral(
      "<p><b>Name server in attesa del controllo del registro</b></p><ul><li>ns1.esempio.it (192.0.2.1)</li>"
      "<li>ns2.dns.example</li></ul>")))
      << said.toStdString();
  // A waiting DS record is told by its key tag, algorithm and digest type; the digest itself is
  // not shown.
  EXPECT_TRUE(said.contains(QStringLiteral("<li>key tag 12345, algoritmo 13, digest di tipo 2</li>")));
  // A value the protocol lacks is still listed, escaped, tagged as an EPP status and told as not
  // foreseen.
  EXPECT_TRUE(said.contains(QStringLiteral("<li><b>&lt;img src=x&gt;</b> (stato EPP): Stato non previsto")));
  // The status's own text follows in guillemets, escaped like the value.
  EXPECT_TRUE(said.contains(QStringLiteral("«&lt;b&gt;nota&lt;/b&gt;»")));
  // No raw <img is left anywhere in the summary, so no markup from the answer turns into a tag.
  EXPECT_FALSE(said.contains(QStringLiteral("<img")));
  // The EPP status inactive comes before the own status dnsHold, the order in which the answer
  // holds them.
  EXPECT_LT(said.indexOf(QStringLiteral("<b>inactive</b>")), said.indexOf(QStringLiteral("<b>dnsHold</b>")));

  // kCheck is a check answer, not a domain info, so no summary is added to it.
  f.Text1->setPlainText(QString::fromUtf8(kCheck));
  EXPECT_FALSE(f.bodyHtml().contains(QStringLiteral("Stato del dominio")));
  // The removal of every DS record, waiting.
  f.Text1->setPlainText(infoWith({}, QStringLiteral("<s:infDsOrKeyToValidateData "
                                                    "xmlns:s=\"http://www.nic.it/ITNIC-EPP/extsecDNS-1.0\">"
                                                    "<s:remAll/></s:infDsOrKeyToValidateData>")));
  // With no statuses and only remAll waiting, the summary still appears and tells the removal as a
  // line of its own.
  EXPECT_TRUE(f.bodyHtml().contains(QStringLiteral("<li>la rimozione di tutti i record DS</li>")));
}
