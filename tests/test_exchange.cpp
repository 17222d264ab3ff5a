// The exchange with the registry and the session commands, against a loopback
// HTTPS server that serves the templates and scripted registry answers.
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "core/TextHelpers.h"
#include "core/WindowHelpers.h"
#include "core/modificaPassword.h"
#include "domains/checkDomini.h"
#include "storage/Cipher.h"
#include "tests/support/ClientRig.h"
#include "tests/support/EppText.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// The whole message is compared, character for character, by several tests below whenever an
// exchange yields no registry answer, so a change to the program's wording has to be made here as
// well.
const QString kServerFailure = QStringLiteral(
    "Server non raggiungibile o errore di sistema.\r\n\r\nVerificare la correttezza dell'epp url "
    "nell'area settings e l'abilitazione sui sistemi del NIC dell'indirizzo IP attualmente in uso.");
const QString kSessionOpen = QStringLiteral("La sessione risulta essere già aperta.");
// kSessionOpen is the box expected for a 4014 refusal of a login; kSessionGone is the box for the
// other 2002 refusals of a command that is not a logout.
const QString kSessionGone = QStringLiteral("Sessione inattiva o scaduta effettuare il login.");

// gzip of n zero bytes, made by the gzip program.
std::string gzipOfZeros(long long n) {
  QProcess p;
  // The shell pipe needs sh, head and gzip on the path; piping zeros through gzip gives a genuine
  // gzip stream whose size on the wire is far smaller than n.
  p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("head -c %1 /dev/zero | gzip -c").arg(n)});
  // The wait is bounded at 60000 ms, and whatever gzip has written to standard output by then is
  // what the function returns.
  p.waitForFinished(60000);
  return p.readAllStandardOutput().toStdString();
}

// A client with complete settings, activated once (no automatic login).
struct Session : ClientRig {
  // The form belongs to the rig that startActive returns it from, so the pointer is never deleted
  // here.
  Form1* f = nullptr;
  explicit Session(const QString& pw = QStringLiteral("Segreto1")) {
    // The password is written enciphered with EnDeCrypt, the same form the password tests below
    // read back from T_setting and compare against.
    folder.setSettings({{QStringLiteral("password"), EnDeCrypt(pw)}});
    // The settings are written first, before the form is activated.
    f = &startActive();
  }
};

TEST(Send, HelloGoesOutAndTheResponseReplacesTheCommand) {
  Session s;
  s.server->queueAnswer("<?xml version=\"1.0\"?>\r\n<epp><greeting><svID>Sandbox</svID></greeting></epp>\r\n");
  QTest::mouseClick(s.f->hallo, Qt::LeftButton);
  const auto posts = s.server->posts();
  // Only one post is expected, because the hello command's template is fetched with a GET and only
  // the exchange with the registry is a POST.
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_NE(posts[0].body.find("<hello/>"), std::string::npos);
  EXPECT_EQ(posts[0].path, "/epp");
  auto ct = posts[0].headers.find("Content-Type");
  ASSERT_NE(ct, posts[0].headers.end());
  EXPECT_EQ(ct->second, "text/xml; charset=iso8859-1");
  // Each CR LF of the response is one line break in the box.
  EXPECT_EQ(s.f->Text1->toPlainText(),
            QStringLiteral("<?xml version=\"1.0\"?>\n<epp><greeting><svID>Sandbox</svID></greeting></epp>\n"));
  // There are three blocks: two lines, plus the empty block after the final line break.
  EXPECT_EQ(s.f->Text1->document()->blockCount(), 3);
  // The rendered view shows each element name in bold inside a font tag, followed by ": value" and
  // a line break.
  EXPECT_TRUE(s.f->bodyHtml().contains(QStringLiteral("svID</font></b>: Sandbox<br>")));
}

TEST(Send, SilentStopsSendNothing) {
  Session s;
  s.f->Text1->setPlainText(QString());
  // This is the first stop: an empty command.
  s.f->Command2_Click();
  s.f->Text1->setPlainText(QStringLiteral("<epp/>"));
  s.f->eppurl->setText(QString());
  // This is the second stop: the command is present but the EPP address is empty.
  s.f->Command2_Click();
  // The address is restored, so that the third stop is caused only by the command quoting the
  // template service.
  s.f->eppurl->setText(QString::fromStdString(s.server->eppUrl()));
  // A command quoting the template service in capitals, without its final "/".
  QString quoted = s.f->urlTemplate.toUpper();
  // chop(1) drops the final "/", so the command matches the template address only in a different
  // case and without its slash.
  quoted.chop(1);
  s.f->Text1->setPlainText(QStringLiteral("<epp><!-- ") + quoted + QStringLiteral(" --></epp>"));
  s.f->Command2_Click();
  // None of the three calls may reach the server, not even the third, which has both a command and
  // an address.
  EXPECT_TRUE(s.server->posts().empty());
}

TEST(Send, SessionMessagesAndTheirLookAlikes) {
  struct Case {
    std::string body;
    const char* command;
    QString box;
  };
  const std::string r4014 =
      answer("2002", "<extValue><value><x/></value><reasonCode xmlns=\"\">4014</reasonCode></extValue>\n");
  // The single-quoted code and the code with a space before ">" are not taken as 2002, so no box
  // appears for them. "Logout" in capitals is not taken as a logout. A 4014 written without
  // xmlns="" on a command that is not a login still gives the session-gone box.
  const std::vector<Case> cases = {
      {answer("2002"), "<epp><command><check/></command></epp>", kSessionGone},
      {r4014, "<epp><command><login/></command></epp>", kSessionOpen},
      {answer("2002"), "<epp><command><logout/></command></epp>", QString()},
      {r4014, "<epp><command><logout/></command></epp>", QString()},
      {"<epp><response><result code='2002'><msg>x</msg></result></response></epp>", "<epp/>", QString()},
      {"<epp><response><result code=\"2002\" ><msg>x</msg></result></response></epp>", "<epp/>", QString()},
      {answer("2002", "<reasonCode xmlns=\"\">4015</reasonCode>"), "<epp><Logout/></epp>", kSessionGone},
      {answer("2002", "<reasonCode>4014</reasonCode>"), "<epp/>", kSessionGone},
      {answer("1000"), "<epp/>", QString()},
  };
  // A fresh Session for each case keeps the posts and boxes of one case out of the next.
  for (const Case& c : cases) {
    Session s;
    s.server->queueAnswer(c.body);
    s.f->Text1->setPlainText(QString::fromUtf8(c.command));
    s.f->Command2_Click();
    ASSERT_EQ(s.server->posts().size(), 1u);
    // Whatever box appears, the raw answer replaces the command unchanged.
    EXPECT_EQ(s.f->Text1->toPlainText(), QString::fromStdString(c.body)) << c.command;
    // Cases without an expected box do not check here that no box appeared.
    if (!c.box.isEmpty()) {
      ASSERT_EQ(s.dialogs.boxes().size(), 1u) << c.body;
      const auto box = s.dialogs.next();
      EXPECT_EQ(box.text, c.box);
      EXPECT_EQ(box.icon, Dialogs::Icon::Information);
      EXPECT_EQ(box.title, QStringLiteral("Nomenta"));
    }
  }
}

// With automatic login on, a command refused for a dead session is sent once
// more after a quiet login; after any other answer, or none, it never is.
TEST(Send, ACommandIsSentAgainOnlyAfterARefusalForADeadSession) {
  const std::string ok = answer("1000");
  const std::string gone =
      answer("2002", "<extValue><value><x/></value><reasonCode xmlns=\"\">4015</reasonCode></extValue>");
  const std::string open =
      answer("2002", "<extValue><value><x/></value><reasonCode xmlns=\"\">4014</reasonCode></extValue>");
  // The 503 HTML page is no EPP answer at all, so it stands for an exchange that got no registry
  // answer.
  const TestHttpsServer::Answer page{"<html>Service Unavailable</html>", "text/html", 503};
  struct Case {
    const char* what;
    std::vector<TestHttpsServer::Answer> answers;  // in the order the posts meet them
    std::vector<const char*> posted;               // "cmd" or "login", in order
    std::string shown;                             // what Text1 ends with
    QString box;
  };
  // Tracing the first case: the check meets 4015, a quiet login gets 1000, and the check sent once
  // more gets 1000, so three posts go out and no box is shown. In the third case, a second 4015
  // after the renewed login is not retried, so at most one resend happens.
  const std::vector<Case> cases = {
      {"dead session, renewed", {{gone}, {ok}, {ok}}, {"cmd", "login", "cmd"}, ok, QString()},
      {"dead session, login refused", {{gone}, {answer("2200")}}, {"cmd", "login"}, gone, kSessionGone},
      {"dead session twice", {{gone}, {ok}, {gone}}, {"cmd", "login", "cmd"}, gone, kSessionGone},
      {"already open", {{open}}, {"cmd"}, open, kSessionOpen},
      {"another failure", {{answer("2400")}}, {"cmd"}, answer("2400"), QString()},
      {"no answer", {page}, {"cmd"}, "", kServerFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    // Automatic login is switched on only after activation, so no login goes out before the
    // command; the cases rely on the setting being read when the refusal arrives.
    s.folder.setSettings({{QStringLiteral("autologin"), 1}});
    for (const auto& a : c.answers) s.server->queueAnswer(a);
    const QString command = QStringLiteral("<epp><command><check/><clTRID>X-1</clTRID></command></epp>");
    s.f->Text1->setPlainText(command);
    s.f->Command2_Click();
    const auto posts = s.server->posts();
    ASSERT_EQ(posts.size(), c.posted.size());
    for (std::size_t i = 0; i < posts.size(); ++i) {
      // Login posts are matched by their <login> element; every other post must be the exact
      // command text.
      if (std::string(c.posted[i]) == "login")
        EXPECT_NE(posts[i].body.find("<login>"), std::string::npos) << i;
      else
        EXPECT_EQ(posts[i].body, command.toStdString()) << i;
    }
    // The "no answer" case leaves shown empty, so Text1 is not checked for it here.
    if (!c.shown.empty()) {
      EXPECT_EQ(s.f->Text1->toPlainText(), QString::fromStdString(c.shown));
    }
    if (c.box.isEmpty()) {
      EXPECT_TRUE(s.dialogs.boxes().empty()) << s.dialogs.texts().join("|").toStdString();
    } else {
      ASSERT_FALSE(s.dialogs.boxes().empty());
      // Only the start of the box text is compared.
      EXPECT_TRUE(s.dialogs.next().text.startsWith(c.box));
    }
  }
  // Automatic login off: the operator is asked, nothing more is sent.
  Session s;
  // With the setting left off, a single 4015 answer is queued.
  s.server->queueAnswer(gone);
  s.f->Text1->setPlainText(QStringLiteral("<epp><command><check/></command></epp>"));
  s.f->Command2_Click();
  EXPECT_EQ(s.server->posts().size(), 1u);
  EXPECT_TRUE(s.dialogs.expectBox(kSessionGone, Dialogs::Icon::Information));
}

TEST(Send, FailuresKeepTheCommandAndSayWhy) {
  // The enum values double as indexes into why, so the two lists must keep the same order.
  enum Kind { Unreachable, Untrusted, TimedOut, NoAddress, TooLarge, GzipBomb };
  // What the box's detailed text gives as the reason.
  const char* const why[] = {"Couldn't connect", "certificate", "timed out", "URL", "limite", "limite"};
  for (Kind kind : {Unreachable, Untrusted, TimedOut, NoAddress, TooLarge, GzipBomb}) {
    Session s;
    // The foreign client outlives the click, and mobjHttp is pointed back at the rig's client
    // before this pointer is destroyed at the end of the iteration.
    std::unique_ptr<HttpClient> other;
    // Port 1 on loopback is used as a port where the test expects nothing to be listening.
    if (kind == Unreachable) s.f->eppurl->setText(QStringLiteral("127.0.0.1:1/epp"));
    // The address contains a space, repeated colons and a control character, so it cannot form a
    // URL.
    if (kind == NoAddress) s.f->eppurl->setText(QStringLiteral("exa mple:::/\x01"));
    if (kind == Untrusted) {
      QTemporaryDir otherCa;
      // The certificates are made in a separate temporary directory, so the client built from that
      // CA does not accept the loopback server's certificate.
      const TlsFiles foreign = makeTls(otherCa.path().toStdString());
      other = std::make_unique<HttpClient>(QString::fromStdString(foreign.caPem));
      s.f->mobjHttp = other.get();
    }
    if (kind == TimedOut) {
      s.http->setTimeouts(2000, 1000);
      s.http->setBusyDelay(60000);
      TestHttpsServer::Answer slow{answer("1000")};
      // The answer is held back for 2500 ms, which is longer than both limits set just above.
      slow.delay = std::chrono::milliseconds(2500);
      s.server->queueAnswer(slow);
    }
    // The body is 20 << 20 = 20,971,520 bytes of "x" inside msg.
    if (kind == TooLarge) {
      // 20 MB of answer, past the 16 MB the client accepts.
      s.server->queueAnswer(answer("1000", "<msg>" + std::string(20 << 20, 'x') + "</msg>"));
    }
    if (kind == GzipBomb) {
      // A small gzip body that inflates far past the bound.
      TestHttpsServer::Answer bomb{gzipOfZeros(200 << 20)};
      // 200 << 20 = 209,715,200 zero bytes are compressed; the assertion keeps the compressed size
      // under 1 MiB, so only the inflated size can pass the bound.
      bomb.headers = {{"Content-Encoding", "gzip"}};
      ASSERT_LT(bomb.body.size(), 1u << 20);
      s.server->queueAnswer(bomb);
    }
    const QString command = QStringLiteral("<epp><command><check/></command></epp>");
    s.f->Text1->setPlainText(command);
    s.f->Command2_Click();
    // On every kind of failure the command stays in the box untouched.
    EXPECT_EQ(s.f->Text1->toPlainText(), command) << kind;
    ASSERT_EQ(s.dialogs.boxes().size(), 1u) << kind;
    const ScriptedDialogs::Box box = s.dialogs.next();
    EXPECT_EQ(box.text, kServerFailure) << kind;
    EXPECT_EQ(box.icon, Dialogs::Icon::Information);
    EXPECT_TRUE(box.detail.startsWith(QStringLiteral("Nessuna risposta dal registro: "))) << box.detail.toStdString();
    EXPECT_TRUE(box.detail.contains(QLatin1String(why[kind]), Qt::CaseInsensitive)) << box.detail.toStdString();
    // The view says that no answer came; the command is not shown as one.
    EXPECT_TRUE(s.f->bodyHtml().contains(box.detail.toHtmlEscaped())) << s.f->bodyHtml().toStdString();
    EXPECT_FALSE(s.f->bodyHtml().contains(QStringLiteral("check"))) << kind;
    // The status bar shows the same detail text as the box.
    EXPECT_EQ(s.f->answerStatus->text(), box.detail);
    // mobjHttp goes back to the rig's client before the foreign client is freed.
    s.f->mobjHttp = s.http.get();
  }
}

// A server closes a kept connection after its own idle time, as real HTTPS
// servers do: every later exchange opens a fresh one, however often that
// happens in a run, and the registry's session cookie still comes back.
TEST(Send, ClosedKeptConnectionsAreReplacedEveryTime) {
  // The bare rig is used, with no form, so the HttpClient's get and post are exercised directly.
  ClientRig rig;
  // Together with the 1500 ms wait at the end of each round, these settings mean that the
  // connection from the previous round has been closed by the server every time.
  rig.server->setKeepAlive(1, 100);
  const QString epp = QStringLiteral("https://") + QString::fromStdString(rig.server->eppUrl());
  const QString tpl = QString::fromStdString(rig.server->templateBase()) + QStringLiteral("getXml.asp?comando=hello");
  TestHttpsServer::Answer login{answer("1000")};
  // Only the first post meets this answer, which sets the cookie that every later post must carry.
  login.headers = {{"Set-Cookie", "EPPSESSIONID=kept1; Path=/; Secure; HttpOnly"}};
  rig.server->queueAnswer(login);
  for (int i = 0; i < 20; ++i) {
    const HttpResponse t = rig.http->get(tpl);
    EXPECT_TRUE(t.ok && t.status == 200) << "fetch " << i << ": " << t.error.toStdString();
    const HttpResponse p = rig.http->post(epp, "<epp/>", {});
    EXPECT_TRUE(p.ok && p.status == 200) << "post " << i << ": " << p.error.toStdString();
    QTest::qWait(1500);
  }
  // Within the idle time a connection is kept: two posts in a row share one.
  rig.http->post(epp, "<epp/>", {});
  // These two posts follow each other with no wait between them.
  rig.http->post(epp, "<epp/>", {});
  auto posts = rig.server->posts();
  ASSERT_EQ(posts.size(), 22u);
  // The same client port on both posts means they were sent over the same TCP connection.
  EXPECT_EQ(posts[20].remotePort, posts[21].remotePort);
  // Only the twenty looped posts are checked for the cookie, from index 1 on, because post 0 is
  // the one that received it.
  posts.resize(20);
  for (std::size_t i = 1; i < posts.size(); ++i) {
    auto cookie = posts[i].headers.find("Cookie");
    ASSERT_NE(cookie, posts[i].headers.end()) << i;
    EXPECT_NE(cookie->second.find("EPPSESSIONID=kept1"), std::string::npos) << i;
  }
  for (const auto& g : rig.server->gets()) EXPECT_EQ(g.headers.count("Cookie"), 0u);
}

// A server that closes the connection after every answer.
TEST(Send, AServerThatClosesAfterEveryAnswer) {
  ClientRig rig;
  // With these settings the server closes the connection after every answer, so each request has
  // to reconnect.
  rig.server->setKeepAlive(5, 1);
  const QString epp = QStringLiteral("https://") + QString::fromStdString(rig.server->eppUrl());
  const QString tpl = QString::fromStdString(rig.server->templateBase()) + QStringLiteral("getXml.asp?comando=hello");
  for (int i = 0; i < 30; ++i) {
    const HttpResponse t = rig.http->get(tpl);
    EXPECT_TRUE(t.ok && t.status == 200) << "fetch " << i << ": " << t.error.toStdString();
    const HttpResponse p = rig.http->post(epp, "<epp/>", {});
    EXPECT_TRUE(p.ok && p.status == 200) << "post " << i << ": " << p.error.toStdString();
  }
  const auto posts = rig.server->posts();
  ASSERT_EQ(posts.size(), 30u);
  // Different client ports show that the second post went out over a new connection.
  EXPECT_NE(posts[0].remotePort, posts[1].remotePort);
}

TEST(Send, TheBoundHoldsAfterDecompression) {
  ClientRig rig;
  const QString url = QStringLiteral("https://") + QString::fromStdString(rig.server->eppUrl());
  // 64 << 20 = 67,108,864 zero bytes, well past the default 16 MB bound once inflated.
  TestHttpsServer::Answer bomb{gzipOfZeros(64 << 20)};
  bomb.headers = {{"Content-Encoding", "gzip"}};
  rig.server->queueAnswer(bomb);
  const HttpResponse refused = rig.http->post(url, "<epp/>", {});
  EXPECT_FALSE(refused.ok);
  // A refused body is dropped entirely, rather than handed over cut short at the bound.
  EXPECT_TRUE(refused.body.isEmpty());
  EXPECT_TRUE(refused.error.contains(QStringLiteral("limite"))) << refused.error.toStdString();
  // The same body under a larger bound: it is a real gzip body, inflated whole.
  rig.http->setMaxBody(qsizetype(65) << 20);
  // The new bound is 65 << 20 = 68,157,440 bytes, just above the inflated size, so the same body
  // now fits.
  rig.server->queueAnswer(bomb);
  const HttpResponse taken = rig.http->post(url, "<epp/>", {});
  EXPECT_TRUE(taken.ok) << taken.error.toStdString();
  // The body is inflated to exactly 64 MiB, with nothing cut off.
  EXPECT_EQ(taken.body.size(), qsizetype(64) << 20);
}

// An HTTP error page is no registry answer: the operator is told as for a
// lost connection, and the command stays in view.
TEST(Send, AnHtmlErrorPageFailsLikeALostConnection) {
  Session s;
  TestHttpsServer::Answer page{"<html><body><h1>500 Internal Server Error</h1></body></html>", "text/html", 500};
  s.server->queueAnswer(page);
  s.f->Text1->setPlainText(QStringLiteral("<epp/>"));
  s.f->Command2_Click();
  const ScriptedDialogs::Box box = s.dialogs.next();
  EXPECT_EQ(box.text, serverFailureText());
  // The detail is "HTTP", the status code, and then the text of the page's h1 heading.
  EXPECT_EQ(box.detail, QStringLiteral("Nessuna risposta dal registro: HTTP 500: 500 Internal Server Error"));
  EXPECT_EQ(s.f->Text1->toPlainText(), QStringLiteral("<epp/>"));
}

// The status bar: who works where, whether a session is open, and the result
// of the last answer, so that a refusal no longer looks like a success.
TEST(Send, TheStatusBarFollowsTheSession) {
  Session s;
  // The registry status reads as the clID, then "su", then the server host.
  EXPECT_EQ(s.f->registryStatus->text(), QStringLiteral("DEMO-REG su localhost"));
  EXPECT_EQ(s.f->sessionStatus->text(), QStringLiteral("Nessuna sessione"));
  s.server->queueAnswer(answer("1000"));
  s.f->login_Click();
  EXPECT_EQ(s.f->sessionStatus->text(), QStringLiteral("Sessione aperta"));
  // After the login the status shows the result code followed by the msg text of the answer.
  EXPECT_EQ(s.f->answerStatus->text(), QStringLiteral("1000 Esito 1000"));
  // A refusal: the session stays, the answer says so, and "Comando Fallito" gives the reason.
  s.server->queueAnswer(
      "<epp><response><result code=\"2303\">\n<msg lang=\"en\">Object does not exist</msg>"
      "</result></response></epp>");
  // Command10 opens the domain check window, and checkDomain sends the check for the name typed
  // into its first field.
  s.f->Command10_Click();
  ASSERT_NE(s.f->checkDominiWindow(), nullptr);
  s.f->checkDominiWindow()->doms()[0]->setText(QStringLiteral("assente.it"));
  s.f->checkDomain();
  const ScriptedDialogs::Box failed = s.dialogs.next();
  EXPECT_EQ(failed.text, QStringLiteral("Comando Fallito"));
  EXPECT_EQ(failed.detail, QStringLiteral("2303 Object does not exist"));
  EXPECT_EQ(s.f->answerStatus->text(), QStringLiteral("2303 Object does not exist"));
  // A refusal such as 2303 does not close the session.
  EXPECT_EQ(s.f->sessionStatus->text(), QStringLiteral("Sessione aperta"));
  s.f->logout_Click();
  EXPECT_EQ(s.f->sessionStatus->text(), QStringLiteral("Nessuna sessione"));
  EXPECT_EQ(s.f->answerStatus->text(), QStringLiteral("1000 Command completed successfully"));
  s.server->queueAnswer("<epp><greeting><svID>Sandbox .it</svID><svDate>2026-12-12</svDate></greeting></epp>");
  // The greeting answer is reported with its svID, with no result code.
  s.f->hallo_Click();
  EXPECT_EQ(s.f->answerStatus->text(), QStringLiteral("Greeting di Sandbox .it"));
  // A 2002 answer ends the session as far as the program knows.
  s.server->queueAnswer(answer("1000"));
  // The login is renewed first, so that the 2002 answer that follows has an open session to end.
  s.f->login_Click();
  s.server->queueAnswer(answer("2002"));
  s.f->hallo_Click();
  EXPECT_TRUE(s.dialogs.expectBox(kSessionGone, Dialogs::Icon::Information));
  EXPECT_EQ(s.f->sessionStatus->text(), QStringLiteral("Nessuna sessione"));
}

TEST(Send, CookiesComeBackAndNonAsciiTravelsAsReferences) {
  Session s;
  TestHttpsServer::Answer login{answer("1000")};
  login.headers = {{"Set-Cookie", "EPPSESSIONID=abc123; Path=/; Secure; HttpOnly"}};
  s.server->queueAnswer(login);
  // The login's answer sets EPPSESSIONID, and the next exchange with the registry has to send it
  // back.
  QTest::mouseClick(s.f->login, Qt::LeftButton);
  s.f->Text1->setPlainText(QStringLiteral("<epp><x>Società Àlfa € 𝄞</x></epp>"));
  s.f->Command2_Click();
  const auto posts = s.server->posts();
  ASSERT_EQ(posts.size(), 2u);
  // The login itself carries no cookie, since none had been set yet.
  EXPECT_EQ(posts[0].headers.count("Cookie"), 0u);
  auto cookie = posts[1].headers.find("Cookie");
  ASSERT_NE(cookie, posts[1].headers.end());
  EXPECT_NE(cookie->second.find("EPPSESSIONID=abc123"), std::string::npos);
  // Each character outside ASCII is sent as a decimal character reference: à is 224, À is 192, €
  // is 8364, and 𝄞 is 119070, a single reference rather than two surrogate halves.
  EXPECT_EQ(posts[1].body, "<epp><x>Societ&#224; &#192;lfa &#8364; &#119070;</x></epp>");
  // The registry's session stays with the registry: template fetches carry no cookie.
  QTest::mouseClick(s.f->hallo, Qt::LeftButton);
  // The hello click fetches its template with a GET whose comando parameter is hello.
  const auto gets = s.server->gets();
  // There are at least two GETs, the login template and the hello template, and the cookie must be
  // absent from all of them.
  ASSERT_GE(gets.size(), 2u);
  EXPECT_EQ(gets.back().params.at("comando"), "hello");
  for (const auto& g : gets) EXPECT_EQ(g.headers.count("Cookie"), 0u) << g.query;
  EXPECT_NE(s.server->posts().back().headers.count("Cookie"), 0u);
}

TEST(Send, ResponsesAreDecodedByTheirCharset) {
  struct Case {
    std::string bytes;
    std::string contentType;
    QString text;
  };
  // In order, the cases cover: the charset parameter as UTF-8, the charset parameter as
  // ISO-8859-1, no parameter but an XML declaration giving iso-8859-1, windows-1252 where byte
  // 0x80 is €, and no clue at all, where the bytes are read as UTF-8.
  const std::vector<Case> cases = {
      {"<epp>Societ\xc3\xa0</epp>", "text/xml; charset=UTF-8", QStringLiteral("<epp>Società</epp>")},
      {"<epp>Societ\xe0</epp>", "text/xml; charset=ISO-8859-1", QStringLiteral("<epp>Società</epp>")},
      {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><epp>\xe0</epp>", "text/xml",
       QStringLiteral("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><epp>à</epp>")},
      {"<epp>\x80</epp>", "text/xml; charset=windows-1252", QStringLiteral("<epp>€</epp>")},
      {"<epp>\xe2\x82\xac</epp>", "text/xml", QStringLiteral("<epp>€</epp>")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HttpClient::decode(QByteArray::fromStdString(c.bytes), QString::fromStdString(c.contentType)), c.text)
        << c.contentType;
  }
  Session s;
  // The same decoding is checked end to end: the Latin-1 byte must reach Text1 as à.
  s.server->queueAnswer(TestHttpsServer::Answer{"<epp>Societ\xe0</epp>", "text/xml; charset=ISO-8859-1"});
  s.f->Text1->setPlainText(QStringLiteral("<epp/>"));
  s.f->Command2_Click();
  EXPECT_EQ(s.f->Text1->toPlainText(), QStringLiteral("<epp>Società</epp>"));
}

TEST(Session, LoginFillsTheTemplate) {
  // This password contains all three characters that XML escaping has to handle.
  Session s(QStringLiteral("p&ss<w>rd"));
  s.f->lang->setText(QStringLiteral("IT"));
  QTest::mouseClick(s.f->login, Qt::LeftButton);
  const std::string body = s.lastPost();
  // The lang field holds "IT", but it goes out in lower case.
  EXPECT_NE(body.find("<lang>it</lang>"), std::string::npos);
  EXPECT_NE(body.find("<clID>DEMO-REG</clID>"), std::string::npos);
  EXPECT_NE(body.find("<pw>p&amp;ss&lt;w&gt;rd</pw>"), std::string::npos);
  // The client transaction placeholder must have been replaced in the template.
  EXPECT_EQ(body.find("[CLIENTTRID]"), std::string::npos);
  // escapeAmp escapes every &, even one that already begins an entity, so "&amp;" becomes
  // "&amp;amp;".
  EXPECT_EQ(escapeAmp(QStringLiteral("&amp;")), QStringLiteral("&amp;amp;"));
}

TEST(Session, VerifyModeLeavesCommandsForTheOperatorButLogsOut) {
  Session s;
  // The check box and its button live in the XML view.
  QTest::mouseClick(s.f->xmlview, Qt::LeftButton);
  // In the XML view the check box is visible, while the send button stays hidden until the box is
  // checked.
  EXPECT_FALSE(s.f->verificaxml->isHidden());
  EXPECT_TRUE(s.f->Command2->isHidden());
  // The click lands at (4, 4), on the box's indicator, so that it toggles the state.
  QTest::mouseClick(s.f->verificaxml, Qt::LeftButton, {}, QPoint(4, 4));
  ASSERT_TRUE(s.f->verificaxml->isChecked());
  EXPECT_FALSE(s.f->Command2->isHidden());

  QTest::mouseClick(s.f->login, Qt::LeftButton);
  // In verify mode the login is only built into Text1 and is not posted.
  EXPECT_TRUE(s.server->posts().empty());
  QString command = s.f->Text1->toPlainText();
  EXPECT_TRUE(command.contains(QStringLiteral("<clID>DEMO-REG</clID>")));
  // The operator edits the command and sends it by hand.
  command.replace(QStringLiteral("<lang>it</lang>"), QStringLiteral("<lang>en</lang>"));
  // The edited text is what goes out: the post carries lang en, not the template's it.
  s.f->Text1->setPlainText(command);
  QTest::mouseClick(s.f->Command2, Qt::LeftButton);
  ASSERT_EQ(s.server->posts().size(), 1u);
  EXPECT_NE(s.lastPost().find("<lang>en</lang>"), std::string::npos);

  // The logout, unlike the login, is posted at once even in verify mode.
  QTest::mouseClick(s.f->logout, Qt::LeftButton);
  ASSERT_EQ(s.server->posts().size(), 2u);
  EXPECT_NE(s.lastPost().find("<logout/>"), std::string::npos);

  // Back to the HTML view: box and button hide, the box keeps its state.
  QTest::mouseClick(s.f->textView, Qt::LeftButton);
  EXPECT_TRUE(s.f->verificaxml->isHidden());
  EXPECT_TRUE(s.f->Command2->isHidden());
  EXPECT_TRUE(s.f->verificaxml->isChecked());
  // In the HTML view Frame5 is 895 twips tall; in the XML view it is 1695. Frame6 then sits at
  // 9160 + 720 = 9880 twips.
  EXPECT_EQ(s.f->Frame5->height(), twips(895));
  QTest::mouseClick(s.f->xmlview, Qt::LeftButton);
  EXPECT_FALSE(s.f->Command2->isHidden());
  EXPECT_EQ(s.f->Frame5->height(), twips(1695));
  EXPECT_EQ(s.f->Frame6->y(), twips(9160 + 2 * 360));
}

TEST(Session, PasswordChangeWholeSequence) {
  Session s(QStringLiteral("Vecchia1"));
  s.server->queueAnswer(answer("1000"));  // logout before the window opens
  // Command1 first posts a logout, which gets the queued 1000, and then opens the window.
  QTest::mouseClick(s.f->Command1, Qt::LeftButton);
  modificaPassword* w = s.f->modificaPasswordWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->windowTitle(), QStringLiteral(" Nomenta - Modifica password"));
  EXPECT_EQ(w->oldpasswd->accessibleName(), QStringLiteral("Password"));
  // Only one box filled: the window says so and stays.
  QTest::keyClicks(w->newpasswd, QStringLiteral("Nuova&2"));
  // With the old password missing, nothing is sent: the count stays at the single logout post.
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  ASSERT_EQ(s.dialogs.boxes().size(), 1u);
  EXPECT_TRUE(
      s.dialogs.expectBox(QStringLiteral("Inserire la vecchia e la nuova password."), Dialogs::Icon::Exclamation));
  EXPECT_EQ(s.server->posts().size(), 1u);

  QTest::keyClicks(w->oldpasswd, QStringLiteral("Vecchia1"));
  // QPointer turns null if the window deletes itself, so the check below accepts either a deleted
  // window or a hidden one.
  QPointer<modificaPassword> guard(w);
  // The three answers are met in this order: the change itself, the logout, and the login with the
  // new password.
  s.server->queueAnswer(answer("1000"));  // new-password
  s.server->queueAnswer(answer("1500"));  // logout
  s.server->queueAnswer(answer("1000"));  // login with the new password
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());

  const auto posts = s.server->posts();
  ASSERT_EQ(posts.size(), 4u);
  // Post 1 carries the old password and the new one, whose & is escaped.
  EXPECT_NE(posts[1].body.find("<pw>Vecchia1</pw>"), std::string::npos);
  EXPECT_NE(posts[1].body.find("<newPW>Nuova&amp;2</newPW>"), std::string::npos);
  EXPECT_NE(posts[2].body.find("<logout/>"), std::string::npos);
  EXPECT_NE(posts[3].body.find("<login>"), std::string::npos);
  EXPECT_NE(posts[3].body.find("<pw>Nuova&amp;2</pw>"), std::string::npos);
  // The login is built from the login template, so no newPW element leaks into it.
  EXPECT_EQ(posts[3].body.find("<newPW>"), std::string::npos);
  ASSERT_EQ(s.dialogs.boxes().size(), 2u);
  const auto done = s.dialogs.next();
  EXPECT_EQ(done.text, QStringLiteral("Password modificata con successo"));
  EXPECT_EQ(done.title, QStringLiteral("Nomenta - Modifica password"));
  EXPECT_EQ(s.f->password->text(), QStringLiteral("Nuova&2"));
  // The stored value is the new password enciphered with EnDeCrypt.
  EXPECT_EQ(s.folder.value(QStringLiteral("SELECT password FROM T_setting")).toString(),
            EnDeCrypt(QStringLiteral("Nuova&2")));

  // The next start-up deciphers the new password.
  Form1 next(s.ctx);
  // A second form on the same context reads the stored value back and deciphers it on activation.
  next.Form_Activate();
  EXPECT_EQ(next.password->text(), QStringLiteral("Nuova&2"));
}

TEST(Session, PasswordChangeRefusedStoresNothing) {
  Session s(QStringLiteral("Vecchia1"));
  QTest::mouseClick(s.f->Command1, Qt::LeftButton);
  modificaPassword* w = s.f->modificaPasswordWindow();
  ASSERT_NE(w, nullptr);
  QTest::keyClicks(w->oldpasswd, QStringLiteral("Sbagliata"));
  QTest::keyClicks(w->newpasswd, QStringLiteral("Nuova2"));
  // The change is refused with 2200, so neither the stored password nor the field changes.
  s.server->queueAnswer(answer("2200"));
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  ASSERT_EQ(s.dialogs.boxes().size(), 1u);
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Comando Fallito"), Dialogs::Icon::Critical));
  // Two posts go out in total: the initial logout, then the refused change; no logout or login
  // follows the refusal.
  EXPECT_EQ(s.server->posts().size(), 2u) << "logout and new-password, no login";
  EXPECT_EQ(s.f->password->text(), QStringLiteral("Vecchia1"));
  EXPECT_EQ(s.folder.value(QStringLiteral("SELECT password FROM T_setting")).toString(),
            EnDeCrypt(QStringLiteral("Vecchia1")));
}

TEST(Session, PasswordChangeInVerifyModeOnlyBuildsTheCommand) {
  Session s;
  s.f->verificaxml->setChecked(true);
  QTest::mouseClick(s.f->Command1, Qt::LeftButton);  // the logout goes out anyway
  modificaPassword* w = s.f->modificaPasswordWindow();
  ASSERT_NE(w, nullptr);
  QTest::keyClicks(w->oldpasswd, QStringLiteral("a"));
  QTest::keyClicks(w->newpasswd, QStringLiteral("b"));
  QPointer<modificaPassword> guard(w);
  // In verify mode the change command is only written into Text1, and the window then closes.
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(guard.isNull() || !guard->isVisible());
  EXPECT_EQ(s.server->posts().size(), 1u);
  EXPECT_TRUE(s.f->Text1->toPlainText().contains(QStringLiteral("<newPW>b</newPW>")));
  // Nothing was sent for the change, so the store still holds Segreto1, which was given to the
  // Session's constructor.
  EXPECT_EQ(s.folder.value(QStringLiteral("SELECT password FROM T_setting")).toString(),
            EnDeCrypt(QStringLiteral("Segreto1")));
}

}  // namespace
