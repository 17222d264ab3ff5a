// The main window: start-up, settings check, automatic login, layout, template fetch.
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "core/TextHelpers.h"
#include "core/WindowHelpers.h"
#include "settings/settings.h"
#include "storage/Cipher.h"
#include "tests/support/ClientRig.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// The one text that all three template-fetch failures show.
const QString kUnreachable = QStringLiteral("Server non raggiungibile o errore di sistema.");

QString genericText(const QString& number, const QString& description) {
  return QStringLiteral("Error ") + number + QStringLiteral(" (") + description +
         QStringLiteral(") in line 0, in procedure {PROCEDURE_NAME} of {MODULE_TYPE} {MODULE_NAME}");
}

// Counts POSTs whose body contains "<login>"; a post counts once however many times the tag
// appears.
int loginsSeen(const TestHttpsServer& s) {
  int n = 0;
  for (const auto& p : s.posts())
    if (p.body.find("<login>") != std::string::npos) ++n;
  return n;
}

TEST(Form1Layout, FramesButtonsAndAccessibleNames) {
  ClientRig rig;
  Form1& f = rig.start();
  EXPECT_EQ(f.windowTitle(), QStringLiteral(" Nomenta 3.2"));
  // top is in twips and converted with twips() before comparing with y(). Each entry in buttons is
  // "objectName:caption".
  struct FrameCase {
    QGroupBox* frame;
    const char* caption;
    int top;
    QStringList buttons;
  };
  const std::vector<FrameCase> frames = {
      {f.Frame1, "Sessione", 120, {"hallo:hello", "login:login", "Command1:password", "logout:logout"}},
      {f.Frame2,
       "Contatti",
       1560,
       {"Command5:check", "Command6:info", "Command7:nuovo", "Command8:modifica", "Command9:elimina"}},
      {f.Frame3,
       "Domini",
       3360,
       {"Command10:check", "Command11:info", "Command12:nuovo", "Command15:modifica", "Command16:mod. NS",
        "Command17:elimina", "Command18:restore", "Command19:set stato", "Command20:qry trasf.",
        "Command21:deny trasf.", "Command13:start trasf.", "Command14:ok trasf.", "Command22:DNSSEC"}},
      // One row of buttons lower than it was, for DNSSEC.
      {f.Frame4, "Messaggi", 6240 + 360, {"pollReq:pollreq", "Command3:messaggi", "Command23:giornale"}},
  };
  for (const auto& fc : frames) {
    EXPECT_EQ(fc.frame->title(), QString::fromUtf8(fc.caption));
    EXPECT_EQ(fc.frame->y(), twips(fc.top));
    EXPECT_TRUE(fc.frame->font().bold());
    QPoint last(-1, -1);
    for (int i = 0; i < fc.buttons.size(); ++i) {
      // Splits "Command5:check" into the object name, which is also the accessible description,
      // and the caption, which is what a screen reader announces.
      const QStringList nc = fc.buttons[i].split(':');
      auto* b = fc.frame->findChild<QPushButton*>(nc[0]);
      ASSERT_NE(b, nullptr) << nc[0].toStdString();
      EXPECT_EQ(b->text(), nc[1]);
      EXPECT_EQ(announced(b), nc[1]);
      EXPECT_EQ(b->accessibleDescription(), nc[0]);
      EXPECT_EQ(b->size(), QSize(twips(1500), twips(285)));
      // Two columns, row by row: left column first.
      EXPECT_EQ(b->x() < 100, i % 2 == 0) << nc[0].toStdString();
      if (i % 2 == 0) {
        EXPECT_GT(b->y(), last.y());
        last = b->pos();
      } else {
        EXPECT_EQ(b->y(), last.y());
      }
    }
  }
  EXPECT_EQ(f.Frame5->title(), QStringLiteral("Modalità"));
  EXPECT_EQ(f.Frame6->title(), QStringLiteral("Strumenti"));
  EXPECT_EQ(f.Command2->text(), QStringLiteral("send epp command"));
  EXPECT_EQ(f.Label4->text(), QStringLiteral("verifica xml command"));
  EXPECT_EQ(announced(f.verificaxml), QStringLiteral("verifica xml command"));
  EXPECT_EQ(f.Label4->buddy(), f.verificaxml);
  EXPECT_EQ(f.btnnuovodominio->text(), QStringLiteral("nuovo dominio"));
  EXPECT_EQ(f.btnsettings->text(), QStringLiteral("settings"));
  // The program starts in the HTML view, with the page skeleton.
  EXPECT_FALSE(f.WebBrowser2->isHidden());
  EXPECT_TRUE(f.Text1->isHidden());
  EXPECT_FALSE(f.textView->isEnabled());
  EXPECT_TRUE(f.xmlview->font().bold());
  EXPECT_EQ(f.Frame5->height(), twips(895));
  // Frame6 sits two 360-twip rows below its base position of 8360.
  EXPECT_EQ(f.Frame6->y(), twips(8360 + 2 * 360));
  EXPECT_TRUE(f.pageHtml().contains(
      QStringLiteral("<style type=\"text/css\">* {background-color: #FFFFFF; font-family: 'Lucida Sans Unicode'; "
                     "font-size: 12px;}</style>")));
  // Hidden fields and their first values.
  EXPECT_TRUE(f.registrar->isHidden());
  EXPECT_EQ(f.primavolta->text(), QStringLiteral("0"));
  EXPECT_EQ(f.Text2->toPlainText(), QStringLiteral("Text2"));
  EXPECT_FALSE(f.Timer1->isActive());
}

// The delivered database holds registrar "NOME-REG", which fails the settings check, so each
// activation opens the settings window. An activation while it is open reuses the same window.
TEST(Form1Startup, DeliveredDatabaseAsksForSettingsAtEveryActivation) {
  ClientRig rig;
  Form1& f = rig.start();
  EXPECT_EQ(f.registrar->text(), QStringLiteral("NOME-REG"));
  EXPECT_EQ(f.lang->text(), QStringLiteral("IT"));
  f.Form_Activate();
  ASSERT_NE(f.settingsWindow(), nullptr);
  EXPECT_TRUE(f.settingsWindow()->isVisible());
  settings* first = f.settingsWindow();
  f.Form_Activate();
  EXPECT_EQ(f.settingsWindow(), first) << "the open settings window is brought forward, not doubled";
  // Closed without saving: the next activation opens it again.
  first->close();
  QApplication::processEvents();
  f.Form_Activate();
  ASSERT_NE(f.settingsWindow(), nullptr);
  EXPECT_TRUE(f.settingsWindow()->isVisible());
  EXPECT_EQ(f.primavolta->text(), QStringLiteral("0"));
  EXPECT_TRUE(rig.server->requests().empty()) << "no login and no template fetch";
}

TEST(Form1Startup, SettingsCheckCases) {
  struct Case {
    QVariant registrar;
    QVariant eppurl;
    bool passes;
  };
  // Registrar fails only when null or exactly "NOME-REG". Lower case, empty and a leading space
  // pass. eppurl fails when null or empty, while " " passes. primavolta reads "1" exactly when the
  // check passes.
  const std::vector<Case> cases = {
      {QStringLiteral("NOME-REG"), QStringLiteral("epp.example/x"), false},
      {QStringLiteral("nome-reg"), QStringLiteral("epp.example/x"), true},
      {QVariant(), QStringLiteral("epp.example/x"), false},
      {QStringLiteral("DEMO-REG"), QString(""), false},
      {QStringLiteral("DEMO-REG"), QVariant(), false},
      {QStringLiteral(""), QStringLiteral("epp.example/x"), true},  // only Null and NOME-REG are missing
      {QStringLiteral(" NOME-REG"), QStringLiteral(" "), true},
  };
  for (const Case& c : cases) {
    ClientRig rig;
    rig.folder.setSettings({{QStringLiteral("registrar"), c.registrar}, {QStringLiteral("eppurl"), c.eppurl}});
    Form1& f = rig.start();
    EXPECT_EQ(f.isSettingok(), c.passes) << c.registrar.toString().toStdString() << " / "
                                         << c.eppurl.toString().toStdString();
    EXPECT_EQ(f.settingMancanti, !c.passes);
    EXPECT_EQ(f.primavolta->text(), c.passes ? QStringLiteral("1") : QStringLiteral("0"));
  }
}

TEST(Form1Startup, FirstPassingCheckLoadsOnceAndAutologinRunsOnce) {
  ClientRig rig;
  // The password is stored through EnDeCrypt. start() leaves it unloaded, and the first activation
  // loads and decrypts it, takes eppurl from the test server, and logs in once.
  rig.configure(true);
  rig.folder.setSettings({{QStringLiteral("password"), EnDeCrypt(QStringLiteral("Pw&<1"))},
                          {QStringLiteral("lingua"), QStringLiteral("IT")}});
  Form1& f = rig.start();
  EXPECT_EQ(f.password->text(), QString()) << "the start-up does not load the password";
  f.Form_Activate();
  EXPECT_EQ(f.primavolta->text(), QStringLiteral("1"));
  EXPECT_EQ(f.password->text(), QStringLiteral("Pw&<1"));
  EXPECT_EQ(f.eppurl->text(), QString::fromStdString(rig.server->eppUrl()));
  EXPECT_TRUE(f.loginFatto);
  ASSERT_EQ(loginsSeen(*rig.server), 1);
  const std::string body = rig.server->posts().front().body;
  EXPECT_NE(body.find("<clID>DEMO-REG</clID>"), std::string::npos);
  // In the login, the password is XML-escaped ("Pw&<1" becomes "Pw&amp;&lt;1") and the language is
  // lowercased from "IT" to "it".
  EXPECT_NE(body.find("<pw>Pw&amp;&lt;1</pw>"), std::string::npos);
  EXPECT_NE(body.find("<lang>it</lang>"), std::string::npos);

  // Later activations neither reload the fields nor log in again.
  rig.folder.setSettings({{QStringLiteral("password"), EnDeCrypt(QStringLiteral("altra"))},
                          {QStringLiteral("eppurl"), QStringLiteral("altrove.example")}});
  f.Form_Activate();
  f.Form_Activate();
  EXPECT_EQ(f.password->text(), QStringLiteral("Pw&<1"));
  EXPECT_EQ(f.eppurl->text(), QString::fromStdString(rig.server->eppUrl()));
  EXPECT_EQ(loginsSeen(*rig.server), 1);
}

TEST(Form1Startup, SettingsCompletedDuringTheRunLoadAndLogIn) {
  ClientRig rig;
  // With autologin on but the delivered incomplete settings, the first activation neither loads
  // nor logs in. After configure(true) the next activation loads the registrar and logs in once.
  rig.folder.setSettings({{QStringLiteral("autologin"), 1}});
  Form1& f = rig.start();
  f.Form_Activate();
  EXPECT_FALSE(f.loginFatto);
  EXPECT_EQ(loginsSeen(*rig.server), 0);
  rig.configure(true);
  f.Form_Activate();
  EXPECT_EQ(f.registrar->text(), QStringLiteral("DEMO-REG"));
  EXPECT_EQ(loginsSeen(*rig.server), 1);
}

TEST(Form1Startup, MissingDatabaseShowsTheGenericMessageOnce) {
  // Without a database the start-up shows the generic error with number 14, titled with just the
  // program name, with no icon and an Ok button.
  ClientRig rig(false);
  Form1& f = rig.start();
  const auto box = rig.dialogs.next();
  EXPECT_EQ(box.text, genericText(QStringLiteral("14"), QStringLiteral("unable to open database file")));
  EXPECT_EQ(box.title, QStringLiteral("Nomenta"));
  EXPECT_EQ(box.icon, Dialogs::Icon::None);
  EXPECT_EQ(box.buttons, Dialogs::Buttons::Ok);
  // The window still opens; activations do not loop on the message.
  f.Form_Activate();
  f.Form_Activate();
  // After two more activations, two boxes are on record, the next one with the same generic text.
  // No settings window opens and no database file is created.
  EXPECT_EQ(rig.dialogs.boxes().size(), 2u);
  EXPECT_EQ(rig.dialogs.next().text, box.text);
  EXPECT_EQ(f.settingsWindow(), nullptr);
  EXPECT_FALSE(QFile::exists(rig.folder.dbFile()));
}

TEST(Form1Startup, NullColumnsReadAsEmptyAndNullLanguageAsIT) {
  ClientRig rig;
  // Every listed column set to NULL: text fields read as empty, the language falls back to "IT",
  // the checkboxes stay unchecked and the timer stays off. The start-up still reaches its last
  // step, switching to the HTML view.
  rig.folder.exec(
      QStringLiteral("UPDATE T_setting SET registrar = NULL, lingua = NULL, inoltra = NULL, not_mittente = NULL, "
                     "not_destinatario = NULL, not_smtp = NULL, autenticazione = NULL, not_user = NULL, "
                     "not_password = NULL, utilizzaSSL = NULL, not_porta = NULL, chkmsg = NULL"));
  Form1& f = rig.start();
  EXPECT_EQ(f.registrar->text(), QString());
  EXPECT_EQ(f.lang->text(), QStringLiteral("IT"));
  EXPECT_FALSE(f.inoltra->isChecked());
  EXPECT_EQ(f.not_password->text(), QString());
  EXPECT_FALSE(f.Timer1->isActive());
  EXPECT_FALSE(f.WebBrowser2->isHidden()) << "the start-up ran to its end";
}

TEST(Form1Startup, FieldsFromTheRowAndTheTimer) {
  ClientRig rig;
  // The SMTP password is stored through EnDeCrypt and shown decrypted, accents included.
  // autenticazione is not set, so its box stays unchecked. chkmsg 1 starts Timer1 at 60000 ms.
  rig.folder.setSettings({{QStringLiteral("inoltra"), 1},
                          {QStringLiteral("not_mittente"), QStringLiteral("noc@registrar.it")},
                          {QStringLiteral("not_smtp"), QStringLiteral("smtp.registrar.it")},
                          {QStringLiteral("not_password"), EnDeCrypt(QStringLiteral("smtp-ségreto"))},
                          {QStringLiteral("not_porta"), 587},
                          {QStringLiteral("utilizzaSSL"), 1},
                          {QStringLiteral("lingua"), QStringLiteral("EN")},
                          {QStringLiteral("chkmsg"), 1}});
  Form1& f = rig.start();
  EXPECT_TRUE(f.inoltra->isChecked());
  EXPECT_EQ(f.not_mittente->text(), QStringLiteral("noc@registrar.it"));
  EXPECT_EQ(f.not_password->text(), QStringLiteral("smtp-ségreto"));
  EXPECT_EQ(f.not_porta->text(), QStringLiteral("587"));
  EXPECT_TRUE(f.utilizzaSSL->isChecked());
  EXPECT_FALSE(f.autenticazione->isChecked());
  EXPECT_EQ(f.lang->text(), QStringLiteral("EN"));
  EXPECT_TRUE(f.Timer1->isActive());
  EXPECT_EQ(f.Timer1->interval(), 60000);
  // start_timer on a running timer keeps it; ferma_timer stops it.
  f.start_timer();
  EXPECT_EQ(f.Timer1->interval(), 60000);
  f.ferma_timer();
  EXPECT_FALSE(f.Timer1->isActive());
}

TEST(Form1Startup, MissingTableOrColumnStopsTheSequence) {
  struct Case {
    const char* sql;
    const char* description;
  };
  // A missing table and a missing column each give exactly one "Error ..." box containing the
  // database's own description.
  for (const Case c : {Case{"DROP TABLE T_respXML", "no such table: T_respXML"},
                       Case{"ALTER TABLE T_setting DROP COLUMN chkmsg", "no such column: chkmsg"}}) {
    ClientRig rig;
    rig.folder.exec(QString::fromLatin1(c.sql));
    Form1& f = rig.start();
    ASSERT_EQ(rig.dialogs.boxes().size(), 1u);
    const auto box = rig.dialogs.next();
    EXPECT_TRUE(box.text.contains(QString::fromLatin1(c.description))) << box.text.toStdString();
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Error ")));
    // The steps after the failing one are skipped: the view was not switched.
    EXPECT_TRUE(f.textView->isEnabled());
  }
}

TEST(Form1Layout, ResizeClampsToOnePixel) {
  ClientRig rig;
  rig.configure();
  Form1& f = rig.start();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  f.resize(1200, 900);
  QApplication::processEvents();
  const QRect outer = f.frameGeometry();
  // The outer size in pixels is turned into twips at 15 per pixel, reduced, and turned back. For
  // example, an outer width of 1216 gives (18240 - 4250) / 15 = 932.
  EXPECT_EQ(f.Text1->width(), (outer.width() * 15 - 4250) / 15);
  EXPECT_EQ(f.WebBrowser2->height(), (outer.height() * 15 - 850) / 15);
  EXPECT_EQ(f.Text1->pos(), QPoint(twips(3960), twips(240)));
  f.resize(200, 40);
  QApplication::processEvents();
  // At 200×40 the formulas go to zero or below, and ctrlnum clamps the sizes to 1: ctrlnum(0) and
  // ctrlnum(-5) are 1, while 7 stays 7.
  EXPECT_EQ(f.Text1->width(), 1);
  EXPECT_EQ(f.WebBrowser2->width(), 1);
  EXPECT_EQ(f.Text1->height(), 1);
  EXPECT_EQ(f.WebBrowser2->height(), 1);
  EXPECT_EQ(ctrlnum(0), 1);
  EXPECT_EQ(ctrlnum(-5), 1);
  EXPECT_EQ(ctrlnum(7), 7);
}

TEST(Form1Buttons, MessaggiResetsCaptionAndCounter) {
  ClientRig rig;
  Form1& f = rig.start();
  f.nuoviMessaggi = 3;
  f.Command3->setText(QStringLiteral("3 messaggi"));
  EXPECT_EQ(announced(f.Command3), QStringLiteral("3 messaggi")) << "a screen reader hears the caption as it stands";
  QFont bold = f.Command3->font();
  bold.setBold(true);
  f.Command3->setFont(bold);
  // Clicking Command3 resets the caption, the bold font and the new-message counter.
  // waitForArchives lets the work started by the click finish before the checks.
  QTest::mouseClick(f.Command3, Qt::LeftButton);
  waitForArchives();
  EXPECT_EQ(f.Command3->text(), QStringLiteral("messaggi"));
  EXPECT_EQ(announced(f.Command3), QStringLiteral("messaggi"));
  EXPECT_FALSE(f.Command3->font().bold());
  EXPECT_EQ(f.nuoviMessaggi, 0);
}

TEST(Form1Buttons, CloseLogsOutAndClosesTheOtherWindows) {
  ClientRig rig;
  Form1& f = rig.start();
  rig.configure();
  f.Form_Activate();
  // The settings window is opened from its button so the test can check that closing Form1 also
  // closes it.
  QTest::mouseClick(f.btnsettings, Qt::LeftButton);
  ASSERT_NE(f.settingsWindow(), nullptr);
  QPointer<QWidget> settingsWindow = f.settingsWindow();
  f.close();
  QApplication::processEvents();
  EXPECT_TRUE(settingsWindow.isNull() || !settingsWindow->isVisible());
  // Only one POST, and it is the logout: the earlier activation sent nothing.
  const auto posts = rig.server->posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_NE(posts[0].body.find("<logout/>"), std::string::npos);
}

TEST(Form1Buttons, CloseDuringASlowExchangeLogsOutOnceItEnds) {
  ClientRig rig;
  rig.configure();
  Form1& f = rig.start();
  f.Form_Activate();
  f.show();
  // The hello answer is delayed 1500 ms, and the close fires at 300 ms, while the exchange is
  // still running.
  TestHttpsServer::Answer slow{"<epp><greeting><svID>lento</svID></greeting></epp>"};
  slow.delay = std::chrono::milliseconds(1500);
  rig.server->queueAnswer(slow);
  QTimer::singleShot(300, &f, [&f] { f.close(); });  // the operator closes the window meanwhile
  QTest::mouseClick(f.hallo, Qt::LeftButton);
  // The hello still completes, and the logout goes out only after it: exactly two POSTs, hello
  // first.
  EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("lento"))) << "the exchange ran to its end";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f.isVisible(); }, 5000));
  const auto posts = rig.server->posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_NE(posts[0].body.find("<hello/>"), std::string::npos);
  EXPECT_NE(posts[1].body.find("<logout/>"), std::string::npos);
}

// A secondary window for the helper's test: it may refuse to close, and may ask
// for its own kind while it closes.
class ProbeWindow : public QWidget {
 public:
  explicit ProbeWindow(Form1& main) : main_(main) {}
  // refuseClose makes closeEvent ignore the close. reopenInto makes closeEvent ask openWindow for
  // a window of its own kind while closing, and keeps the result in reopened.
  bool refuseClose = false;
  QPointer<ProbeWindow>* reopenInto = nullptr;
  ProbeWindow* reopened = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override {
    if (refuseClose) {
      e->ignore();
      return;
    }
    // Called before accept, so at this point the slot still points at this closing window, and
    // openWindow must not hand it back.
    if (reopenInto) reopened = main_.openWindow(*reopenInto);
    e->accept();
  }

 private:
  Form1& main_;
};

TEST(Form1Windows, OneHelperOpensBringsForwardAndNeverPicksAClosingWindow) {
  ClientRig rig;
  Form1& f = rig.start();
  QPointer<ProbeWindow> slot;
  // openWindow creates, shows and marks the window WA_DeleteOnClose. A second call with the same
  // slot returns the window already open.
  ProbeWindow* first = f.openWindow(slot);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_EQ(f.openWindow(slot), first) << "the open window is brought forward, not doubled";
  // A refused close leaves it open, and it is still the one brought forward.
  first->refuseClose = true;
  EXPECT_FALSE(first->close());
  EXPECT_EQ(f.openWindow(slot), first);
  // Asked for while it closes: a new window, not the one on its way out.
  first->refuseClose = false;
  first->reopenInto = &slot;
  QPointer<ProbeWindow> old(first);
  EXPECT_TRUE(first->close());
  ASSERT_NE(first->reopened, nullptr);
  EXPECT_NE(first->reopened, first);
  QPointer<ProbeWindow> second(first->reopened);
  // Runs the deferred deletion queued by WA_DeleteOnClose, so the old window is gone and the slot
  // holds only the new one.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(old.isNull());
  ASSERT_FALSE(second.isNull());
  EXPECT_TRUE(second->isVisible());
  EXPECT_EQ(slot.data(), second.data());
  // A window that cannot load is dropped.
  QPointer<ProbeWindow> refused;
  // A loader returning false makes openWindow return null and leaves the slot empty.
  EXPECT_EQ(f.openWindow(refused, [](ProbeWindow&) { return false; }), nullptr);
  EXPECT_TRUE(refused.isNull());
  second->close();
}

TEST(TemplateFetch, AsksTheServiceAndEmptiesText1) {
  ClientRig rig;
  rig.configure();
  Form1& f = rig.start();
  f.Form_Activate();
  f.Text1->setPlainText(QStringLiteral("qualcosa"));
  // GetXML fetches the named template and empties Text1.
  const QString xml = f.GetXML(QStringLiteral("check-domain"));
  EXPECT_TRUE(xml.contains(QStringLiteral("<domain:name>[DOMAIN]</domain:name>")));
  EXPECT_EQ(f.Text1->toPlainText(), QString());
  const auto gets = rig.server->gets();
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].path, "/nomenta/getXml.asp");
  EXPECT_EQ(gets[0].params.at("comando"), "check-domain");
  EXPECT_EQ(gets[0].params.at("reg"), "DEMO-REG");
  EXPECT_EQ(gets[0].params.at("ver"), "3.2");
  // The query carries comando, reg, ver and rnd in that order, with rnd being 3 to 64 non-space
  // characters.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^comando=check-domain&reg=DEMO-REG&ver=3\\.2&rnd=\\S{3,64}$"))
                  .match(QString::fromStdString(gets[0].query))
                  .hasMatch())
      << gets[0].query;
}

TEST(TemplateFetch, FailuresShowTheMessageAndEmptyText1) {
  enum Kind { Unreachable, Untrusted, Unknown };
  // Port 1 for an unreachable host, a client trusting only a different CA, and an unknown template
  // name. Each returns an empty string, empties Text1 and shows one Information box with
  // kUnreachable.
  for (Kind kind : {Unreachable, Untrusted, Unknown}) {
    ClientRig rig;
    if (kind == Unreachable) rig.ctx.urlTemplate = QStringLiteral("https://127.0.0.1:1/nomenta/");
    std::unique_ptr<HttpClient> other;
    if (kind == Untrusted) {
      // A client that trusts another CA only: the server's certificate fails.
      QTemporaryDir otherCa;
      const TlsFiles foreign = makeTls(otherCa.path().toStdString());
      other = std::make_unique<HttpClient>(QString::fromStdString(foreign.caPem));
      rig.ctx.http = other.get();
    }
    Form1& f = rig.start();
    f.Text1->setPlainText(QStringLiteral("comando precedente"));
    const QString xml = f.GetXML(kind == Unknown ? QStringLiteral("nessuno") : QStringLiteral("hello"));
    EXPECT_EQ(xml, QString()) << kind;
    EXPECT_EQ(f.Text1->toPlainText(), QString());
    ASSERT_EQ(rig.dialogs.boxes().size(), 1u) << kind;
    const auto box = rig.dialogs.next();
    EXPECT_EQ(box.text, kUnreachable);
    EXPECT_EQ(box.title, QStringLiteral("Nomenta"));
    EXPECT_EQ(box.icon, Dialogs::Icon::Information);
    if (kind == Untrusted) {
      // With the foreign CA, the TLS handshake fails before any GET reaches the server.
      EXPECT_TRUE(rig.server->gets().empty()) << "nothing crossed an untrusted TLS";
    }
  }
}

TEST(TemplateFetch, BusyBoxLetsTheOperatorAbandonWithoutMessage) {
  ClientRig rig;
  TestHttpsServer::Answer slow;
  slow.body = "<epp/>";
  slow.delay = std::chrono::milliseconds(2500);
  // The hello template answers after 2500 ms. At 1200 ms the timer finds the visible busy box and
  // clicks its cancel button.
  rig.server->overrideTemplate("hello", slow);
  Form1& f = rig.start();
  bool sawBox = false;
  QTimer::singleShot(1200, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QLatin1String("busyBox") && w->isVisible()) {
        sawBox = true;
        EXPECT_TRUE(w->findChild<QLabel*>()->text().startsWith(QStringLiteral("Comunicazione con il server")));
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("busyCancel")), Qt::LeftButton);
      }
    }
  });
  // After the cancel, GetXML returns an empty string and shows no message box, since none is
  // scripted. The client is no longer busy afterwards.
  const QString xml = f.GetXML(QStringLiteral("hello"));
  EXPECT_TRUE(sawBox);
  EXPECT_EQ(xml, QString());
  EXPECT_FALSE(rig.http->busy());
}

TEST(Tokens, StrRndIsAValidTransactionIdAndChanges) {
  ClientRig rig;
  Form1& f = rig.start();
  QSet<QString> seen;
  // Each of 200 tokens is 3 to 64 characters with no whitespace, comma, dot or slash. More than
  // 190 distinct values allows only a few repeats.
  for (int i = 0; i < 200; ++i) {
    const QString t = f.strRnd();
    EXPECT_GE(t.size(), 3);
    EXPECT_LE(t.size(), 64);
    EXPECT_FALSE(t.contains(QRegularExpression(QStringLiteral("[\\s,./]")))) << t.toStdString();
    seen.insert(t);
  }
  EXPECT_GT(seen.size(), 190);
  // remove(' ') drops only the space, so the expected value keeps the colons of the time. It is
  // the random value's digits, then day, month and year, then the time.
  EXPECT_EQ(strRnd(0.25, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
            QStringLiteral("025000000002012026 03:04:05").remove(' '));
}

}  // namespace

namespace {

// The test rig's own promise: a box nobody took fails the test.
TEST(ScriptedDialogsRig, UntakenOrMismatchedBoxesFailTheTest) {
  // A ScriptedDialogs destroyed with a box still untaken records a non-fatal failure naming that
  // box.
  EXPECT_NONFATAL_FAILURE(
      {
        ScriptedDialogs d;
        d.messageBox(QStringLiteral("Comando Fallito"), QStringLiteral("Nomenta"), Dialogs::Icon::Critical,
                     Dialogs::Buttons::Ok);
      },
      "a box the test did not expect: \"Comando Fallito\"");
  ScriptedDialogs d;
  d.messageBox(QStringLiteral("Comando Fallito"), QStringLiteral("Nomenta"), Dialogs::Icon::Critical,
               Dialogs::Buttons::Ok);
  // expectBox with the wrong icon returns false yet still takes the box, so the next expectBox
  // finds nothing left.
  EXPECT_FALSE(d.expectBox(QStringLiteral("Comando Fallito"), Dialogs::Icon::Information));
  EXPECT_FALSE(d.expectBox(QStringLiteral("altro"), Dialogs::Icon::Critical)) << "nothing left to take";
}

}  // namespace
