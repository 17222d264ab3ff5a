// The journal of the exchanges: what is kept of each, secrets masked.
#include "core/ExchangeJournal.h"
#include "core/HttpClient.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

TEST(Journal, EverySecretIsMasked) {
  struct Case {
    const char* label;
    QString text, expected;
  };
  const std::vector<Case> cases = {
      {"login", QStringLiteral("<login><clID>DEMO</clID><pw>Demo-pw-1</pw><newPW>Nuova&amp;2</newPW></login>"),
       QStringLiteral("<login><clID>DEMO</clID><pw>****</pw><newPW>****</newPW></login>")},
      {"authInfo with a prefix and an attribute",
       QStringLiteral("<domain:authInfo><domain:pw roid=\"X-1\">Dom&lt;pw</domain:pw></domain:authInfo>"),
       QStringLiteral("<domain:authInfo><domain:pw roid=\"X-1\">****</domain:pw></domain:authInfo>")},
      {"CDATA and line feeds", QStringLiteral("<contact:pw><![CDATA[a<b\n]]></contact:pw>"),
       QStringLiteral("<contact:pw>****</contact:pw>")},
      {"the trade's new authInfo",
       QStringLiteral("<extdom:newAuthInfo><extdom:pw>Nuovo1</extdom:pw></extdom:newAuthInfo>"),
       QStringLiteral("<extdom:newAuthInfo><extdom:pw>****</extdom:pw></extdom:newAuthInfo>")},
      {"an empty one stays empty", QStringLiteral("<pw/><contact:pw></contact:pw>"),
       QStringLiteral("<pw/><contact:pw>****</contact:pw>")},
      {"the registry's echo of a wrong password",
       QStringLiteral("<extepp:wrongValue><extepp:element>pw</extepp:element><extepp:namespace>urn:x</extepp:namespace>"
                      "<extepp:value>corta</extepp:value></extepp:wrongValue>"),
       QStringLiteral(
           "<extepp:wrongValue><extepp:element>pw</extepp:element><extepp:namespace>urn:x</extepp:namespace>"
           "<extepp:value>****</extepp:value></extepp:wrongValue>")},
      {"other wrong values stay", QStringLiteral("<element>name</element><value>esempio.it</value>"),
       QStringLiteral("<element>name</element><value>esempio.it</value>")},
      {"text that is no XML", QStringLiteral("garbage <pw>x</pw"), QStringLiteral("garbage <pw>x</pw")},
      {"names that only begin like one", QStringLiteral("<pwd>a</pwd><newPWs>b</newPWs>"),
       QStringLiteral("<pwd>a</pwd><newPWs>b</newPWs>")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(exchangejournal::masked(c.text).toStdString(), c.expected.toStdString()) << c.label;
}

TEST(Journal, AnExchangeIsDescribed) {
  HttpResponse r;
  r.ok = true;
  r.status = 200;
  r.text = QStringLiteral(
      "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><response><result code=\"2303\"><msg>no</msg></result>"
      "<trID><clTRID>ABC-1</clTRID><svTRID>SRV-9</svTRID></trID></response></epp>");
  const QDateTime at(QDate(2026, 12, 13), QTime(10, 0), Qt::UTC);
  storage::JournalEntry e = exchangejournal::describe(
      QStringLiteral("<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><command><info><domain:info "
                     "xmlns:domain=\"urn:ietf:params:xml:ns:domain-1.0\"><domain:name>esempio.it</domain:name>"
                     "<domain:authInfo><domain:pw>Segreto-1</domain:pw></domain:authInfo></domain:info></info>"
                     "<clTRID>ABC-1</clTRID></command></epp>"),
      r, QStringLiteral("DEMO-REG"), at);
  EXPECT_EQ(e.command, QStringLiteral("info domain"));
  EXPECT_EQ(e.object, QStringLiteral("esempio.it"));
  EXPECT_EQ(e.clTRID, QStringLiteral("ABC-1"));
  EXPECT_EQ(e.svTRID, QStringLiteral("SRV-9"));
  EXPECT_EQ(e.code, 2303);
  EXPECT_EQ(e.registrar, QStringLiteral("DEMO-REG"));
  EXPECT_EQ(e.at, at);
  EXPECT_FALSE(e.operatorName.isEmpty());
  EXPECT_FALSE(e.request.contains(QStringLiteral("Segreto-1")));

  e = exchangejournal::describe(
      QStringLiteral("<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><command><check><contact:check "
                     "xmlns:contact=\"urn:ietf:params:xml:ns:contact-1.0\"><contact:id>C1</contact:id><contact:id>C2"
                     "</contact:id></contact:check></check><clTRID>T</clTRID></command></epp>"),
      r, QStringLiteral("DEMO-REG"), at);
  EXPECT_EQ(e.command, QStringLiteral("check contact"));
  EXPECT_EQ(e.object, QStringLiteral("C1, C2"));
  e = exchangejournal::describe(
      QStringLiteral("<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><command><poll op=\"ack\" "
                     "msgID=\"77\"/><clTRID>T</clTRID></command></epp>"),
      r, QStringLiteral("DEMO-REG"), at);
  EXPECT_EQ(e.command, QStringLiteral("poll ack"));
  EXPECT_EQ(e.object, QStringLiteral("77"));
  // No answer: the reason, code 0.
  HttpResponse none;
  none.error = QStringLiteral("Connection refused");
  e = exchangejournal::describe(QStringLiteral("<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><hello/></epp>"), none,
                                QStringLiteral("DEMO-REG"), at);
  EXPECT_EQ(e.command, QStringLiteral("hello"));
  EXPECT_EQ(e.code, 0);
  EXPECT_TRUE(e.answer.startsWith(QStringLiteral("Nessuna risposta: "))) << e.answer.toStdString();
}

}  // namespace
