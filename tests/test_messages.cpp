// Registry messages: the poll cycle against the loopback test server, storing
// into the real SQLite file, acknowledging only what is stored.
#include "core/Form1.h"
#include "messages/Mailer.h"
#include "tests/support/ClientRig.h"
#include "tests/support/SmtpServer.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\">\n<response>\n";

// A poll answer carrying one message.
std::string pollAnswer(const std::string& id, const std::string& msg, const std::string& qDate, int count = 1) {
  return std::string(kHead) +
         "<result code=\"1301\"><msg>Command completed successfully; ack to dequeue</msg></result>\n"
         "<msgQ count=\"" +
         std::to_string(count) + "\" id=\"" + id + "\">\n<qDate>" + qDate + "</qDate>\n<msg>" + msg +
         "</msg>\n</msgQ>\n<trID><svTRID>S</svTRID></trID>\n</response>\n</epp>\n";
}

// The answer to an acknowledgement; with remaining > 0 it says more are queued.
std::string ackAnswer(int remaining) {
  std::string q = remaining > 0 ? "<msgQ count=\"" + std::to_string(remaining) + "\" id=\"99\"/>" : "";
  return std::string(kHead) + "<result code=\"1000\"><msg>ok</msg></result>" + q +
         "<trID><svTRID>S</svTRID></trID>\n</response>\n</epp>\n";
}

const std::string kEmpty = std::string(kHead) +
                           "<result code=\"1300\"><msg>Command completed successfully; no messages</msg></result>"
                           "<trID><svTRID>S</svTRID></trID></response></epp>";

struct Messages : ClientRig {
  Form1* f = nullptr;
  Messages() { f = &startActive(); }
  int rows() const { return folder.value(QStringLiteral("SELECT COUNT(*) FROM T_messaggi")).toInt(); }
  std::vector<std::string> acks() const {
    std::vector<std::string> out;
    for (const auto& p : server->posts())
      if (p.body.find("op=\"ack\"") != std::string::npos) out.push_back(p.body);
    return out;
  }
};

TEST(PollCycle, AnEmptyQueueStoresNothing) {
  Messages s;
  s.f->Text1->setPlainText(QStringLiteral("comando dell'operatore"));
  s.server->queueAnswer(kEmpty);
  QTest::mouseClick(s.f->pollReq, Qt::LeftButton);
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
  for (int i = 0; i < 3; ++i)
    EXPECT_NE(acks[i].find("msgID=\"1" + std::to_string(i + 1) + "\""), std::string::npos) << acks[i];
  EXPECT_EQ(s.f->Command3->text(), QStringLiteral("3 messaggi"));
  EXPECT_TRUE(s.f->Command3->font().bold());
  EXPECT_EQ(s.folder.value(QStringLiteral("SELECT msg FROM T_messaggi WHERE id = 11")).toString(),
            QStringLiteral("Primo & uno"));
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
    EXPECT_EQ(Form1::messageDate(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(PollCycle, ADuplicateIdOverwritesItsRowAndCounts) {
  Messages s;
  s.folder.exec(QStringLiteral("INSERT INTO T_messaggi (id, msg, data, xml) VALUES (5, 'vecchio', 'd', 'x')"));
  const int key = s.folder.value(QStringLiteral("SELECT KeyMessaggio FROM T_messaggi WHERE id = 5")).toInt();
  s.f->nuoviMessaggi = 32767;  // the counter does not wrap
  s.server->queueAnswer(pollAnswer("5", "nuovo", "2013-01-01T00:00:00.000+01:00"));
  s.server->queueAnswer(ackAnswer(0));
  s.f->pollReq_Click();
  EXPECT_EQ(s.rows(), 1);
  EXPECT_EQ(s.folder.value(QStringLiteral("SELECT KeyMessaggio FROM T_messaggi WHERE id = 5")).toInt(), key);
  EXPECT_EQ(s.folder.value(QStringLiteral("SELECT msg FROM T_messaggi WHERE id = 5")).toString(),
            QStringLiteral("nuovo"));
  EXPECT_EQ(s.f->nuoviMessaggi, 32767);
  EXPECT_EQ(s.acks().size(), 1u);
  s.f->nuoviMessaggi = 0;
  s.server->queueAnswer(pollAnswer("5", "ancora", "2013-01-01T00:00:00.000+01:00"));
  s.server->queueAnswer(ackAnswer(0));
  s.f->pollReq_Click();
  EXPECT_EQ(s.f->Command3->text(), QStringLiteral("1 messaggio")) << "an overwritten message counts again";
}

TEST(PollCycle, VerifyModePollsNothing) {
  Messages s;
  s.f->verificaxml->setChecked(true);
  s.f->pollReq_Click();
  s.f->Timer1_Timer();
  EXPECT_TRUE(s.server->requests().empty());
}

// What fails is never acknowledged; only the operator's own poll says so.
TEST(PollCycle, FailuresAreNotAcknowledged) {
  {  // Not XML although it names msgQ.
    Messages s;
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
    answer.replace(answer.find("<qDate>X</qDate>"), 16, "");
    s.server->queueAnswer(answer);
    s.f->pollReq_Click();
    EXPECT_TRUE(s.dialogs.next().text.startsWith(QStringLiteral("Messaggio del registro incompleto")));
    EXPECT_EQ(s.rows(), 0);
    EXPECT_TRUE(s.acks().empty());
  }
  {  // Forwarding that fails: the warning, the row kept, no ack.
    Messages s;
    s.f->inoltra->setChecked(true);
    s.f->not_smtp->setText(QStringLiteral("127.0.0.1"));
    s.f->not_porta->setText(QStringLiteral("1"));
    s.f->not_mittente->setText(QStringLiteral("noc@registrar.it"));
    s.f->not_destinatario->setText(QStringLiteral("ops@registrar.it"));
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
    s.f->eppurl->setText(QStringLiteral("127.0.0.1:1/epp"));
    s.f->Timer1_Timer();
    EXPECT_TRUE(s.dialogs.boxes().empty()) << "an unattended poll stays silent";
    s.f->pollReq_Click();
    EXPECT_TRUE(s.dialogs.next().text.startsWith(QStringLiteral("Server non raggiungibile")));
  }
  {  // A storage failure: nothing acknowledged.
    Messages s;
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

TEST(PollCycle, TheTimerRunsTheCycle) {
  Messages s;
  s.f->start_timer();
  EXPECT_EQ(s.f->Timer1->interval(), 60000);
  s.server->queueAnswer(pollAnswer("21", "dal timer", "2013-01-01T00:00:00.000+01:00"));
  s.server->queueAnswer(ackAnswer(0));
  s.f->Timer1->start(10);  // a tick now rather than in a minute
  EXPECT_TRUE(QTest::qWaitFor([&] { return s.rows() == 1 && s.acks().size() == 1; }, 5000));
  s.f->ferma_timer();
  QApplication::processEvents();
  EXPECT_EQ(s.rows(), 1);
  EXPECT_EQ(s.acks().size(), 1u);
  s.f->ferma_timer();
}

// Mail against a real SMTP server: plain, STARTTLS and implicit TLS, with and
// without login; the server's certificate verified against the program's CA.
TEST(Mail, EveryKindOfServerAndLogin) {
  TempAppFolder folder;
  const TlsFiles tls = makeTls(folder.certsDir().toStdString());
  struct Case {
    const char* mode;
    int port;  // 0: any; implicit TLS goes with port 465
    bool ssl, auth;
  };
  for (const Case c : {Case{"plain", 0, false, false}, Case{"plain", 0, false, true}, Case{"starttls", 0, true, false},
                       Case{"starttls", 0, true, true}, Case{"smtps", 465, true, true}}) {
    SmtpServer server(QString::fromLatin1(c.mode), tls, c.port);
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
    const QString error = mailer.send(s, QStringLiteral("Nomenta - Domain deleted\r\nBcc: x@y.it"),
                                      QStringLiteral("<html>corpo</html>"), raw);
    ASSERT_TRUE(error.isEmpty()) << c.mode << " " << error.toStdString();
    const auto got = server.received();
    ASSERT_EQ(got.size(), 1u) << c.mode;
    EXPECT_EQ(got[0].meta.value(QStringLiteral("login")).toBool(), c.auth) << c.mode;
    if (!c.auth) {
      EXPECT_EQ(got[0].meta.value(QStringLiteral("auth_attempts")).toInt(), 0) << "no AUTH command";
    }
    EXPECT_EQ(got[0].meta.value(QStringLiteral("tls")).toBool(), c.ssl) << c.mode;
    EXPECT_EQ(got[0].meta.value(QStringLiteral("to")).toArray().first().toString(), QStringLiteral("ops@registrar.it"));
    EXPECT_EQ(mimeSubject(got[0].message), QStringLiteral("Nomenta - Domain deleted  Bcc: x@y.it"))
        << "the subject stays one header";
    EXPECT_EQ(mimePart(got[0].message, "text/html"), QStringLiteral("<html>corpo</html>"));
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
  EXPECT_FALSE(mailer.send(s, QStringLiteral("x"), QStringLiteral("<p/>"), QStringLiteral("x")).isEmpty());
  s.auth = false;
  s.ssl = true;
  EXPECT_FALSE(mailer.send(s, QStringLiteral("x"), QStringLiteral("<p/>"), QStringLiteral("x")).isEmpty());
  EXPECT_TRUE(plain.received().empty());
  // A certificate nobody vouches for.
  SmtpServer tlsServer(QStringLiteral("starttls"), tls);
  ASSERT_TRUE(tlsServer.started());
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
  s.f->inoltra->setChecked(true);
  s.f->not_smtp->setText(QStringLiteral("localhost"));
  s.f->not_porta->setText(QString::number(smtp.port()));
  s.f->not_mittente->setText(QStringLiteral("noc@registrar.it"));
  s.f->not_destinatario->setText(QStringLiteral("ops@registrar.it"));
  s.f->not_user->setText(QStringLiteral("utente"));  // present, but authentication is off
  s.f->not_password->setText(QStringLiteral("segreta"));
  s.server->queueAnswer(pollAnswer("31", "Domain deleted", "2013-01-01T00:00:00.000+01:00", 2));
  s.server->queueAnswer(ackAnswer(1));
  s.server->queueAnswer(pollAnswer("32", "R&amp;D &lt;b&gt;", "2013-01-01T00:00:01.000+01:00", 1));
  s.server->queueAnswer(ackAnswer(0));
  s.f->pollReq_Click();
  EXPECT_EQ(s.acks().size(), 2u);
  const auto mails = smtp.received();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mimeSubject(mails[0].message), QStringLiteral("Nomenta - Domain deleted"));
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

}  // namespace
