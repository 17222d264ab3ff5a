// The EPP command templates, filled as the commands fill them, against the
// registry's schemas; and the template service that serves them.
#include "core/AppContext.h"
#include "core/HttpClient.h"
#include "core/TextHelpers.h"
#include "tests/support/EppSchemas.h"
#include "tests/support/EppText.h"
#include "tests/support/HostileClients.h"
#include "tests/support/ServiceProcesses.h"
#include "tests/support/TestTls.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

QString templatesDir() { return QString::fromStdString(sourceDir()) + QStringLiteral("/templates/"); }

using Fill = std::function<void(QString&)>;
struct Filled {
  const char* label;
  const char* name;
  Fill fill;
};

QString trid() { return strRnd(0.123456789, QDateTime(QDate(2026, 12, 12), QTime(9, 5, 0))); }

void rep(QString& s, const char* from, const QString& to) { s.replace(QString::fromUtf8(from), to); }

// The contact commands' replacements, in the order the command applies them.
void contact(QString& s, const QString& nomeorg, const QString& nt, const QString& type, const QString& cf,
             const QString& school) {
  rep(s, "[NOMEORG]", nomeorg);
  rep(s, "[CONTACT-ID]", escapeAmp(QStringLiteral("DEMO-C1")));
  rep(s, "[CONTACT-NAME]", escapeAmp(QStringLiteral("Mario Rossi")));
  rep(s, "[CONTACT-ORG]", escapeAmp(QStringLiteral("R&D <Srl>")));
  rep(s, "[ADDRESS]", escapeAmp(QStringLiteral("Via dei Giardini 7")));
  rep(s, "[CITY]", escapeAmp(QStringLiteral("Pisa")));
  rep(s, "[STATE]", QStringLiteral("PI"));
  rep(s, "[ZIPCODE]", QStringLiteral("56121"));
  rep(s, "[TELEPHONE]", QStringLiteral("+39.050123456"));
  rep(s, "[FAX]", QStringLiteral("+39.050123457"));
  rep(s, "[COUNTRY]", QStringLiteral("IT"));
  rep(s, "[EMAIL]", QStringLiteral("mario.rossi@example.it"));
  rep(s, "<contact:pw></contact:pw>",
      QStringLiteral("<contact:pw>") + escapeAmp(QStringLiteral("pw&1")) + QStringLiteral("</contact:pw>"));
  rep(s, "[PUBBLISH]", QStringLiteral("true"));
  rep(s, "[CLIENTTRID]", trid());
  rep(s, "[CONTACT-NT]", nt);
  rep(s, "[CONTACT-TYPE]", type);
  rep(s, "[CONTACT-CF]", cf);
  if (!school.isEmpty())
    rep(s, "</extcon:regCode>",
        QStringLiteral("</extcon:regCode><extcon:schoolCode>") + school + QStringLiteral("</extcon:schoolCode>"));
}

void transfer(QString& s, const QString& action, bool trade) {
  if (action != QLatin1String("request")) rep(s, "request", action);
  rep(s, "[DOMAIN]", QStringLiteral("esempio-demo.it"));
  rep(s, "[AUTHCODE]", escapeAmp(QStringLiteral("Auth&Code<1>")));
  rep(s, "[CONTACT-ID]", escapeAmp(trade ? QStringLiteral("DEMO-NEWREG") : QString()));
  rep(s, "[NEWAUTHCODE]", escapeAmp(trade ? QStringLiteral("New&pw2") : QString()));
  rep(s, "[CLIENTTRID]", trid());
}

const QString kNameOrg = QStringLiteral("<contact:name>Mario Rossi</contact:name><contact:org>R&amp;D</contact:org>");
const QString kName = QStringLiteral("<contact:name>Mario Rossi</contact:name>");

std::vector<Filled> cases() {
  const QString crlf = QStringLiteral("\r\n");
  return {
      {"hello", "hello", [](QString&) {}},
      {"login", "login",
       [](QString& s) {
         rep(s, "<lang>it</lang>", QStringLiteral("<lang>en</lang>"));
         rep(s, "[EPPUSERNAME]", escapeAmp(QStringLiteral("DEMO-REG")));
         rep(s, "[EPPPASSWORD]", escapeAmp(QStringLiteral("pw&<1>")));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"new-password", "new-password",
       [](QString& s) {
         rep(s, "<lang>it</lang>", QStringLiteral("<lang>it</lang>"));
         rep(s, "[EPPUSERNAME]", escapeAmp(QStringLiteral("DEMO-REG")));
         rep(s, "[EPPPASSWORD]", escapeAmp(QStringLiteral("old&pw")));
         rep(s, "[NEWPASSWORD]", escapeAmp(QStringLiteral("new<pw>")));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"logout", "logout", [](QString& s) { rep(s, "[CLIENTTRID]", trid()); }},
      {"check-contact, two ids", "check-contact",
       [](QString& s) {
         rep(s, "<contact:id>[CONTACT-ID]</contact:id>",
             QStringLiteral("<contact:id>CID1</contact:id><contact:id>CID2</contact:id>"));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"info-contact", "info-contact",
       [](QString& s) {
         rep(s, "[CONTACT-ID]", QStringLiteral("CID1"));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"delete-contact", "delete-contact",
       [](QString& s) {
         rep(s, "[CONTACT-ID]", QStringLiteral("CID1"));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"create-contact, tech", "create-contact",
       [](QString& s) { contact(s, kName, QString(), QString(), QString(), QString()); }},
      {"create-registrant, person", "create-registrant",
       [](QString& s) {
         contact(s, kNameOrg, QStringLiteral("IT"), QStringLiteral("1"), QStringLiteral("RSSMRA80A01G702X"), QString());
       }},
      {"create-registrant, school", "create-registrant",
       [](QString& s) {
         contact(s, kNameOrg, QStringLiteral("IT"), QStringLiteral("5"), QStringLiteral("80000000000"),
                 QStringLiteral("RMIC800000"));
       }},
      {"update-contact, name", "update-contact",
       [](QString& s) {
         contact(s, kName, QStringLiteral("IT"), QStringLiteral("2"), QStringLiteral("X"), QString());
       }},
      {"update-contact, person without name", "update-contact",
       [](QString& s) {
         contact(s, QString(), QStringLiteral("IT"), QStringLiteral("1"), QStringLiteral("X"), QString());
       }},
      {"check-domain, two names", "check-domain",
       [](QString& s) {
         rep(s, "<domain:name>[DOMAIN]</domain:name>",
             QStringLiteral("<domain:name>uno.it</domain:name><domain:name>due.it</domain:name>"));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"info-domain", "info-domain",
       [](QString& s) {
         rep(s, "[DOMAIN]", QStringLiteral("esempio.it"));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"info-domain, authinfo", "info-domain",
       [](QString& s) {
         rep(s, "[DOMAIN]", QStringLiteral("esempio.it"));
         rep(s, "[CLIENTTRID]", trid());
         rep(s, "</domain:info>",
             QStringLiteral("<domain:authInfo><domain:pw>Auth-1</domain:pw></domain:authInfo></domain:info>"));
       }},
      {"create-domain-6dns", "create-domain-6dns",
       [crlf](QString& s) {
         rep(s, "[DOMAIN]", QStringLiteral("esempio-demo.it"));
         rep(s, "[DOMAIN-YEARS]", QStringLiteral("1"));
         const QString ns = QStringLiteral("<domain:hostAttr>") + crlf +
                            QStringLiteral("<domain:hostName>ns1.esempio-demo.it</domain:hostName>") + crlf +
                            QStringLiteral("<domain:hostAddr ip=\"v4\">192.0.2.1</domain:hostAddr>") + crlf +
                            QStringLiteral("</domain:hostAttr>") + crlf + QStringLiteral("<domain:hostAttr>") + crlf +
                            QStringLiteral("<domain:hostName>ns2.dns.example</domain:hostName>") + crlf +
                            QStringLiteral("</domain:hostAttr>") + crlf;
         rep(s, "[NS]", ns);
         rep(s, "[REGISTRANT-ID]", escapeAmp(QStringLiteral("DEMO-MR001")));
         rep(s, "[ADMIN-ID]", escapeAmp(QStringLiteral("DEMO-MR001")));
         rep(s, "[TECH-ID]", escapeAmp(QStringLiteral("DEMO-TECH1")));
         rep(s, "[AUTHCODE]", escapeAmp(QStringLiteral("Dom&pw<1>")));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"update-nameserver, remove and add", "update-nameserver",
       [crlf](QString& s) {
         rep(s, "[DOMAIN]", QStringLiteral("esempio.it"));
         rep(s, "[REMNAMESERVER]",
             QStringLiteral("<domain:rem><domain:ns><domain:hostAttr><domain:hostName>ns1.old.it</domain:hostName></"
                            "domain:hostAttr>") +
                 crlf + QStringLiteral("</domain:ns></domain:rem>"));
         rep(s, "[ADDNAMESERVER]",
             QStringLiteral(
                 "<domain:add><domain:ns><domain:hostAttr><domain:hostName>ns1.esempio.it</domain:hostName>") +
                 crlf + QStringLiteral("<domain:hostAddr ip=\"v4\">192.0.2.7</domain:hostAddr>") + crlf +
                 QStringLiteral("</domain:hostAttr></domain:ns></domain:add>"));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"update-nameserver, nothing", "update-nameserver",
       [](QString& s) {
         rep(s, "[DOMAIN]", QStringLiteral("esempio.it"));
         rep(s, "[REMNAMESERVER]", QString());
         rep(s, "[ADDNAMESERVER]", QString());
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"change-admin-registrant", "change-admin-registrant",
       [crlf](QString& s) {
         rep(s, "[DOMAIN]", QStringLiteral("esempio.it"));
         rep(s, "[ADDREMCONTACT]",
             QStringLiteral("<domain:add><domain:contact type=\"admin\">NEWADM</domain:contact>") + crlf +
                 QStringLiteral("</domain:add>") + crlf +
                 QStringLiteral("<domain:rem><domain:contact type=\"admin\">OLDADM</domain:contact>") + crlf +
                 QStringLiteral("</domain:rem>") + crlf);
         rep(s, "[CHANGEREG]",
             QStringLiteral(
                 "<domain:chg><domain:registrant>NEWREG</domain:registrant><domain:authInfo><domain:pw>A&amp;1</"
                 "domain:pw></domain:authInfo></domain:chg>"));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"delete-domain", "delete-domain",
       [](QString& s) {
         rep(s, "[DOMAIN]", QStringLiteral("esempio.it"));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"restore-domain", "restore-domain",
       [](QString& s) {
         rep(s, "[DOMAIN]", QStringLiteral("esempio.it"));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"set-status, add", "set-status",
       [](QString& s) {
         rep(s, "[DOMAIN]", QStringLiteral("esempio.it"));
         rep(s, "[DOMAINSTATUS]", QStringLiteral("clientHold"));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"set-status, remove", "set-status",
       [](QString& s) {
         rep(s, "[DOMAIN]", QStringLiteral("esempio.it"));
         rep(s, "[DOMAINSTATUS]", QStringLiteral("clientTransferProhibited"));
         rep(s, ":add", QStringLiteral(":rem"));
         rep(s, "[CLIENTTRID]", trid());
       }},
      {"transfer request", "transfer-domain-start", [](QString& s) { transfer(s, QStringLiteral("request"), false); }},
      {"transfer approve", "transfer-domain-start", [](QString& s) { transfer(s, QStringLiteral("approve"), false); }},
      {"transfer reject", "transfer-domain-start", [](QString& s) { transfer(s, QStringLiteral("reject"), false); }},
      {"transfer query", "transfer-domain-start", [](QString& s) { transfer(s, QStringLiteral("query"), false); }},
      {"transfer with trade", "transfer-domain-new-registrant",
       [](QString& s) { transfer(s, QStringLiteral("request"), true); }},
      {"polling-request", "polling-request", [](QString& s) { rep(s, "[CLIENTTRID]", trid()); }},
      {"polling-ack", "polling-ack",
       [](QString& s) {
         rep(s, "[ID]", QStringLiteral("1234"));
         rep(s, "[CLIENTTRID]", trid());
       }},
  };
}

TEST(Templates, EveryNameIsThereAndNothingElse) {
  const QStringList names = {"hello",
                             "login",
                             "logout",
                             "new-password",
                             "check-contact",
                             "info-contact",
                             "create-contact",
                             "create-registrant",
                             "update-contact",
                             "delete-contact",
                             "check-domain",
                             "info-domain",
                             "create-domain-6dns",
                             "update-nameserver",
                             "change-admin-registrant",
                             "delete-domain",
                             "restore-domain",
                             "set-status",
                             "transfer-domain-start",
                             "transfer-domain-new-registrant",
                             "polling-request",
                             "polling-ack"};
  QStringList files = QDir(templatesDir()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
  for (QString& f : files) f.chop(4);
  QStringList sorted = names;
  sorted.sort();
  EXPECT_EQ(files, sorted);
}

TEST(Templates, FilledAsTheCommandsFillThemTheyValidate) {
  ASSERT_TRUE(QFile::exists(schemaFile())) << schemaFile().toStdString();
  const QRegularExpression leftover(QStringLiteral("\\[[A-Z-]+\\]"));
  for (const Filled& c : cases()) {
    QString xml = templateText(c.name);
    ASSERT_FALSE(xml.isEmpty()) << c.name;
    c.fill(xml);
    EXPECT_FALSE(leftover.match(xml).hasMatch()) << c.label << ": " << leftover.match(xml).captured().toStdString();
    const std::string problem = schemaProblems(xml.toStdString());
    EXPECT_TRUE(problem.empty()) << c.label << ":\n" << problem << xml.toStdString();
  }
}

TEST(Templates, HoldTheFragmentsTheCommandsLookFor) {
  struct Need {
    const char* name;
    const char* fragment;
    int count;
  };
  const Need needs[] = {
      {"login", "<lang>it</lang>", 1},
      {"new-password", "<lang>it</lang>", 1},
      {"new-password", "[NEWPASSWORD]", 1},
      {"check-contact", "<contact:id>[CONTACT-ID]</contact:id>", 1},
      {"check-domain", "<domain:name>[DOMAIN]</domain:name>", 1},
      {"info-domain", "</domain:info>", 1},
      {"info-domain", "[DOMAIN]", 1},
      {"create-contact", "<contact:pw></contact:pw>", 1},
      {"create-registrant", "<contact:pw></contact:pw>", 1},
      {"update-contact", "<contact:pw></contact:pw>", 1},
      {"create-registrant", "</extcon:regCode>", 1},
      {"transfer-domain-start", "request", 1},
      {"transfer-domain-new-registrant", "request", 1},
      {"set-status", ":add", 2},  // the add element's open and close tags, nothing else
      {"polling-ack", "[ID]", 1},
  };
  for (const Need& n : needs)
    EXPECT_EQ(templateText(n.name).count(QString::fromUtf8(n.fragment)), n.count) << n.name << " / " << n.fragment;
  EXPECT_TRUE(templateText("set-status").contains(QStringLiteral("<domain:add>")));
  // No template quotes the template service the way the send routine refuses.
  QString service = defaultTemplateUrl().toUpper();
  service.chop(1);
  for (const Filled& c : cases()) {
    const QString t = templateText(c.name);
    EXPECT_FALSE(t.contains(service)) << c.name;
    if (QString::fromUtf8(c.name) != QLatin1String("hello")) {
      EXPECT_EQ(t.count(QStringLiteral("[CLIENTTRID]")), 1) << c.name;
    }
  }
}

// The real nomenta-templates binary on a loopback port.
class TemplateService : public ::testing::Test {
 protected:
  void SetUp() override {
    tls_ = makeTls(certs_.path().toStdString());
    service_ = std::make_unique<TemplateServiceProcess>(tls_);
    base_ = service_->base();
    http_ = std::make_unique<HttpClient>(QString::fromStdString(tls_.caPem));
    http_->setTimeouts(5000, 10000);
  }
  void TearDown() override {
    http_.reset();  // closes the kept-alive connection, so the service stops at once
    service_.reset();
  }
  HttpResponse get(const QString& query) { return http_->get(base_ + QStringLiteral("getXml.asp?") + query); }

  QTemporaryDir certs_;
  TlsFiles tls_;
  std::unique_ptr<TemplateServiceProcess> service_;
  QString base_;
  std::unique_ptr<HttpClient> http_;
};

TEST_F(TemplateService, ServesTemplatesByName) {
  for (const char* name : {"hello", "login", "transfer-domain-new-registrant", "polling-ack"}) {
    const HttpResponse r = get(QStringLiteral("comando=%1&reg=DEMO-REG&ver=3.2&rnd=0123").arg(QLatin1String(name)));
    ASSERT_TRUE(r.ok) << name << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.contentType.startsWith(QStringLiteral("text/xml")));
    EXPECT_EQ(r.text, templateText(name));
  }
}

TEST_F(TemplateService, RefusesUnknownAndMalformedNames) {
  for (const char* q :
       {"comando=nessuno", "comando=Login", "comando=..%2FCMakeLists.txt", "comando=..%2F..%2Fetc%2Fpasswd",
        "comando=%2Fetc%2Fhostname", "comando=", "reg=DEMO", "comando=hello.xml", "comando=hello%00"}) {
    const HttpResponse r = get(QString::fromLatin1(q));
    ASSERT_TRUE(r.ok) << q;
    EXPECT_EQ(r.status, 404) << q;
    EXPECT_EQ(r.text.count(QLatin1Char('\n')), 1) << q << ": one line";
    EXPECT_FALSE(r.text.contains(QStringLiteral("<epp"))) << q;
  }
}

TEST_F(TemplateService, AnUntrustingClientGetsNothing) {
  QTemporaryDir other;
  const TlsFiles foreign = makeTls(other.path().toStdString());
  HttpClient stranger(QString::fromStdString(foreign.caPem));
  stranger.setTimeouts(5000, 10000);
  const HttpResponse r = stranger.get(base_ + QStringLiteral("getXml.asp?comando=hello"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body.isEmpty());
}

// Bodies and slow clients: the service reads no more than a few kilobytes of
// a body it has no use for, and clients that say nothing hold no one up.
TEST_F(TemplateService, StandsUpToHostileClients) {
  const int status = postChunked(service_->port(), tls_.caPem, "/nomenta/getXml.asp", 5u << 20);
  EXPECT_TRUE(status == 413 || status == 0) << status;
  SilentConnections silent(service_->port(), 24);
  ASSERT_EQ(silent.open(), 24);
  http_->setTimeouts(2000, 3000);
  const HttpResponse r = get(QStringLiteral("comando=hello&reg=DEMO-REG&ver=3.2&rnd=1"));
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.status, 200);
}

}  // namespace
