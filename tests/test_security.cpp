// Security checks: no password in clear in the database, TLS that refuses
// what it must for the registry, the template service and the mail server,
// SQL that stays text, markup that stays text, and a control path that only
// loopback peers reach.
#include "core/HttpClient.h"
#include "messages/Mailer.h"
#include "messages/messaggi.h"
#include "sandbox/SandboxServer.h"
#include "settings/settings.h"
#include "tests/support/ClientRig.h"
#include "tests/support/SmtpServer.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <pugixml.hpp>
#include "tests/support/RawTls.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Every byte of the database's files: the file itself, its write-ahead log
// and its shared-memory index.
QByteArray databaseBytes(const TempAppFolder& folder) {
  QByteArray all;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    QFile f(folder.dbFile() + QLatin1String(suffix));
    if (f.open(QIODevice::ReadOnly)) all += f.readAll();
  }
  return all;
}

bool holds(const QByteArray& bytes, const QString& text) {
  const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  return bytes.contains(text.toUtf8()) || bytes.contains(utf16) || bytes.contains(text.toLatin1());
}

TEST(Security, TheDatabaseHoldsNoPasswordInClear) {
  ClientRig rig;
  Form1& f = rig.start();
  f.Form_Activate();  // the delivered row opens the settings window
  settings& s = *f.settingsWindow();
  const QString registry = QStringLiteral("Registro-Segreto-9");
  const QString mail = QStringLiteral("Posta-Segreta-7");
  s.registrar->setText(QStringLiteral("DEMO-REG"));
  s.password->setText(registry);
  s.eppurl->setText(QString::fromStdString(rig.server->eppUrl()));
  s.inoltra->setChecked(true);
  s.not_mittente->setText(QStringLiteral("noc@registrar.it"));
  s.not_destinatario->setText(QStringLiteral("ops@registrar.it"));
  s.not_smtp->setText(QStringLiteral("smtp.registrar.it"));
  s.not_porta->setText(QStringLiteral("587"));
  s.autenticazione->setChecked(true);
  s.not_user->setText(QStringLiteral("mailer"));
  s.not_password->setText(mail);
  QTest::mouseClick(s.Command1, Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(rig.folder.value(QStringLiteral("SELECT registrar FROM T_setting")).toString(), QStringLiteral("DEMO-REG"));
  const QByteArray bytes = databaseBytes(rig.folder);
  ASSERT_FALSE(bytes.isEmpty());
  EXPECT_TRUE(holds(bytes, QStringLiteral("DEMO-REG"))) << "the scan reads what is stored";
  EXPECT_FALSE(holds(bytes, registry));
  EXPECT_FALSE(holds(bytes, mail));
}

// The registry (POST), the template service (GET) and the mail server, each
// behind an untrusted, an expired and a wrong-host certificate: every
// exchange fails and nothing is delivered.
TEST(Security, TlsRefusesUntrustedExpiredAndWrongHostCertificates) {
  TempAppFolder folder;
  const TlsFiles tls = makeTls(folder.certsDir().toStdString());
  HttpClient http(QString::fromStdString(tls.caPem));
  http.setTimeouts(3000, 5000);
  Mailer mailer(QString::fromStdString(tls.caPem));
  mailer.setTimeouts(3000, 5000);
  MailSettings m;
  m.host = QStringLiteral("localhost");
  m.from = QStringLiteral("noc@registrar.it");
  m.to = QStringLiteral("ops@registrar.it");
  m.ssl = true;
  {  // The good certificate passes everywhere: the refusals below are the certificates'.
    TestHttpsServer good(tls, sourceDir() + "/templates");
    EXPECT_TRUE(http.post(QStringLiteral("https://") + QString::fromStdString(good.eppUrl()), "<epp/>", {}).ok);
    EXPECT_TRUE(http.get(QString::fromStdString(good.templateBase()) + QStringLiteral("getXml.asp?comando=hello")).ok);
    SmtpServer smtp(QStringLiteral("starttls"), tls);
    ASSERT_TRUE(smtp.started());
    m.port = smtp.port();
    EXPECT_TRUE(mailer.send(m, QStringLiteral("s"), QStringLiteral("<p>h</p>"), QStringLiteral("p")).isEmpty());
  }
  for (const BadCert kind : {BadCert::Untrusted, BadCert::Expired, BadCert::WrongHost}) {
    const TlsFiles bad = makeBadCert(tls, kind);
    const int k = static_cast<int>(kind);
    TestHttpsServer server(bad, sourceDir() + "/templates");
    const HttpResponse post =
        http.post(QStringLiteral("https://") + QString::fromStdString(server.eppUrl()), "<epp/>", {});
    EXPECT_FALSE(post.ok) << k;
    const HttpResponse get =
        http.get(QString::fromStdString(server.templateBase()) + QStringLiteral("getXml.asp?comando=hello"));
    EXPECT_FALSE(get.ok) << k;
    EXPECT_TRUE(server.requests().empty()) << k << ": nothing reached the server";
    for (const char* mode : {"starttls", "smtps"}) {
      SmtpServer smtp(QString::fromLatin1(mode), bad, std::string(mode) == "smtps" ? 465 : 0);
      ASSERT_TRUE(smtp.started()) << mode << " (implicit TLS needs port 465: tests run as root)";
      m.port = smtp.port();
      EXPECT_FALSE(mailer.send(m, QStringLiteral("s"), QStringLiteral("<p>h</p>"), QStringLiteral("p")).isEmpty())
          << k << " " << mode;
      EXPECT_TRUE(smtp.received().empty()) << k << " " << mode;
    }
  }
}

// A search term holding SQL is a term: it finds what LIKE finds and changes nothing.
TEST(Security, SqlInASearchTermIsText) {
  ClientRig rig;
  rig.folder.exec(QStringLiteral("INSERT INTO T_messaggi (id, data, msg, xml) VALUES (1, 'd', 'm', ?)"),
                  {QStringLiteral("<msg>x'); DELETE FROM T_messaggi; --</msg>")});
  rig.folder.exec(
      QStringLiteral("INSERT INTO T_messaggi (id, data, msg, xml) VALUES (2, 'd', 'm', '<msg>altro</msg>')"));
  Form1& f = rig.start();
  f.Command3_Click();
  waitForArchives();
  messaggi* w = f.messaggiWindow();
  ASSERT_NE(w, nullptr);
  struct Case {
    QString term;
    int rows;
  };
  for (const Case& c :
       {Case{QStringLiteral("x'); DELETE FROM T_messaggi; --"), 1}, Case{QStringLiteral("' OR 1=1 --"), 0},
        Case{QStringLiteral("'; DROP TABLE T_setting; --"), 0}, Case{QStringLiteral("\") OR 1=1 --"), 0}}) {
    w->dominio->setText(c.term);
    w->Command4_Click();
    waitForArchives();
    EXPECT_EQ(w->listInterventi->topLevelItemCount(), c.rows) << c.term.toStdString();
  }
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT COUNT(*) FROM T_messaggi")).toInt(), 2);
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT COUNT(*) FROM T_setting")).toInt(), 1);
}

// A message id holding SQL and markup is stored as it is, changes nothing
// else, and goes back in a well-formed acknowledgement.
TEST(Security, SqlAndMarkupInAMessageIdStayText) {
  ClientRig rig;
  rig.configure();
  Form1& f = rig.startActive();
  const QString id = QStringLiteral("1'\"><x/>; DROP TABLE T_messaggi; --");
  rig.server->queueAnswer(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><response>"
      "<result code=\"1301\"><msg>ok</msg></result><msgQ count=\"1\" id=\"1'&quot;&gt;&lt;x/&gt;; DROP TABLE "
      "T_messaggi; --\"><qDate>2013-01-01T00:00:00.000Z</qDate><msg>m</msg></msgQ><trID><svTRID>S</svTRID></trID>"
      "</response></epp>");
  rig.server->queueAnswer(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><response>"
      "<result code=\"1000\"><msg>ok</msg></result><trID><svTRID>S</svTRID></trID></response></epp>");
  f.pollReq_Click();
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT id FROM T_messaggi")).toString(), id);
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT COUNT(*) FROM T_setting")).toInt(), 1);
  const auto posts = rig.server->posts();
  ASSERT_FALSE(posts.empty());
  pugi::xml_document ack;
  ASSERT_TRUE(ack.load_string(posts.back().body.c_str())) << posts.back().body;
  EXPECT_EQ(QString::fromUtf8(ack.select_node("//poll").node().attribute("msgID").value()), id);
  EXPECT_STREQ(ack.select_node("//poll").node().attribute("op").value(), "ack");
}

// A registry answer that carries markup in its text, escaped and in CDATA:
// tags, an image from a file, a file: link and a script.
const QString kMarkupAnswer = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><response>"
    "<result code=\"1301\"><msg>ok</msg></result><msgQ count=\"1\" id=\"77\"><qDate>2013-01-01T00:00:00.000Z</qDate>"
    "<msg>&lt;img src=&quot;file:///etc/hostname&quot;&gt;&lt;a href=&quot;file:///etc/passwd&quot;&gt;clic&lt;/a&gt;"
    "</msg></msgQ><resData><![CDATA[<img src='/dev/zero'><script>alert(1)</script><b>grassetto</b>]]></resData>"
    "<trID><svTRID>S</svTRID></trID></response></epp>");

// No tag of the page comes from the answer: the renderer's own are <b>,
// <font>, <br>, <i> and <pre>, and nothing else may appear.
bool onlyOwnTags(const QString& html) {
  static const QRegularExpression tag(QStringLiteral("<\\s*([a-zA-Z]+)"));
  for (auto it = tag.globalMatch(html); it.hasNext();) {
    const QString name = it.next().captured(1).toLower();
    if (name != QLatin1String("b") && name != QLatin1String("font") && name != QLatin1String("br") &&
        name != QLatin1String("i") && name != QLatin1String("pre") && name != QLatin1String("html") &&
        name != QLatin1String("body") && name != QLatin1String("hr"))
      return false;
  }
  return true;
}

TEST(Security, MarkupFromTheRegistryIsTextInTheViewAndTheMail) {
  ClientRig rig;
  Form1& f = rig.start();
  f.Text1->setPlainText(kMarkupAnswer);
  const QString body = f.bodyHtml();
  EXPECT_TRUE(onlyOwnTags(body)) << body.toStdString();
  // The operator reads the markup as text; the page holds no image and no link.
  const QString shown = f.WebBrowser2->toPlainText();
  EXPECT_TRUE(shown.contains(QStringLiteral("<img src=\"file:///etc/hostname\">"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("<script>alert(1)</script>")));
  int images = 0, links = 0;
  for (QTextBlock b = f.WebBrowser2->document()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      images += format.isImageFormat();
      links += format.isAnchor();
    }
  EXPECT_EQ(images, 0);
  EXPECT_EQ(links, 0);

  // The forwarded mail: its HTML part holds the same text, and no tag of the answer's.
  SmtpServer smtp(QStringLiteral("plain"), rig.tls);
  ASSERT_TRUE(smtp.started());
  f.not_smtp->setText(QStringLiteral("localhost"));
  f.not_porta->setText(QString::number(smtp.port()));
  f.not_mittente->setText(QStringLiteral("noc@registrar.it"));
  f.not_destinatario->setText(QStringLiteral("ops@registrar.it"));
  ASSERT_EQ(f.forwardMessage(kMarkupAnswer, QStringLiteral("<img src=x>")), QString());
  const auto mails = smtp.received();
  ASSERT_EQ(mails.size(), 1u);
  const QString html = mimePart(mails[0].message, "text/html");
  EXPECT_TRUE(onlyOwnTags(html)) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;img src=&quot;file:///etc/hostname&quot;&gt;")) ||
              html.contains(QStringLiteral("&amp;lt;img src=&amp;quot;file:///etc/hostname&amp;quot;&amp;gt;")))
      << html.toStdString();
}

// The first IPv4 address of this machine that is not loopback; empty when none.
std::string outsideAddress() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string found;
  for (ifaddrs* a = list; a && found.empty(); a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) found = text;
  }
  freeifaddrs(list);
  return found;
}

// The sandbox's control path answers loopback peers only, whatever a
// forwarding header claims; the EPP path answers anyone.
TEST(Security, TheControlPathAnswersOnlyLoopbackPeers) {
  const std::string outside = outsideAddress();
  ASSERT_FALSE(outside.empty()) << "this machine needs an address besides loopback";
  TempAppFolder folder;
  const TlsFiles tls = makeTls(folder.certsDir().toStdString());
  const TlsFiles cert = makeHostCert(tls, "everywhere", "DNS:localhost,IP:127.0.0.1,IP:" + outside);
  sandbox::SandboxServer::Options o;
  o.cert = cert.serverPem;
  o.key = cert.serverKey;
  o.host = "0.0.0.0";
  o.port = 0;
  sandbox::SandboxServer server(o);
  std::string error;
  ASSERT_TRUE(server.bind(&error)) << error;
  std::thread t([&] { server.listen(); });
  auto ask = [&](const std::string& host, const std::string& header) {
    return rawRequest(server.port(), tls.caPem,
                      "POST /control/sessions HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n" + header + "\r\n", 10, host)
        .status;
  };
  EXPECT_EQ(ask("127.0.0.1", ""), 200);
  EXPECT_EQ(ask(outside, ""), 403);
  for (const char* header : {"X-Forwarded-For", "X-Real-IP", "Forwarded", "Client-IP"}) {
    const std::string value = std::string(header) == "Forwarded" ? "for=127.0.0.1" : "127.0.0.1";
    EXPECT_EQ(ask(outside, std::string(header) + ": " + value + "\r\n"), 403) << header;
  }
  const std::string hello = "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><hello/></epp>";
  const auto r = rawRequest(server.port(), tls.caPem,
                            "POST /epp HTTP/1.1\r\nHost: x\r\nContent-Type: text/xml\r\nContent-Length: " +
                                std::to_string(hello.size()) + "\r\n\r\n" + hello,
                            10, outside);
  EXPECT_EQ(r.status, 200);
  EXPECT_NE(r.body.find("<greeting>"), std::string::npos);
  server.stop();
  t.join();
}

}  // namespace
