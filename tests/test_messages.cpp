// Registry messages: the poll cycle against the loopback test server, storing
// into the real SQLite file, acknowledging only what is stored.
#include "core/Form1.h"
#include "core/Notifier.h"
#include "messages/ArchiveImport.h"
#include "messages/DnsReport.h"
#include "messages/Mailer.h"
#include "messages/PollAnswer.h"
#include "messages/dettmessaggi.h"
#include "messages/messaggi.h"
#include "settings/settings.h"
#include "tests/support/ClientRig.h"
#include "tests/support/SmtpServer.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <array>

namespace {

// Shared opening of every scripted answer: XML declaration, epp root with its namespace, open
// response. Each builder below closes response and epp.
const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\">\n<response>\n";

// A poll answer carrying one message.
std::string pollAnswer(const std::string& id, const std::string& msg, const std::string& qDate, int count = 1) {
  // Result 1301 with a msgQ whose count is how many the registry says are queued, this one
  // included. ThreeMessagesThreeRowsThreeAcks passes 3, 2 and 1 in turn.
  return std::string(kHead) +
         "<result code=\"1301\"><msg>Command completed successfully; ack to dequeue</msg></result>\n"
         "<msgQ count=\"" +
         std::to_string(count) + "\" id=\"" + id + "\">\n<qDate>" + qDate + "</qDate>\n<msg>" + msg +
         "</msg>\n</msgQ>\n<trID><svTRID>S</svTRID></trID>\n</response>\n</epp>\n";
}

// The answer to an acknowledgement; with remaining > 0 it says more are queued.
std::string ackAnswer(int remaining) {
  // ackAnswer(2) adds msgQ count="2" with a fixed id 99; ackAnswer(0) adds none. After it the
  // cycle posts no further poll, as the three posts of the close test show.
  std::string q = remaining > 0 ? "<msgQ count=\"" + std::to_string(remaining) + "\" id=\"99\"/>" : "";
  return std::string(kHead) + "<result code=\"1000\"><msg>ok</msg></result>" + q +
         "<trID><svTRID>S</svTRID></trID>\n</response>\n</epp>\n";
}

// Code 1300 and no msgQ: the queue is empty.
const std::string kEmpty = std::string(kHead) +
                           "<result code=\"1300\"><msg>Command completed successfully; no messages</msg></result>"
                           "<trID><svTRID>S</svTRID></trID></response></epp>";

// Starts the main window in the constructor, so f points into this rig for the fixture's whole
// life.
struct Messages : ClientRig {
  Form1* f = nullptr;
  Messages() { f = &startActive(); }
  // Forwarding on, to a mail server on loopback.
  void forwardTo(const QString& host, int port) {
    // Turns forwarding on with fixed sender and recipient; the host and port decide whether the
    // mail can go out.
    f->inoltra->setChecked(true);
    f->not_smtp->setText(host);
    f->not_porta->setText(QString::number(port));
    f->not_mittente->setText(QStringLiteral("noc@registrar.it"));
    f->not_destinatario->setText(QStringLiteral("ops@registrar.it"));
  }
  // Counts rows in the SQLite file itself, not in any window.
  int rows() const { return folder.value(QStringLiteral("SELECT COUNT(*) FROM T_messaggi")).toInt(); }
  // Every recorded post whose body has op="ack", in the order sent, so tests can index them
  // against the message ids.
  std::vector<std::string> acks() const {
    std::vector<std::string> out;
    for (const auto& p : server->posts())
      if (p.body.find("op=\"ack\"") != std::string::npos) out.push_back(p.body);
    return out;
  }
};

TEST(PollCycle, AnEmptyQueueStoresNothing) {
  Messages s;
  // Text typed here shows that fetching the poll template empties the command box.
  s.f->Text1->setPlainText(QStringLiteral("comando dell'operatore"));
  s.server->queueAnswer(kEmpty);
  QTest::mouseClick(s.f->pollReq, Qt::LeftButton);
  // A 1300 answer stores nothing, sends no ack and leaves the counter at 0 with the plain button
  // label.
  EXPECT_EQ(s.rows(), 0);
  EXPECT_EQ(s.f->nuoviMessaggi, 0);
  EXPECT_EQ(s.f->Command3->text(), QStringLiteral("messaggi"));
  EXPECT_TRUE(s.acks().empty());
  EXPECT_EQ(s.f->Text1->toPlainText(), QString()) << "the template fetch empties the command box";
  EXPECT_TRUE(s.f->Text2->toPlainText().contains(QStringLiteral("1300")));
  // The poll goes out without the commands' Content-Type.
  const auto post = s.server->posts().back();
  auto ct = post.headers.find("Content-Type");
  EXPECT_TRUE(ct == post.headers.end() || ct->second.find("text/xml") == std::string::npos);
}

// Answers are queued in exact post order: poll, ack, poll, ack, poll, ack. The counts 3, 2, 1 and
// remainders 2, 1, 0 keep the cycle going until the last ack.
TEST(PollCycle, ThreeMessagesThreeRowsThreeAcks) {
  Messages s;
  s.server->queueAnswer(pollAnswer("11", "Primo &amp; uno", "2012-05-03T10:15:30.000+02:00", 3));
  s.server->queueAnswer(ackAnswer(2));
  s.server->queueAnswer(pollAnswer("12", "Secondo", "2012-05-03T10:15:31+02:00", 2));
  s.server->queueAnswer(ackAnswer(1));
  s.server->queueAnswer(pollAnswer("13", "Terzo", "2012-05-03T10:15:32.500Z", 1));
  s.server->queueAnswer(ackAnswer(0));
  s.f->pollReq_Click();
  EXPECT_EQ(s.rows(), 3);
  const auto acks = s.acks();
  ASSERT_EQ(acks.size(), 3u);
  // "1" followed by i + 1 gives msgID 11, 12, 13: each ack names the message just stored.
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(acks[i].find("msgID=\"1" + std::to_string(i + 1) + "\""), std::string::npos) << acks[i];
  // Three stored messages make the button read "3 messaggi" in bold.
  EXPECT_EQ(s.f->Command3->text(), QStringLiteral("3 messaggi"));
  EXPECT_TRUE(s.f->Command3->font().bold());
  // The entity in the message text is decoded before storing: &amp; becomes &.
  EXPECT_EQ(s.folder.value(QStringLiteral("SELECT msg FROM T_messaggi WHERE id = 11")).toString(),
            QStringLiteral("Primo & uno"));
  // The stored date swaps T for a space, puts the fraction after a slash and drops the offset:
  // 10:15:32.500Z ends as 10:15:32/500. With no fraction there is no slash.
  EXPECT_EQ(s.folder.value(QStringLiteral("SELECT data FROM T_messaggi WHERE id = 11")).toString(),
            QStringLiteral("2012-05-03 10:15:30/000"));
  EXPECT_EQ(s.folder.value(QStringLiteral("SELECT data FROM T_messaggi WHERE id = 12")).toString(),
            QStringLiteral("2012-05-03 10:15:31"));
  EXPECT_EQ(s.folder.value(QStringLiteral("SELECT data FROM T_messaggi WHERE id = 13")).toString(),
            QStringLiteral("2012-05-03 10:15:32/500"));
  EXPECT_TRUE(s.folder.value(QStringLiteral("SELECT xml FROM T_messaggi WHERE id = 13"))
                  .toString()
                  .contains(QStringLiteral("<msg>Terzo</msg>")));
}

// messageDate keeps the clock time as written whatever the offset, including -05:00, Z or none;
// nothing is converted between zones.
TEST(PollCycle, DatesLoseTheirOffsetWhateverItIs) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case c :
       {Case{"2012-05-03T10:15:30.000+02:00", "2012-05-03 10:15:30/000"},
        Case{"2012-05-03T10:15:30+02:00", "2012-05-03 10:15:30"},
        Case{"2012-05-03T10:15:30.000-05:00", "2012-05-03 10:15:30/000"},
        Case{"2012-05-03T10:15:30Z", "2012-05-03 10:15:30"}, Case{"2012-05-03T10:15:30", "2012-05-03 10:15:30"}})
    EXPECT_EQ(messageDate(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(PollCycle, ADuplicateIdOverwritesItsRowAndCounts) {
  Messages s;
  // A row for id 5 exists before the poll, so the incoming id 5 is a duplicate.
  s.folder.exec(QStringLiteral("INSERT INTO T_messaggi (id, msg, data, xml) VALUES (5, 'vecchio', 'd', 'x')"));
  const int key = s.folder.value(QStringLiteral("SELECT KeyMessaggio FROM T_messaggi WHERE id = 5")).toInt();
  s.f->nuoviMessaggi = 32767;  // the counter does not wrap
  s.server->queueAnswer(pollAnswer("5", "nuovo", "2013-01-01T00:00:00.000+01:00"));
  s.server->queueAnswer(ackAnswer(0));
  s.f->pollReq_Click();
  EXPECT_EQ(s.rows(), 1);
  // The overwrite keeps the row's key and replaces its text; the row count stays 1, and the
  // message is still acknowledged.
  EXPECT_EQ(s.folder.value(QStringLiteral("SELECT KeyMessaggio FROM T_messaggi WHERE id = 5")).toInt(), key);
  EXPECT_EQ(s.folder.value(QStringLiteral("SELECT msg FROM T_messaggi WHERE id = 5")).toString(),
            QStringLiteral("nuovo"));
  // Storing message 5 would take the counter past 32767; it holds there.
  EXPECT_EQ(s.f->nuoviMessaggi, 32767);
  EXPECT_EQ(s.acks().size(), 1u);
  s.f->nuoviMessaggi = 0;
  // From 0, overwriting the same id again counts 1 and gives the singular label.
  s.server->queueAnswer(pollAnswer("5", "ancora", "2013-01-01T00:00:00.000+01:00"));
  s.server->queueAnswer(ackAnswer(0));
  s.f->pollReq_Click();
  EXPECT_EQ(s.f->Command3->text(), QStringLiteral("1 messaggio")) << "an overwritten message counts again";
}

TEST(PollCycle, VerifyModePollsNothing) {
  Messages s;
  // With verificaxml checked, neither the button nor a timer tick sends anything, not even a
  // template request.
  s.f->verificaxml->setChecked(true);
  s.f->pollReq_Click();
  s.f->Timer1_Timer();
  EXPECT_TRUE(s.server->requests().empty());
}

// What fails is never acknowledged; only the operator's own poll says so.
TEST(PollCycle, FailuresAreNotAcknowledged) {
  {  // Not XML although it names msgQ.
    Messages s;
    // The text names a msgQ but is not well-formed. The box starts with "XML error: ", has no
    // icon, and nothing is stored or acknowledged.
    s.server->queueAnswer("<epp><response><msgQ id=\"7\"><msg>rotto</response>");
    s.f->pollReq_Click();
    const auto box = s.dialogs.next();
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("XML error: "))) << box.text.toStdString();
    EXPECT_EQ(box.icon, Dialogs::Icon::None);
    EXPECT_EQ(s.rows(), 0);
    EXPECT_TRUE(s.acks().empty());
  }
  {  // msgQ without qDate: nothing to store under, nothing acknowledged.
    Messages s;
    std::string answer = pollAnswer("8", "senza data", "X");
    // 16 is the length of "<qDate>X</qDate>" (7 + 1 + 8), so the qDate element is cut out whole.
    answer.replace(answer.find("<qDate>X</qDate>"), 16, "");
    s.server->queueAnswer(answer);
    s.f->pollReq_Click();
    EXPECT_TRUE(s.dialogs.next().text.startsWith(QStringLiteral("Messaggio del registro incompleto")));
    EXPECT_EQ(s.rows(), 0);
    EXPECT_TRUE(s.acks().empty());
  }
  {  // Forwarding that fails: the warning, the row kept, no ack.
    Messages s;
    // Nothing listens on port 1 of loopback, so the mail fails. The row stays stored but the ack
    // is held back, leaving the message queued at the registry.
    s.forwardTo(QStringLiteral("127.0.0.1"), 1);
    s.server->queueAnswer(pollAnswer("9", "da inoltrare", "2013-01-01T00:00:00.000+01:00"));
    s.f->pollReq_Click();
    EXPECT_TRUE(s.dialogs.expectBox(
        QStringLiteral("Impossibile effettuare l'inoltro dei messaggi.\r\nVerificare i parametri impostati nell'area "
                       "settings."),
        Dialogs::Icon::Exclamation));
    EXPECT_EQ(s.rows(), 1);
    EXPECT_TRUE(s.acks().empty());
  }
  {  // The registry unreachable: the operator is told, the timer is silent.
    Messages s;
    // With an unreachable EPP address the timer tick opens no box; the button's poll does.
    s.f->eppurl->setText(QStringLiteral("127.0.0.1:1/epp"));
    s.f->Timer1_Timer();
    EXPECT_TRUE(s.dialogs.boxes().empty()) << "an unattended poll stays silent";
    s.f->pollReq_Click();
    EXPECT_TRUE(s.dialogs.next().text.startsWith(QStringLiteral("Server non raggiungibile")));
  }
  {  // A storage failure: nothing acknowledged.
    Messages s;
    // The trigger aborts every insert with its own text, which reaches the box. No ack is sent and
    // the counter stays 0.
    s.folder.exec(
        QStringLiteral("CREATE TRIGGER rifiuta BEFORE INSERT ON T_messaggi BEGIN "
                       "SELECT RAISE(ABORT, 'disco pieno'); END"));
    s.server->queueAnswer(pollAnswer("10", "non salvabile", "2013-01-01T00:00:00.000+01:00"));
    s.f->pollReq_Click();
    EXPECT_TRUE(s.dialogs.next().text.contains(QStringLiteral("disco pieno")));
    EXPECT_EQ(s.rows(), 0);
    EXPECT_TRUE(s.acks().empty());
    EXPECT_EQ(s.f->nuoviMessaggi, 0);
  }
}

// A template fetch that fails ends the cycle there: nothing is posted. The
// unattended poll says nothing; the operator's own poll says why.
TEST(PollCycle, AFailedFetchEndsTheCycleAndOnlyTheOperatorIsTold) {
  Messages s;
  // The template request answers 503 in plain text. The box detail quotes status and body, and no
  // post goes out at all.
  s.server->overrideTemplate("polling-request", TestHttpsServer::Answer{"guasto", "text/plain", 503});
  s.f->Timer1_Timer();
  EXPECT_TRUE(s.dialogs.boxes().empty()) << "an unattended poll opens no box";
  EXPECT_TRUE(s.server->posts().empty()) << "nothing is posted without a template";
  s.f->pollReq_Click();
  const ScriptedDialogs::Box box = s.dialogs.next();
  EXPECT_EQ(box.text, QStringLiteral("Server non raggiungibile o errore di sistema."));
  EXPECT_EQ(box.detail, QStringLiteral("Modello \"polling-request\" non ricevuto: HTTP 503: guasto"));
  EXPECT_TRUE(s.server->posts().empty());
}

// A registry that answers an acknowledgement by offering the same message
// again would hold the cycle for ever: the cycle stops, and the operator's
// own poll says why.
TEST(PollCycle, TheMessageJustAcknowledgedOfferedAgainStopsTheCycle) {
  // Both paths get the same script: message 41, its ack with one left, then 41 offered again. The
  // ack and poll queued after that are never used.
  for (bool byOperator : {true, false}) {
    Messages s;
    s.server->queueAnswer(pollAnswer("41", "sempre lui", "2013-01-01T00:00:00.000+01:00", 2));
    s.server->queueAnswer(ackAnswer(1));
    s.server->queueAnswer(pollAnswer("41", "sempre lui", "2013-01-01T00:00:00.000+01:00", 2));
    s.server->queueAnswer(ackAnswer(1));
    s.server->queueAnswer(pollAnswer("41", "sempre lui", "2013-01-01T00:00:00.000+01:00", 2));
    if (byOperator)
      s.f->pollReq_Click();
    else
      s.f->Timer1_Timer();
    EXPECT_EQ(s.acks().size(), 1u);
    EXPECT_EQ(s.rows(), 1);
    // The second offer of 41 is neither stored again, acknowledged nor counted.
    EXPECT_EQ(s.f->nuoviMessaggi, 1);
    EXPECT_EQ(s.server->posts().size(), 3u) << "poll, ack, poll: then nothing more";
    if (byOperator) {
      const ScriptedDialogs::Box box = s.dialogs.next();
      EXPECT_TRUE(box.text.startsWith(QStringLiteral("Il registro ripropone il messaggio 41 appena confermato")))
          << box.text.toStdString();
      EXPECT_EQ(box.icon, Dialogs::Icon::Exclamation);
    }
    // Only the operator's poll opens a box; the timer path stays silent.
    EXPECT_TRUE(s.dialogs.boxes().size() == (byOperator ? 1u : 0u));
  }
}

// A registry that never runs dry: after a moment the cycle shows the message
// under way of the ones the registry counts, and "Annulla" ends it between two
// messages: every message stored is acknowledged, none is left half-done.
TEST(PollCycle, TheOperatorStopsALongDrainBetweenTwoMessages) {
  Messages s;
  // Sixty poll and ack pairs, each claiming 99 queued, so the script outlasts the test.
  for (int i = 1; i <= 60; ++i) {
    s.server->queueAnswer(pollAnswer(std::to_string(500 + i), "uno dei tanti", "2013-01-01T00:00:00.000+01:00", 99));
    s.server->queueAnswer(ackAnswer(99));
  }
  // Delay 0 shows the progress box at once.
  s.f->setPollBoxDelay(0);
  QString shown;
  bool pressed = false;
  // A zero-interval timer fires whenever the cycle's own event loop turns inside pollReq_Click,
  // letting the test press the button mid-drain.
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // The box is looked for as a child of the application and among top-level widgets, where a
    // visible one wins.
    auto* box = qApp->findChild<QWidget*>(QStringLiteral("pollBox"));
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("pollBox") && w->isVisible()) box = w;
    // Nothing is pressed until three rows are stored, and only once.
    if (!box || pressed || s.rows() < 3) return;
    shown = box->findChild<QLabel*>(QStringLiteral("pollBoxLabel"))->text();
    QTest::mouseClick(box->findChild<QPushButton*>(QStringLiteral("pollBoxStop")), Qt::LeftButton);
    pressed = true;
  });
  watch.start();
  s.f->pollReq_Click();
  watch.stop();
  ASSERT_TRUE(pressed);
  // Three or more stored, the registry still counting 99 with the one it
  // offers: the message under way is the third or later, of those stored
  // and the 98 or 99 still queued.
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^Messaggio (\\d+) di (\\d+)$")).match(shown);
  ASSERT_TRUE(m.hasMatch()) << shown.toStdString();
  const int n = m.captured(1).toInt(), of = m.captured(2).toInt();
  EXPECT_GE(n, 3);
  // The total counts those stored before plus the registry's 99, which includes the one offered.
  // With n = 3: 2 + 99 = 101 = n + 98, or n + 97 when counted a step later.
  EXPECT_TRUE(of == n + 97 || of == n + 98) << shown.toStdString();
  EXPECT_GE(s.rows(), 3);
  EXPECT_LT(s.rows(), 60);
  // Equal counts mean no message stored without its ack.
  EXPECT_EQ(static_cast<int>(s.acks().size()), s.rows()) << "every stored message is acknowledged";
  // After the stop no cycle is running and no progress box is visible.
  EXPECT_FALSE(s.f->polling());
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->objectName() == QLatin1String("pollBox") && w->isVisible());
  // The status line keeps the last count the registry gave, 99.
  EXPECT_EQ(s.f->pollStatus->text(), QStringLiteral("Ultimo poll 12/12/2026 15:30: 99 messaggi in coda"));
}

TEST(PollCycle, ATickDuringAnExchangeStartsNothing) {
  Messages s;
  // The greeting answer is held 1.2 s, so a tick at 300 ms falls inside the hello exchange.
  TestHttpsServer::Answer slow{"<epp><greeting/></epp>"};
  slow.delay = std::chrono::milliseconds(1200);
  s.server->queueAnswer(slow);
  bool ticked = false;
  QTimer::singleShot(300, s.f, [&] {
    ticked = true;
    s.f->Timer1_Timer();
  });
  s.f->hallo_Click();
  EXPECT_TRUE(ticked);
  // No template request for polling-request was made during the exchange, and the only post is the
  // hello.
  for (const auto& g : s.server->gets()) EXPECT_NE(g.params.at("comando"), "polling-request");
  EXPECT_EQ(s.server->posts().size(), 1u);
}

TEST(PollCycle, TheTimerRunsTheCycle) {
  Messages s;
  // start_timer sets a 60 000 ms interval; restarting at 10 ms brings the first tick forward.
  s.f->start_timer();
  EXPECT_EQ(s.f->Timer1->interval(), 60000);
  s.server->queueAnswer(pollAnswer("21", "dal timer", "2013-01-01T00:00:00.000+01:00"));
  s.server->queueAnswer(ackAnswer(0));
  s.f->Timer1->start(10);  // a tick now rather than in a minute
  // Waits up to 5 s for the one message to be stored and acknowledged by the timer's own cycle.
  EXPECT_TRUE(QTest::qWaitFor([&] { return s.rows() == 1 && s.acks().size() == 1; }, 5000));
  s.f->ferma_timer();
  // After stopping, pending events run and the counts stay 1: no further cycle adds anything.
  QApplication::processEvents();
  EXPECT_EQ(s.rows(), 1);
  EXPECT_EQ(s.acks().size(), 1u);
  // A second ferma_timer on a stopped timer is accepted.
  s.f->ferma_timer();
}

// Mail against a real SMTP server: plain, STARTTLS and implicit TLS, with and
// without login; the server's certificate verified against the program's CA.
TEST(Mail, EveryKindOfServerAndLogin) {
  TempAppFolder folder;
  // makeTls writes a CA and server certificate into the folder; the Mailer below trusts that
  // ca.pem, so the server is verified.
  const TlsFiles tls = makeTls(folder.certsDir().toStdString());
  struct Case {
    const char* mode;
    int port;  // 0: any; implicit TLS goes with port 465
    bool ssl, auth;
  };
  for (const Case c : {Case{"plain", 0, false, false}, Case{"plain", 0, false, true}, Case{"starttls", 0, true, false},
                       Case{"starttls", 0, true, true}, Case{"smtps", 465, true, true}}) {
    SmtpServer server(QString::fromLatin1(c.mode), tls, c.port);
    // Binding 465 needs privileges; without them the case is recorded as failed and the rest still
    // run.
    if (!server.started() && c.port == 465) {
      ADD_FAILURE() << "port 465 is needed for implicit TLS (tests run as root)";
      continue;
    }
    ASSERT_TRUE(server.started()) << c.mode;
    Mailer mailer(folder.certsDir() + QStringLiteral("/ca.pem"));
    mailer.setTimeouts(5000, 15000);
    MailSettings s;
    s.host = QStringLiteral("localhost");
    s.port = server.port();
    s.ssl = c.ssl;
    s.auth = c.auth;
    s.user = QStringLiteral("utente");
    s.password = QStringLiteral("segreta");
    s.from = QStringLiteral("noc@registrar.it");
    s.to = QStringLiteral("ops@registrar.it");
    const QString raw = QStringLiteral("<epp><msg>R&amp;D</msg></epp>");
    // The subject carries a line break followed by another header. The received subject has CR and
    // LF each turned into a space, hence two spaces before "Bcc".
    const QString error = mailer.send(s, QStringLiteral("Nomenta - Domain deleted\r\nBcc: x@y.it"),
                                      QStringLiteral("<html>corpo</html>"), raw);
    ASSERT_TRUE(error.isEmpty()) << c.mode << " " << error.toStdString();
    const auto got = server.received();
    ASSERT_EQ(got.size(), 1u) << c.mode;
    EXPECT_EQ(got[0].meta.value(QStringLiteral("login")).toBool(), c.auth) << c.mode;
    if (!c.auth) {
      // Without authentication the client sends no AUTH command at all, not even a failed one.
      EXPECT_EQ(got[0].meta.value(QStringLiteral("auth_attempts")).toInt(), 0) << "no AUTH command";
    }
    EXPECT_EQ(got[0].meta.value(QStringLiteral("tls")).toBool(), c.ssl) << c.mode;
    // The envelope recipient is exactly the configured one; the Bcc text in the subject adds none.
    EXPECT_EQ(got[0].meta.value(QStringLiteral("to")).toArray().first().toString(), QStringLiteral("ops@registrar.it"));
    EXPECT_EQ(mimeSubject(got[0].message), QStringLiteral("Nomenta - Domain deleted  Bcc: x@y.it"))
        << "the subject stays one header";
    EXPECT_EQ(mimePart(got[0].message, "text/html"), QStringLiteral("<html>corpo</html>"));
    // The HTML part and the raw XML as text/plain arrive as given.
    EXPECT_EQ(mimePart(got[0].message, "text/plain"), raw);
  }
}

TEST(Mail, RefusalsAreFailures) {
  TempAppFolder folder;
  const TlsFiles tls = makeTls(folder.certsDir().toStdString());
  SmtpServer plain(QStringLiteral("plain"), tls);
  ASSERT_TRUE(plain.started());
  Mailer mailer(folder.certsDir() + QStringLiteral("/ca.pem"));
  mailer.setTimeouts(5000, 15000);
  MailSettings s;
  s.host = QStringLiteral("localhost");
  s.port = plain.port();
  s.from = QStringLiteral("noc@registrar.it");
  s.to = QStringLiteral("ops@registrar.it");
  // A wrong password; SSL asked of a server without STARTTLS (never a silent downgrade).
  s.auth = true;
  s.user = QStringLiteral("utente");
  s.password = QStringLiteral("sbagliata");
  // A wrong password must end in an error, not a mail sent without login.
  EXPECT_FALSE(mailer.send(s, QStringLiteral("x"), QStringLiteral("<p/>"), QStringLiteral("x")).isEmpty());
  s.auth = false;
  // Asking for SSL from a server without STARTTLS fails rather than sending in clear; the server
  // received nothing from either attempt.
  s.ssl = true;
  EXPECT_FALSE(mailer.send(s, QStringLiteral("x"), QStringLiteral("<p/>"), QStringLiteral("x")).isEmpty());
  EXPECT_TRUE(plain.received().empty());
  // A certificate nobody vouches for.
  SmtpServer tlsServer(QStringLiteral("starttls"), tls);
  ASSERT_TRUE(tlsServer.started());
  // A default Mailer trusts only the system's CAs, so the test CA's certificate is refused and
  // nothing is received.
  Mailer stranger;  // the system's CAs only
  stranger.setTimeouts(5000, 15000);
  s.port = tlsServer.port();
  EXPECT_FALSE(stranger.send(s, QStringLiteral("x"), QStringLiteral("<p/>"), QStringLiteral("x")).isEmpty());
  EXPECT_TRUE(tlsServer.received().empty());
}

TEST(Mail, ThePollForwardsBeforeItAcknowledges) {
  Messages s;
  SmtpServer smtp(QStringLiteral("plain"), s.tls);
  ASSERT_TRUE(smtp.started());
  s.forwardTo(QStringLiteral("localhost"), smtp.port());
  // Credentials are filled but authentication stays off, so the server records no AUTH attempt.
  s.f->not_user->setText(QStringLiteral("utente"));  // present, but authentication is off
  s.f->not_password->setText(QStringLiteral("segreta"));
  s.server->queueAnswer(pollAnswer("31", "Domain deleted", "2013-01-01T00:00:00.000+01:00", 2));
  s.server->queueAnswer(ackAnswer(1));
  s.server->queueAnswer(pollAnswer("32", "R&amp;D &lt;b&gt;", "2013-01-01T00:00:01.000+01:00", 1));
  s.server->queueAnswer(ackAnswer(0));
  s.f->pollReq_Click();
  // Both messages are acknowledged and both mails received, showing each was mailed before its
  // ack.
  EXPECT_EQ(s.acks().size(), 2u);
  const auto mails = smtp.received();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mimeSubject(mails[0].message), QStringLiteral("Nomenta - Domain deleted"));
  // The subject takes the message text with entities decoded: R&D <b>.
  EXPECT_EQ(mimeSubject(mails[1].message), QStringLiteral("Nomenta - R&D <b>"));
  EXPECT_EQ(mails[0].meta.value(QStringLiteral("auth_attempts")).toInt(), 0);
  const QString html = mimePart(mails[1].message, "text/html");
  EXPECT_TRUE(html.startsWith(QStringLiteral(
      "<html><body style=\"background-color: #FFFFFF; font-family: 'Lucida Sans Unicode'; font-size: 12px;\">")));
  EXPECT_TRUE(html.contains(QStringLiteral("<br><br><hr><br><br><pre>")));
  // The raw part: "<" and ">" as text, "&" as it came.
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;msg&gt;R&amp;D &lt;b&gt;&lt;/msg&gt;"))) << html.toStdString();
  EXPECT_TRUE(html.endsWith(QStringLiteral("</pre></body></html>")));
}

// A message text far longer than a header line may be: the Subject is
// encoded in short folded words and cut; the whole text is in the body, the
// server takes the mail and the message is acknowledged.
TEST(Mail, ALongMessageTextIsForwardedAndAcknowledged) {
  Messages s;
  SmtpServer smtp(QStringLiteral("plain"), s.tls);
  ASSERT_TRUE(smtp.started());
  s.forwardTo(QStringLiteral("localhost"), smtp.port());
  std::string text;
  // Appends until 2000 bytes are reached; std::string counts bytes, so the è takes two.
  for (int i = 0; text.size() < 2000; ++i) text += "Avviso " + std::to_string(i) + " sul dominio caffè.it; ";
  s.server->queueAnswer(pollAnswer("51", text, "2013-01-01T00:00:00.000+01:00"));
  s.server->queueAnswer(ackAnswer(0));
  s.f->pollReq_Click();
  EXPECT_EQ(s.acks().size(), 1u);
  const auto mails = smtp.received();
  ASSERT_EQ(mails.size(), 1u);
  QList<QByteArray> lines;
  // mimeSubject also returns the raw header lines, each checked for 78 bytes at most.
  const QString subject = mimeSubject(mails[0].message, &lines);
  EXPECT_GT(lines.size(), 1);
  for (const QByteArray& l : lines) EXPECT_LE(l.size(), 78) << l.toStdString();
  const QString whole = QStringLiteral("Nomenta - ") + QString::fromStdString(text);
  // The decoded subject is cut to Mailer::kMaxSubject characters, its last the ellipsis U+2026.
  // The rest matches the start of the full text, so the cut keeps the front.
  EXPECT_EQ(subject.size(), Mailer::kMaxSubject);
  EXPECT_TRUE(subject.endsWith(QChar(0x2026)));
  EXPECT_TRUE(whole.startsWith(subject.chopped(1)));
  // The full message text is in the plain body even though the subject is cut.
  EXPECT_TRUE(mimePart(mails[0].message, "text/plain").contains(QString::fromStdString(text)));
}

// A mail server that never answers after the message's final dot holds the
// cycle no longer than the mail's own time-outs.
TEST(Mail, AStalledServerIsBounded) {
  TempAppFolder folder;
  const TlsFiles tls = makeTls(folder.certsDir().toStdString());
  // The stall of 3600 far exceeds the 30 s bound checked below, so only the mailer's own time-outs
  // can end the send.
  SmtpServer stalled(QStringLiteral("plain"), tls, 0, 3600);
  ASSERT_TRUE(stalled.started());
  Mailer mailer(folder.certsDir() + QStringLiteral("/ca.pem"));
  mailer.setTimeouts(2000, 3000);
  MailSettings m;
  m.host = QStringLiteral("localhost");
  m.port = stalled.port();
  m.from = QStringLiteral("noc@registrar.it");
  m.to = QStringLiteral("ops@registrar.it");
  QElapsedTimer clock;
  clock.start();
  const QString error = mailer.send(m, QStringLiteral("x"), QStringLiteral("<p/>"), QStringLiteral("x"));
  EXPECT_FALSE(error.isEmpty());
  // 3 s of transfer and at most 3 s for the closing reply; without a bound on
  // that reply libcurl waits two minutes.
  EXPECT_LT(clock.elapsed(), 30000) << error.toStdString();
}

// Closing the main window while the cycle mails a message: the close waits
// for the cycle, so the message is acknowledged before the logout.
TEST(Mail, ACloseDuringTheMailAcknowledgesBeforeTheLogout) {
  Messages s;
  // The server is slowed by 1.5, and the close at 500 ms falls while the mail is under way.
  SmtpServer slow(QStringLiteral("plain"), s.tls, 0, 1.5);
  ASSERT_TRUE(slow.started());
  s.forwardTo(QStringLiteral("localhost"), slow.port());
  s.f->show();
  s.server->queueAnswer(pollAnswer("61", "in chiusura", "2013-01-01T00:00:00.000+01:00"));
  s.server->queueAnswer(ackAnswer(0));
  QTimer::singleShot(500, s.f, [&] { s.f->close(); });
  s.f->pollReq_Click();
  // Waits up to 10 s for the logout post, which the close sends only after the cycle has finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.lastPost().find("<logout/>") != std::string::npos; }, 10000));
  const auto posts = s.server->posts();
  // Exactly poll, ack and logout in that order: the ack is not lost to the close.
  ASSERT_EQ(posts.size(), 3u);
  EXPECT_NE(posts[0].body.find("op=\"req\""), std::string::npos);
  EXPECT_NE(posts[1].body.find("op=\"ack\""), std::string::npos);
  EXPECT_NE(posts[2].body.find("<logout/>"), std::string::npos);
  EXPECT_EQ(slow.received().size(), 1u);
  EXPECT_FALSE(s.f->isVisible());
}

// Stores n messages with ids 1..n; the xml of each names its id, and every
// seventh mentions "l'ora esatta".
void storeMessages(const TempAppFolder& folder, int n, int firstId = 1) {
  // Ids run from firstId to firstId + n - 1, with seconds i % 60 in two digits. Of 1 to 120, the
  // 17 multiples of 7 mention "l'ora esatta", 7 through 119.
  for (int i = firstId; i < firstId + n; ++i)
    folder.exec(QStringLiteral("INSERT INTO T_messaggi (id, data, msg, xml) VALUES (?, ?, ?, ?)"),
                {i, QStringLiteral("2013-01-01 00:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                 QStringLiteral("Messaggio %1").arg(i),
                 QStringLiteral("<epp><msg>numero %1%2</msg><domain:name>dominio_%1.it</domain:name></epp>")
                     .arg(i)
                     .arg(i % 7 == 0 ? QStringLiteral(" l'ora esatta") : QString())});
}

QStringList ids(const messaggi& w) {
  QStringList out;
  // The id column of every row, in the order shown.
  for (int i = 0; i < w.listInterventi->topLevelItemCount(); ++i) out << w.listInterventi->topLevelItem(i)->text(0);
  return out;
}

// A page holds 52 rows. 0 rows read "1 di 0", 52 rows one page, and 53 rows two pages, only then
// enabling the next button.
TEST(Archive, PagesOf52) {
  struct Case {
    int rows;
    QString label3;
    bool next;
  };
  for (const Case& c :
       {Case{0, QStringLiteral("Pagina n° 1 di 0"), false}, Case{52, QStringLiteral("Pagina n° 1 di 1"), false},
        Case{53, QStringLiteral("Pagina n° 1 di 2"), true}}) {
    Messages s;
    storeMessages(s.folder, c.rows);
    // Opening the archive resets the new-message counter from 4 to 0.
    s.f->nuoviMessaggi = 4;
    QTest::mouseClick(s.f->Command3, Qt::LeftButton);
    waitForArchives();
    EXPECT_EQ(s.f->nuoviMessaggi, 0);
    messaggi* w = s.f->messaggiWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" Nomenta - Messaggi"));
    EXPECT_EQ(w->listInterventi->topLevelItemCount(), std::min(c.rows, 52));
    EXPECT_EQ(w->Label3->text(), c.label3);
    EXPECT_EQ(w->Label2->text(),
              c.rows ? QStringLiteral("Lista ordinata per data decrescente") : QStringLiteral("Nessun risultato"));
    EXPECT_FALSE(w->prevmsg->isEnabled());
    EXPECT_EQ(w->nextmsg->isEnabled(), c.next);
    if (c.rows == 53) {
      // Page 1 is in descending id, so 53 leads and page 2 holds only id 1.
      EXPECT_EQ(ids(*w).first(), QStringLiteral("53")) << "descending registry id";
      w->nextmsg_Click();
      waitForArchives();
      EXPECT_EQ(ids(*w), QStringList{QStringLiteral("1")});
      EXPECT_EQ(w->Label3->text(), QStringLiteral("Pagina n° 2 di 2"));
      EXPECT_TRUE(w->prevmsg->isEnabled());
      EXPECT_FALSE(w->nextmsg->isEnabled());
      w->prevmsg_Click();
      waitForArchives();
      // Going back from page 1 stays on page 1.
      w->prevmsg_Click();  // on page 1: page 1 again
      waitForArchives();
      EXPECT_EQ(w->paginaCorrente, 1);
    }
  }
}

// Pages load on a thread of their own: the window says a search is under way
// until its page comes, and a newer request supersedes the one under way.
TEST(Archive, PagesLoadBesideTheWindowAndTheNewestRequestWins) {
  Messages s;
  storeMessages(s.folder, 120);
  s.f->Command3_Click();
  waitForArchives();
  messaggi* w = s.f->messaggiWindow();
  ASSERT_NE(w, nullptr);
  // The first search is started and, before its page comes, superseded by a second.
  w->dominio->setText(QStringLiteral("numero 7"));
  w->Command4_Click();
  // While loading, both labels end in an ellipsis and the next button is off.
  EXPECT_EQ(w->Label2->text(), QStringLiteral("Ricerca in corso\u2026"));
  EXPECT_EQ(w->Label3->text(), QStringLiteral("Pagina n° 1 di \u2026"));
  EXPECT_FALSE(w->nextmsg->isEnabled());
  EXPECT_TRUE(w->loading());
  // Before the first search's page comes, another.
  w->dominio->setText(QStringLiteral("numero 11"));
  w->Command4_Click();
  waitForArchives();
  EXPECT_FALSE(w->loading());
  // Only the second term's rows are shown. "numero 11" matches 11 and 110 to 119, eleven rows on
  // one page.
  EXPECT_EQ(ids(*w),
            (QStringList{QStringLiteral("119"), QStringLiteral("118"), QStringLiteral("117"), QStringLiteral("116"),
                         QStringLiteral("115"), QStringLiteral("114"), QStringLiteral("113"), QStringLiteral("112"),
                         QStringLiteral("111"), QStringLiteral("110"), QStringLiteral("11")}));
  EXPECT_EQ(w->Label3->text(), QStringLiteral("Pagina n° 1 di 1"));
  EXPECT_EQ(w->Label2->text(), QStringLiteral("Lista ordinata per data decrescente"));
}

// Searches through the index must give exactly what LIKE gives: ASCII case ignored, % and _ as
// wildcards. The archive starts on page 2 so each search is seen to go back to page 1.
TEST(Archive, SearchHasLikesMeaningThroughTheIndex) {
  Messages s;
  storeMessages(s.folder, 120);
  s.f->Command3_Click();
  waitForArchives();
  messaggi* w = s.f->messaggiWindow();
  ASSERT_NE(w, nullptr);
  w->nextmsg_Click();
  waitForArchives();
  ASSERT_EQ(w->paginaCorrente, 2);
  // Each term gives exactly the rows LIKE gives, the search restarting at page 1.
  for (const QString& term :
       {QStringLiteral("l'ora"), QStringLiteral("L'ORA ESATTA"), QStringLiteral("%"), QStringLiteral("dominio_1_.it"),
        QStringLiteral("o_1"), QStringLiteral("99"), QStringLiteral("nessuna traccia")}) {
    w->dominio->setText(term);
    QTest::keyClick(w->dominio, Qt::Key_Return);
    waitForArchives();
    EXPECT_EQ(w->paginaCorrente, 1) << term.toStdString();
    QStringList expected;
    // A separate connection reads the same file with plain LIKE and one page's LIMIT of 52, giving
    // the expected ids.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("verifica"));
    db.setDatabaseName(s.folder.dbFile());
    db.open();
    {
      QSqlQuery q(db);
      q.prepare(QStringLiteral("SELECT id FROM T_messaggi WHERE xml LIKE ? ORDER BY id DESC LIMIT 52"));
      q.addBindValue(QStringLiteral("%") + term + QStringLiteral("%"));
      q.exec();
      while (q.next()) expected << q.value(0).toString();
    }
    db.close();
    // The handle is dropped before removeDatabase, so no query still holds the connection when it
    // is removed.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("verifica"));
    EXPECT_EQ(ids(*w), expected) << term.toStdString();
    EXPECT_EQ(w->Label2->text(), expected.isEmpty() ? QStringLiteral("Nessun risultato")
                                                    : QStringLiteral("Lista ordinata per data decrescente"));
  }
  w->dominio->setText(QStringLiteral("l'ora"));
  w->Command4_Click();
  waitForArchives();
  // 17 rows: the multiples of 7 among 120 messages.
  EXPECT_EQ(w->listInterventi->topLevelItemCount(), 17) << "the 17 messages mentioning it";
  // A NUL in the term is a character like any other: no error, and only a
  // message holding that very text is found.
  const QString withNul = QStringLiteral("numero 7") + QChar(0) + QStringLiteral("x");
  s.folder.exec(QStringLiteral("INSERT INTO T_messaggi (id, data, msg, xml) VALUES (?, ?, ?, ?)"),
                {500, QStringLiteral("d"), QStringLiteral("con NUL"),
                 QStringLiteral("<epp>") + withNul + QStringLiteral("</epp>")});
  const QString withNulUpper = withNul.toUpper();
  for (const QString& term : {withNul, withNulUpper, QStringLiteral("dominio") + QChar(0)}) {
    w->dominio->setText(term);
    w->Command4_Click();
    waitForArchives();
    const QStringList expected =
        term == withNul || term == withNulUpper ? QStringList{QStringLiteral("500")} : QStringList{};
    EXPECT_EQ(ids(*w), expected);
  }
}

TEST(Archive, SortDeleteAndDetail) {
  Messages s;
  storeMessages(s.folder, 60);
  s.f->Command3_Click();
  waitForArchives();
  messaggi* w = s.f->messaggiWindow();
  ASSERT_NE(w, nullptr);
  // Sorting twice by a header: one way, then the other.
  w->listInterventi->header()->sectionClicked(2);
  EXPECT_EQ(w->Label2->text(), QStringLiteral("Lista ordinata per messaggio decrescente"));
  // Page 1 holds ids 60 to 9. Text order puts "Messaggio 9" first going down and "Messaggio 10"
  // first going up; id 1, on page 2, never comes first.
  EXPECT_EQ(w->listInterventi->topLevelItem(0)->text(2), QStringLiteral("Messaggio 9"));
  w->listInterventi_ColumnClick(2);
  EXPECT_EQ(w->Label2->text(), QStringLiteral("Lista ordinata per messaggio crescente"));
  EXPECT_EQ(w->listInterventi->topLevelItem(0)->text(2), QStringLiteral("Messaggio 10"));

  // Nothing selected: the operator is told.
  w->listInterventi->setCurrentItem(nullptr);
  // With no current item, both detail and delete answer with the same information box.
  w->Command1_Click();
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Selezionare un elemento dalla lista."), Dialogs::Icon::Information));
  w->elimina_Click();
  waitForArchives();
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Selezionare un elemento dalla lista."), Dialogs::Icon::Information));

  // Delete on page 2 keeps the page; emptying it shows the last page there is.
  w->nextmsg_Click();
  waitForArchives();
  // Page 2 holds 60 - 52 = 8 rows.
  ASSERT_EQ(ids(*w).size(), 8);
  w->listInterventi->setCurrentItem(w->listInterventi->topLevelItem(0));
  s.dialogs.answerYesNo(Dialogs::Answer::No);
  // Answering No keeps all 60 rows; the box is the confirmation.
  w->elimina_Click();
  waitForArchives();
  EXPECT_EQ(s.dialogs.next().title, QStringLiteral("Conferma cancellazione?"));
  EXPECT_EQ(s.rows(), 60);
  // Deleting the 8 rows of page 2 one by one empties it, and the window moves to page 1, the last
  // page left.
  for (int left = 8; left > 0; --left) {
    w->listInterventi->setCurrentItem(w->listInterventi->topLevelItem(0));
    s.dialogs.answerYesNo(Dialogs::Answer::Yes);
    w->elimina_Click();
    waitForArchives();
    EXPECT_EQ(s.dialogs.next().text, QStringLiteral("Sicuro di voler cancellare il messaggio?"));
  }
  EXPECT_EQ(s.rows(), 52);
  EXPECT_EQ(w->paginaCorrente, 1);
  EXPECT_EQ(w->Label3->text(), QStringLiteral("Pagina n° 1 di 1"));

  // The detail, by double click and by button; the chosen view stays.
  w->listInterventi->setCurrentItem(w->listInterventi->topLevelItem(0));
  // A double click opens the detail of id 60, whose seconds 60 % 60 give 00.
  emit w->listInterventi->itemDoubleClicked(w->listInterventi->topLevelItem(0), 0);
  dettmessaggi* d = s.f->dettmessaggiWindow();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), QStringLiteral(" Nomenta - Dettaglio messaggio"));
  EXPECT_EQ(d->Label1->text(), QStringLiteral("id: 60"));
  EXPECT_EQ(d->Label2->text(), QStringLiteral("data: 2013-01-01 00:00:00"));
  EXPECT_EQ(d->Text1->text(), QStringLiteral("Messaggio 60"));
  EXPECT_TRUE(d->bodyHtml().contains(QStringLiteral("numero 60")));
  // The HTML view is shown first; xmlview_Click switches to the raw text.
  EXPECT_FALSE(d->textView->isEnabled());
  EXPECT_TRUE(d->WebBrowser1->isVisibleTo(d));
  d->xmlview_Click();
  EXPECT_TRUE(d->Text2->isVisibleTo(d));
  w->listInterventi->setCurrentItem(w->listInterventi->topLevelItem(1));
  w->Command1_Click();
  // The button reuses the same detail window for id 59 and keeps the raw view chosen.
  EXPECT_EQ(s.f->dettmessaggiWindow(), d);
  EXPECT_EQ(d->Label1->text(), QStringLiteral("id: 59"));
  EXPECT_TRUE(d->Text2->isVisibleTo(d)) << "the raw view stays chosen";
  EXPECT_TRUE(d->Text2->toPlainText().contains(QStringLiteral("numero 59")));
}

// A message id or date holding markup is text wherever it is shown: a
// picture named in it is never loaded (from /dev/zero it would never end).
TEST(Archive, MarkupInAnIdOrDateIsShownAsText) {
  Messages s;
  // The entities decode to an img tag in both id and date. The date keeps that markup with only
  // the +01:00 offset dropped, as the label check shows.
  s.server->queueAnswer(pollAnswer("&lt;img src=&quot;/dev/zero&quot;&gt;", "&lt;b&gt;avviso&lt;/b&gt;",
                                   "&lt;img src=&quot;/dev/zero&quot;&gt;+01:00"));
  s.server->queueAnswer(ackAnswer(0));
  s.f->pollReq_Click();
  ASSERT_EQ(s.rows(), 1);
  s.f->show();
  s.f->Command3_Click();
  waitForArchives();
  messaggi* w = s.f->messaggiWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->listInterventi->topLevelItemCount(), 1);
  w->listInterventi->setCurrentItem(w->listInterventi->topLevelItem(0));
  w->Command1_Click();
  dettmessaggi* d = s.f->dettmessaggiWindow();
  ASSERT_NE(d, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
  QApplication::processEvents();
  const QString img = QStringLiteral("<img src=\"/dev/zero\">");
  EXPECT_EQ(d->Label1->text(), QStringLiteral("id: ") + img);
  EXPECT_EQ(d->Label2->text(), QStringLiteral("data: ") + img);
  // Every label in both windows uses plain text format, so markup in stored fields is never
  // rendered.
  for (QLabel* l : d->findChildren<QLabel*>())
    EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
  for (QLabel* l : w->findChildren<QLabel*>())
    EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
  // Laid out as text: as wide as the characters, not as a picture.
  EXPECT_LT(d->Label1->sizeHint().height(), 40);
  EXPECT_EQ(d->Text1->text(), QStringLiteral("<b>avviso</b>"));
}

TEST(Archive, RawTextOneLinePerLine) {
  Messages s;
  // LF and CRLF endings are mixed in one message.
  s.folder.exec(QStringLiteral("INSERT INTO T_messaggi (id, data, msg, xml) VALUES (1, 'd', 'm', ?)"),
                {QStringLiteral("<epp>\n<a>1</a>\r\n<b>2</b>\n</epp>")});
  s.f->Command3_Click();
  waitForArchives();
  // loadmess takes "key_" followed by the row's KeyMessaggio.
  s.f->loadmess(QStringLiteral("key_") +
                s.folder.value(QStringLiteral("SELECT KeyMessaggio FROM T_messaggi")).toString());
  dettmessaggi* d = s.f->dettmessaggiWindow();
  ASSERT_NE(d, nullptr);
  // Four lines give four blocks: the CRLF counts once, not as an extra empty line.
  EXPECT_EQ(d->Text2->blockCount(), 4);
}

// Imports from another archive file: attached read-only, its path a value.
TEST(Archive, ImportFromAnotherFile) {
  Messages s;
  QTemporaryDir dir;
  // The file name contains an apostrophe; the import must still find it.
  const QString other = dir.filePath(QStringLiteral("l'archivio vecchio.db"));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("altro"));
    db.setDatabaseName(other);
    db.open();
    QSqlQuery q(db);
    q.exec(
        QStringLiteral("CREATE TABLE T_Messaggi (KeyMessaggio INTEGER PRIMARY KEY, id INTEGER, data TEXT, msg TEXT, "
                       "xml TEXT, rif TEXT)"));
    for (int i = 1; i <= 3; ++i)
      q.exec(QStringLiteral("INSERT INTO T_Messaggi (id, data, msg, xml, rif) VALUES (%1, 'd', 'vecchio %1', "
                            "'<epp>importato %1</epp>', 'r%1')")
                 .arg(i));
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("altro"));
  }
  const QString empty = dir.filePath(QStringLiteral("vuoto.db"));
  s.folder.exec(QStringLiteral("SELECT 1"));
  QFile::copy(s.folder.dbFile(), empty);  // the program's own schema, no messages
  // A T_Messaggi that is an endless recursive view, not a table.
  const QString endless = dir.filePath(QStringLiteral("infinito.db"));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("infinito"));
    db.setDatabaseName(endless);
    db.open();
    // A recursive view with no end: the import must stop with a failure rather than copy for ever.
    QSqlQuery(db).exec(
        QStringLiteral("CREATE VIEW T_Messaggi AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                       "SELECT n AS data, n AS id, 'x' AS msg, NULL AS rif, 'x' AS xml FROM r"));
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("infinito"));
  }
  const QString text = dir.filePath(QStringLiteral("note.txt"));
  {
    QFile f(text);
    f.open(QIODevice::WriteOnly);
    f.write("non sono un database\n");
  }
  s.f->btnsettings_Click();
  settings* w = s.f->settingsWindow();
  ASSERT_NE(w, nullptr);
  // Import stays off until the path box is first edited, and clearing it does not turn it off.
  EXPECT_FALSE(w->importa->isEnabled());
  QTest::keyClicks(w->fileMessaggi, QStringLiteral("x"));
  EXPECT_TRUE(w->importa->isEnabled());
  w->fileMessaggi->clear();
  EXPECT_TRUE(w->importa->isEnabled()) << "emptying the box leaves it enabled";

  struct Step {
    QString path;
    QString box;
    int rows;
  };
  // Importing the same file twice gives 3 then 6 rows: imports add duplicates rather than merge
  // them. An empty archive adds none. A text file, the endless view, the program's own file and a
  // missing file add nothing and each get their own box.
  for (const Step& st :
       {Step{other, QStringLiteral("I messaggi sono stati importati correttamente."), 3},
        Step{other, QStringLiteral("I messaggi sono stati importati correttamente."), 6},
        Step{empty, QStringLiteral("I messaggi sono stati importati correttamente."), 6},
        Step{text, QStringLiteral("Importazione non riuscita."), 6},
        Step{endless, QStringLiteral("Importazione non riuscita."), 6},
        Step{s.folder.dbFile(), QStringLiteral("Importazione non riuscita."), 6},
        Step{dir.filePath(QStringLiteral("manca.db")), QStringLiteral("Impossibile trovare il file."), 6}}) {
    w->fileMessaggi->setText(st.path);
    QTest::mouseClick(w->importa, Qt::LeftButton);
    waitForArchives();
    EXPECT_EQ(s.dialogs.next().text, st.box) << st.path.toStdString();
    EXPECT_EQ(s.rows(), st.rows) << st.path.toStdString();
  }
  EXPECT_EQ(s.folder.value(QStringLiteral("SELECT rif FROM T_messaggi WHERE id = 2 LIMIT 1")).toString(),
            QStringLiteral("r2"));
  // The imported rows are found by the search.
  s.f->Command3_Click();
  waitForArchives();
  s.f->messaggiWindow()->dominio->setText(QStringLiteral("importato 2"));
  s.f->messaggiWindow()->Command4_Click();
  waitForArchives();
  // Two rows: id 2 from each of the two imports.
  EXPECT_EQ(s.f->messaggiWindow()->listInterventi->topLevelItemCount(), 2);
}

// A long import runs beside the window with a box that counts the messages;
// "Annulla" or Escape stops it and rolls back every message copied so far.
TEST(Archive, ALongImportShowsItsProgressAndAnnullaRollsItBack) {
  Messages s;
  QTemporaryDir dir;
  // Files of n messages.
  auto archiveOf = [&dir](int n) {
    const QString file = dir.filePath(QStringLiteral("%1.db").arg(n));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grande"));
    {
      db.setDatabaseName(file);
      db.open();
      QSqlQuery q(db);
      q.exec(
          QStringLiteral("CREATE TABLE T_Messaggi (KeyMessaggio INTEGER PRIMARY KEY, id INTEGER, data TEXT, "
                         "msg TEXT, xml TEXT, rif TEXT)"));
      q.prepare(
          QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                         "INSERT INTO T_Messaggi (id, data, msg, xml) "
                         "SELECT i, 'd', 'm', '<epp>messaggio importato numero ' || i || '</epp>' FROM n"));
      q.addBindValue(n);
      q.exec();
    }
    db.close();
    db = QSqlDatabase();
    // The connection name "grande" is removed each time so the next call can add it again.
    QSqlDatabase::removeDatabase(QStringLiteral("grande"));
    return file;
  };
  // Long enough that it is still running when the operator stops it.
  const QString other = archiveOf(300000);
  // Two messages are already stored, so a rolled-back import must leave exactly 2.
  storeMessages(s.folder, 2);
  s.f->btnsettings_Click();
  settings* w = s.f->settingsWindow();
  ASSERT_NE(w, nullptr);
  const QRegularExpression counting(QStringLiteral("^Importazione: (\\d+) di 300000 messaggi$"));
  // The same import is stopped once by the Annulla button and once by Escape.
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Esc" : "Annulla");
    w->fileMessaggi->setText(other);
    QTest::mouseClick(w->importa, Qt::LeftButton);
    ASSERT_NE(w->importProgress, nullptr);
    EXPECT_TRUE(w->importProgress->isVisible());
    EXPECT_FALSE(w->importa->isEnabled());
    QElapsedTimer t;
    t.start();
    // Waits up to 20 s, five milliseconds of events at a time, until the box shows a count.
    while (w->importProgress && !counting.match(w->importProgress->labelText()).hasMatch() && t.elapsed() < 20000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_NE(w->importProgress, nullptr) << "the import ended before it could be stopped";
    if (escape) {
      QTest::keyClick(w->importProgress, Qt::Key_Escape);
    } else {
      auto* annulla = w->importProgress->findChild<QPushButton*>();
      ASSERT_NE(annulla, nullptr);
      EXPECT_EQ(annulla->text(), QStringLiteral("Annulla"));
      QTest::mouseClick(annulla, Qt::LeftButton);
    }
    waitForArchives();
    // A stop rolls back every copied message, clears importProgress and turns the button back on.
    EXPECT_EQ(s.dialogs.next().text, QStringLiteral("Importazione annullata: nessun messaggio è stato importato."));
    EXPECT_EQ(w->importProgress, nullptr);
    EXPECT_EQ(s.rows(), 2);
    EXPECT_TRUE(w->importa->isEnabled());
  }
  // Let alone, it imports every message, the box counting up to the last.
  w->fileMessaggi->setText(archiveOf(3000));
  QTest::mouseClick(w->importa, Qt::LeftButton);
  QString last;
  // Any cancel during this run fails the test, so the run goes to its end.
  QObject::connect(w->importProgress, &QProgressDialog::canceled, [] { ADD_FAILURE() << "stopped"; });
  // ArchiveImport::pending() stays above 0 until the import ends; the box's last label is kept
  // along the way.
  while (ArchiveImport::pending() > 0) {
    if (w->importProgress) last = w->importProgress->labelText();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  EXPECT_EQ(s.dialogs.next().text, QStringLiteral("I messaggi sono stati importati correttamente."));
  EXPECT_EQ(last, QStringLiteral("Importazione: 3000 di 3000 messaggi"));
  // 3002 = the 2 stored plus the 3000 imported.
  EXPECT_EQ(s.rows(), 3002);
}

// An older database gets its index beside the window, once shown: the archive
// window says so while it is built, its searches give the same rows meanwhile,
// and the line goes once the index is there.
TEST(Archive, AnOlderDatabaseGetsItsIndexBesideTheWindow) {
  ClientRig rig;
  // The database starts without its search index, so start builds it.
  rig.folder.withoutSearchIndex();
  storeMessages(rig.folder, 30);
  Form1& f = rig.start();
  // The window opens before the build begins: its line follows the build.
  f.Command3_Click();
  messaggi* w = f.messaggiWindow();
  QStringList lines;
  // Each change of the index line records the label or "(nascosta)" when hidden, giving the whole
  // sequence.
  QObject::connect(&f, &Form1::searchIndexLineChanged, w, [&lines, w] {
    lines << (w->LabelIndice->isVisibleTo(w) ? w->LabelIndice->text() : QStringLiteral("(nascosta)"));
  });
  w->dominio->setText(QStringLiteral("l'ora"));
  w->Command4_Click();
  waitForArchives();
  // Four rows during the build: 7, 14, 21 and 28 among 30 messages.
  EXPECT_EQ(w->listInterventi->topLevelItemCount(), 4);
  // The build runs on a thread of its own: its end is waited for by the
  // clock, however slow the machine (a sanitizer, a busy CI).
  QElapsedTimer building;
  building.start();
  while ((f.searchIndexBuilding() || lines.isEmpty()) && building.elapsed() < 60000) QTest::qWait(10);
  EXPECT_FALSE(f.searchIndexBuilding());
  const QString slower = QStringLiteral(" Fino al termine le ricerche sono più lente.");
  EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(),
            QStringList({QStringLiteral("Costruzione dell'indice di ricerca in corso.") + slower,
                         QStringLiteral("Costruzione dell'indice di ricerca: 0 di 30 messaggi.") + slower,
                         QStringLiteral("Costruzione dell'indice di ricerca: 30 di 30 messaggi.") + slower,
                         QStringLiteral("(nascosta)")})
                .join(QLatin1Char('\n'))
                .toStdString());
  EXPECT_FALSE(w->LabelIndice->isVisibleTo(w));
  // Two of the three names exist once the build is done.
  EXPECT_EQ(rig.folder
                .value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('T_messaggi_fts', "
                                      "'T_messaggi_fold', 'T_messaggi_fts_build')"))
                .toInt(),
            2);
  // The index itself answers LIKE with the same four rows.
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT COUNT(*) FROM T_messaggi_fts WHERE xml LIKE '%l''ora%'")).toInt(),
            4);
  w->Command4_Click();
  waitForArchives();
  // After the build the search still gives four rows.
  EXPECT_EQ(w->listInterventi->topLevelItemCount(), 4);
}

}  // namespace

// The report of a DNS check as a table: a row for each name server's result
// and for each detail given to a test itself; a test skipped, or without
// results, has a row of its own; the registry's words are text.
TEST(DnsReport, EveryTestAndResultIsARow) {
  const QString xml = QStringLiteral(
      "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><response><result code=\"1301\"><msg>m</msg></result>"
      "<msgQ count=\"1\" id=\"9\"><qDate>2026-12-13T10:00:00+01:00</qDate><msg>DNS check ended unsuccessfully</msg>"
      "</msgQ><extension><e:dnsErrorMsgData xmlns:e=\"http://www.nic.it/ITNIC-EPP/extdom-2.0\">"
      "<e:domain>esempio.it</e:domain><e:status>FAILED</e:status><e:validationId>1</e:validationId>"
      "<e:validationDate>2026-12-13T10:00:00+01:00</e:validationDate><e:nameservers/><e:tests>"
      "<e:test name=\"NameserverReachabilityTest\" status=\"FAILED\">"
      "<e:nameserver name=\"ns1.esempio.it\" status=\"FAILED\"><e:detail>no answer</e:detail>"
      "<e:detail>&lt;b&gt;timeout&lt;/b&gt;</e:detail></e:nameserver>"
      "<e:nameserver name=\"ns2.esempio.net\" status=\"SUCCEEDED\"/></e:test>"
      "<e:test name=\"MXRecordIsPresentTest\" status=\"WARNING\"><e:detail status=\"WARNING\">no MX</e:detail>"
      "</e:test><e:test name=\"IPCompareTest\" skipped=\"true\"/></e:tests><e:queries/></e:dnsErrorMsgData>"
      "<s:secDnsErrorMsgData xmlns:s=\"http://www.nic.it/ITNIC-EPP/extsecDNS-1.0\" "
      "xmlns:d=\"urn:ietf:params:xml:ns:secDNS-1.1\"><s:dsOrKeys><d:dsData><d:keyTag>12345</d:keyTag></d:dsData>"
      "</s:dsOrKeys><s:tests><s:test name=\"DSDigestMatchTest\" status=\"FAILED\"><s:detail name=\"keyTag 12345\" "
      "status=\"FAILED\">no match</s:detail></s:test></s:tests><s:queries/></s:secDnsErrorMsgData>"
      "</extension><trID><svTRID>S</svTRID></trID></response></epp>");
  // One report comes from the DNS extension and one from the DNSSEC extension.
  const QList<dnsreport::Report> reports = dnsreport::read(xml);
  ASSERT_EQ(reports.size(), 2);
  EXPECT_EQ(reports[0].title, QStringLiteral("Controllo DNS di esempio.it: non superato"));
  using Row = std::array<QString, 4>;
  std::vector<Row> rows;
  // Columns: name server, test, result, detail.
  for (const dnsreport::Row& r : reports[0].rows) rows.push_back({r.nameserver, r.test, r.result, r.detail});
  // A server's details are joined by "; ". A test-level detail and a skipped test get rows with no
  // name server, the skipped one reading "non eseguito".
  const std::vector<Row> expected = {
      {"ns1.esempio.it", "NameserverReachabilityTest", "non superato", "no answer; <b>timeout</b>"},
      {"ns2.esempio.net", "NameserverReachabilityTest", "superato", ""},
      {"", "MXRecordIsPresentTest", "avviso", "no MX"},
      {"", "IPCompareTest", "non eseguito", ""},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(reports[1].title, QStringLiteral("Controllo DNSSEC dei record DS (key tag 12345): non superato"));
  ASSERT_EQ(reports[1].rows.size(), 1);
  // In the DNSSEC report the name attribute of the detail fills the name server column.
  EXPECT_EQ(reports[1].rows[0].nameserver, QStringLiteral("keyTag 12345"));
  const QString html = dnsreport::html(reports);
  // The HTML escapes the registry's text, so "<b>" never appears as a tag.
  EXPECT_TRUE(html.contains(QStringLiteral("<td>no answer; &lt;b&gt;timeout&lt;/b&gt;</td>")));
  EXPECT_FALSE(html.contains(QStringLiteral("<b>timeout")));
  const QString text = dnsreport::text(reports);
  // The spacing fits each column padded to its longest cell plus two spaces: ns1.esempio.it has 14
  // characters, ns2.esempio.net 15, hence three spaces after it.
  EXPECT_TRUE(text.contains(QStringLiteral("ns1.esempio.it   NameserverReachabilityTest  non superato  no answer")))
      << text.toStdString();
  // A message without a check, and text that is no XML, have none.
  EXPECT_TRUE(
      dnsreport::read(QString::fromStdString(pollAnswer("1", "Domain deleted", "2013-01-01T00:00:00", 1))).isEmpty());
  // Text that does not parse gives no report rather than an error.
  EXPECT_TRUE(dnsreport::read(QStringLiteral("<epp><dnsErrorMsgData>")).isEmpty());
}

namespace {

// The desktop as a test sees it: every notification, and its click.
struct RecordingNotifier : Notifier {
  struct Note {
    QString title, text;
    std::function<void()> clicked;
  };
  std::vector<Note> notes;
  bool tray = true;
  // With no tray it returns false and records nothing; otherwise it keeps title, text and the
  // click callback for the test to call.
  bool notify(const QString& title, const QString& text, std::function<void()> clicked) override {
    if (!tray) return false;
    notes.push_back({title, text, std::move(clicked)});
    return true;
  }
};

}  // namespace

// An unattended poll that stores messages while the main window is not the
// active one tells the desktop how many; a click opens the archive. The
// operator's own poll, an empty queue and a desktop without a tray tell
// nothing.
TEST(Notifications, AnUnattendedPollTellsTheDesktop) {
  ClientRig rig;
  RecordingNotifier desktop;
  // The notifier goes into the context before startActive, so the main window uses it.
  rig.ctx.notifier = &desktop;
  Form1& f = rig.startActive();
  ASSERT_FALSE(f.isActiveWindow()) << "offscreen, no window is active";
  // queue(n, first) scripts n messages, ids first onward, with counts n, n-1 … 1 and acks leaving
  // n-1 … 0.
  auto queue = [&](int n, int first) {
    for (int i = 0; i < n; ++i) {
      rig.server->queueAnswer(
          pollAnswer(std::to_string(first + i), "Messaggio", "2026-12-13T10:00:00.000+01:00", n - i));
      rig.server->queueAnswer(ackAnswer(n - i - 1));
    }
  };
  queue(3, 100);
  f.Timer1_Timer();
  ASSERT_EQ(desktop.notes.size(), 1u);
  EXPECT_EQ(desktop.notes[0].title, QStringLiteral("Nomenta"));
  EXPECT_EQ(desktop.notes[0].text, QStringLiteral("3 nuovi messaggi del registro"));
  EXPECT_EQ(f.messaggiWindow(), nullptr);
  // Calling the stored callback stands for the click: it opens the archive with the three new
  // rows.
  desktop.notes[0].clicked();
  waitForArchives();
  ASSERT_NE(f.messaggiWindow(), nullptr);
  EXPECT_EQ(f.messaggiWindow()->listInterventi->topLevelItemCount(), 3);
  f.messaggiWindow()->close();

  queue(1, 200);
  f.Timer1_Timer();
  ASSERT_EQ(desktop.notes.size(), 2u);
  // One message gives the singular text.
  EXPECT_EQ(desktop.notes[1].text, QStringLiteral("1 nuovo messaggio del registro"));
  // Nothing to tell: an empty queue, the operator's own poll.
  rig.server->queueAnswer(
      "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><response><result code=\"1300\"><msg>none</msg></result>"
      "</response></epp>");
  // An empty queue notifies nothing, nor does the operator's own poll that follows.
  f.Timer1_Timer();
  queue(2, 300);
  f.pollReq_Click();
  EXPECT_EQ(desktop.notes.size(), 2u);
  // A desktop without a tray: the poll goes on as ever.
  desktop.tray = false;
  queue(1, 400);
  f.Timer1_Timer();
  EXPECT_EQ(desktop.notes.size(), 2u);
  // 7 = 3 + 1 + 2 + 1: every poll stored its messages, notified or not.
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT COUNT(*) FROM T_messaggi")).toInt(), 7);
}
