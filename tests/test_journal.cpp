// The journal of the exchanges: what is kept of each, secrets masked.
#include "core/Dialogs.h"
#include "core/ExchangeJournal.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "messages/giornale.h"
#include "tests/support/ClientRig.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Each case runs one fragment through exchangejournal::masked and compares the whole result, so a
// change anywhere outside the masked content also fails. The label names the case in the failure
// message.
TEST(Journal, EverySecretIsMasked) {
  struct Case {
    const char* label;
    QString text, expected;
  };
  // Taken case by case, pw and newPW content becomes four asterisks whatever its prefix, entities
  // or CDATA, and attributes stay. A self-closed pw is left alone, but an empty open and close
  // pair still gets the asterisks. A wrong-value echo is masked only when its element names pw.
  // Text that does not parse comes back unchanged, and a name that only starts like pw is
  // untouched.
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
       QStringLiteral("<extepp:wrongValue><extepp:element>pw</extepp:element><extepp:namespace>urn:x</extepp:namespace>"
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

// describe builds one storage::JournalEntry from the request text, the HTTP answer, the registrar
// name and a time. Command and object come from the request, and the request is stored masked.
TEST(Journal, AnExchangeIsDescribed) {
  HttpResponse r;
  r.ok = true;
  r.status = 200;
  // The body's result code 2303 differs from the HTTP status 200; the entry takes 2303, the
  // registry's code rather than the transport's.
  r.text = QStringLiteral(
      "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><response><result code=\"2303\"><msg>no</msg></result>"
      "<trID><clTRID>ABC-1</clTRID><svTRID>SRV-9</svTRID></trID></response></epp>");
  // The time is an argument rather than read inside, so e.at can be compared exactly.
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
  // The operator name is not passed in: describe fills it itself, and only its being non-empty is
  // checked.
  EXPECT_FALSE(e.operatorName.isEmpty());
  EXPECT_FALSE(e.request.contains(QStringLiteral("Segreto-1")));

  e = exchangejournal::describe(
      QStringLiteral("<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><command><check><contact:check "
                     "xmlns:contact=\"urn:ietf:params:xml:ns:contact-1.0\"><contact:id>C1</contact:id><contact:id>C2"
                     "</contact:id></contact:check></check><clTRID>T</clTRID></command></epp>"),
      r, QStringLiteral("DEMO-REG"), at);
  EXPECT_EQ(e.command, QStringLiteral("check contact"));
  // Two contact ids give an object listing both, joined by a comma and a space in request order.
  EXPECT_EQ(e.object, QStringLiteral("C1, C2"));
  e = exchangejournal::describe(
      QStringLiteral("<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><command><poll op=\"ack\" "
                     "msgID=\"77\"/><clTRID>T</clTRID></command></epp>"),
      r, QStringLiteral("DEMO-REG"), at);
  // A poll has no object element: the command is "poll" plus its op attribute, and the object is
  // the msgID attribute, 77.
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

namespace {

// The answer of the scripted registry, with its server transaction id.
std::string answerWith(int code, const std::string& svTRID) {
  // Builds an answer with the given result code and svTRID but no clTRID; the window test tells
  // its exchanges apart by svTRID.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><response><result "
         "code=\"" +
         std::to_string(code) + "\"><msg>m</msg></result><trID><svTRID>" + svTRID + "</svTRID></trID></response></epp>";
}

}  // namespace

// Every exchange of the main window lands in the journal; the window finds
// them by domain, transaction id and code, shows one as text and exports the
// ones chosen; a password never reaches the journal.
TEST(JournalWindow, SearchesShowsAndExports) {
  ClientRig rig;
  Form1& f = rig.startActive();
  // This password must appear nowhere in the journal; the export check below looks for it.
  f.password->setText(QStringLiteral("Segreta-99"));
  rig.server->queueAnswer(answerWith(1000, "SRV-LOGIN"));
  f.login_Click();
  rig.server->queueAnswer(answerWith(1000, "SRV-INFO"));
  f.infoDomain(QStringLiteral("esempio.it"), QStringLiteral("Auth-esempio-1"));
  rig.server->queueAnswer(answerWith(2303, "SRV-ASSENTE"));
  f.infoDomain(QStringLiteral("assente.it"), QString());
  // Command23_Click opens the journal window, which giornaleWindow then returns.
  f.Command23_Click();
  giornale* w = f.giornaleWindow();
  ASSERT_NE(w, nullptr);
  // Columns as read below: 2 the command, 3 the object, 4 the code, 6 the svTRID.
  ASSERT_EQ(w->lista->topLevelItemCount(), 3);
  // Newest first.
  EXPECT_EQ(w->lista->topLevelItem(0)->text(3), QStringLiteral("assente.it"));
  EXPECT_EQ(w->lista->topLevelItem(0)->text(4), QStringLiteral("2303"));
  EXPECT_EQ(w->lista->topLevelItem(2)->text(2), QStringLiteral("login"));
  EXPECT_EQ(w->lista->topLevelItem(2)->text(6), QStringLiteral("SRV-LOGIN"));
  EXPECT_EQ(w->pagina->text(), QStringLiteral("Pagina n° 1 di 1"));
  // "SRV-" matches all three rows through their svTRID, "2303" only the failed info, and "nulla"
  // none, which leaves the result label saying so.
  for (const auto& [term, rows] : {std::pair{QStringLiteral("esempio"), 1},
                                   {QStringLiteral("2303"), 1},
                                   {QStringLiteral("SRV-"), 3},
                                   {QStringLiteral("nulla"), 0}}) {
    w->cerca->setText(term);
    QTest::keyClick(w->cerca, Qt::Key_Return);
    EXPECT_EQ(w->lista->topLevelItemCount(), rows) << term.toStdString();
  }
  EXPECT_EQ(w->risultato->text(), QStringLiteral("Nessuno scambio"));
  // With the box cleared, Command1_Click must bring all three rows back, since the selections
  // below use rows 1 and 2.
  w->cerca->clear();
  w->Command1_Click();
  // The detail: plain text, the authInfo masked.
  w->lista->topLevelItem(1)->setSelected(true);
  EXPECT_TRUE(w->dettaglio->toPlainText().contains(QStringLiteral("<domain:pw>****</domain:pw>")))
      << w->dettaglio->toPlainText().toStdString();
  EXPECT_FALSE(w->dettaglio->toPlainText().contains(QStringLiteral("Auth-esempio-1")));
  // The export: the chosen ones, newest first.
  w->lista->topLevelItem(2)->setSelected(true);
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("giornale.txt"));
  // The input dialog's answer is queued first; esporta_Click asks for the path and writes there.
  rig.dialogs.answerInput(file);
  w->esporta_Click();
  EXPECT_EQ(rig.dialogs.next().kind, QStringLiteral("input"));
  EXPECT_TRUE(rig.dialogs.expectBox(QStringLiteral("Esportati 2 scambi in %1.").arg(file), Dialogs::Icon::Information));
  QFile exported(file);
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(exported.readAll());
  // Each exported exchange has a line of ten equals signs, so two selected rows count 2.
  EXPECT_EQ(text.count(QStringLiteral("==========")), 2);
  EXPECT_LT(text.indexOf(QStringLiteral("Oggetto: esempio.it")), text.indexOf(QStringLiteral("Comando: login")));
  EXPECT_TRUE(text.contains(QStringLiteral("svTRID: SRV-INFO")));
  EXPECT_TRUE(text.contains(QStringLiteral("<pw>****</pw>")));
  EXPECT_FALSE(text.contains(QStringLiteral("Segreta-99")));
  EXPECT_FALSE(text.contains(QStringLiteral("Auth-esempio-1")));
  // Nothing chosen: said so.
  w->lista->clearSelection();
  w->esporta_Click();
  EXPECT_TRUE(
      rig.dialogs.expectBox(QStringLiteral("Selezionare gli scambi da esportare."), Dialogs::Icon::Exclamation));
  w->close();
}

// The journal keeps an exchange for the days the settings say (90 unless
// said otherwise); older entries go after the start.
TEST(JournalWindow, OldEntriesGoAtStart) {
  // Entries aged 200, 95, 85 and 1 days, each named by its age, so the survivors name themselves.
  ClientRig rig;
  Form1& f = rig.startActive();
  const QDateTime now = QDateTime::currentDateTime();
  for (int days : {200, 95, 85, 1}) {
    storage::JournalEntry e;
    e.at = now.addDays(-days);
    e.command = QStringLiteral("hello");
    e.object = QStringLiteral("%1 giorni").arg(days);
    // archive().journal stores the entry as given, with only time, command and object set.
    f.archive().journal(e);
  }
  f.purgeJournal();
  // The surviving objects in one string joined by '|', checking count and order at once.
  auto left = [&] { return rig.folder.value(QStringLiteral("SELECT group_concat(oggetto, '|') FROM T_giornale")); };
  EXPECT_EQ(left().toString(), QStringLiteral("85 giorni|1 giorni"));
  // At 30 days the 85-day entry goes too.
  rig.folder.setSettings({{QStringLiteral("giornale_giorni"), 30}});
  f.purgeJournal();
  EXPECT_EQ(left().toString(), QStringLiteral("1 giorni"));
}
