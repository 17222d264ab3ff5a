// The settings window: loading, checks, saving, hand-over to the main window.
#include "core/Form1.h"
#include "core/TextHelpers.h"
#include "settings/settings.h"
#include "storage/Cipher.h"
#include "tests/support/ClientRig.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Clicks the main window's settings button and returns the window Form1 then reports. It throws
// instead of handing back a reference to nothing, so a test whose window did not open fails at
// once. A successful save closes the window, so callers open it anew rather than keep an old
// reference.
settings& openSettings(Form1& f) {
  QTest::mouseClick(f.btnsettings, Qt::LeftButton);
  settings* s = f.settingsWindow();
  if (!s) throw std::runtime_error("settings window did not open");
  return *s;
}

// Types as the operator would; characters the test keyboard lacks are inserted.
void type(QLineEdit* box, const QString& text) {
  // Clearing first makes the typed text replace what the loaded row put there. Typing an empty
  // string therefore just empties the box, which is how the problem-list test blanks its required
  // fields.
  box->clear();
  for (QChar c : text) {
    // ASCII characters go through real key clicks, so validators and handlers see keystrokes as
    // from an operator. Others are inserted directly: "smtp pw ü" is eight key clicks and one
    // insert.
    if (c.unicode() < 128)
      QTest::keyClicks(box, QString(c));
    else
      box->insert(QString(c));
  }
}

void tick(QCheckBox* box, bool on) {
  // Clicks only when the state differs, so tick(box, true) on a ticked box leaves it ticked
  // instead of toggling it off. The click lands at (4, 4) inside the widget.
  if (box->isChecked() != on) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
}

// Seeds the stored row with encrypted passwords, a Null language and autologin on, then checks
// that each value reaches its control in the window.
TEST(SettingsWindow, LoadsTheRow) {
  ClientRig rig;
  rig.folder.setSettings({{QStringLiteral("registrar"), QStringLiteral("DEMO-REG")},
                          {QStringLiteral("password"), EnDeCrypt(QStringLiteral("epp-pw"))},
                          {QStringLiteral("eppurl"), QStringLiteral("epp.nic.example/epp")},
                          {QStringLiteral("ns3"), QStringLiteral("ns3.example.it")},
                          {QStringLiteral("techid"), QStringLiteral("TECH1")},
                          {QStringLiteral("autologin"), 1},
                          {QStringLiteral("lingua"), QVariant()},
                          {QStringLiteral("not_password"), EnDeCrypt(QStringLiteral("smtp-pw"))}});
  Form1& f = rig.start();
  settings& s = openSettings(f);
  EXPECT_EQ(s.windowTitle(), QStringLiteral(" Nomenta - Settings"));
  EXPECT_EQ(s.registrar->text(), QStringLiteral("DEMO-REG"));
  EXPECT_EQ(s.password->text(), QStringLiteral("epp-pw"));
  EXPECT_EQ(s.password->echoMode(), QLineEdit::Password);
  EXPECT_EQ(s.eppurl->text(), QStringLiteral("epp.nic.example/epp"));
  EXPECT_EQ(s.ns3->text(), QStringLiteral("ns3.example.it"));
  EXPECT_EQ(s.techid->text(), QStringLiteral("TECH1"));
  EXPECT_EQ(s.lingua->text(), QStringLiteral("IT")) << "a Null language shows IT";
  EXPECT_TRUE(s.Check1->isChecked());
  EXPECT_FALSE(s.Check2->isChecked());
  EXPECT_FALSE(s.inoltra->isChecked());
  EXPECT_FALSE(s.not_mittente->isEnabled());
  EXPECT_FALSE(s.utilizzaSSL->isEnabled());
  EXPECT_EQ(s.not_password->text(), QStringLiteral("smtp-pw"));
  EXPECT_FALSE(s.importa->isEnabled());
  // Accessible names come from the labels; descriptions are the control names.
  EXPECT_EQ(s.registrar->accessibleName(), QStringLiteral("Registrar *"));
  // The accessible description is the control's object name, while the accessible name comes from
  // its label's text.
  EXPECT_EQ(s.registrar->accessibleDescription(), QStringLiteral("registrar"));
  EXPECT_EQ(announced(s.Check2), QStringLiteral("Effettua automaticamente il pollreq"));
  auto* lbl = s.findChild<QLabel*>(QStringLiteral("lbl_not_porta"));
  ASSERT_NE(lbl, nullptr);
  // The label is the port box's buddy, so the label's mnemonic and assistive tools lead to that
  // box.
  EXPECT_EQ(lbl->buddy(), s.not_porta);
  EXPECT_EQ(s.Frame1->title(), QStringLiteral("Parametri"));
  EXPECT_EQ(s.Frame2->title(), QStringLiteral("Inoltro"));
  EXPECT_EQ(s.Frame3->title(), QStringLiteral("Messaggi"));
  // Showing it again does not make a second one.
  QTest::mouseClick(f.btnsettings, Qt::LeftButton);
  // The same pointer shows that a second click reuses the open window instead of building another.
  EXPECT_EQ(f.settingsWindow(), &s);
}

TEST(SettingsWindow, SavesEveryFieldAndHandsThemOver) {
  ClientRig rig;
  Form1& f = rig.start();
  // The rig's starting row makes activation open the settings window by itself, so
  // settingsWindow() is already set here without a click.
  f.Form_Activate();  // the delivered row opens the window
  settings& s = *f.settingsWindow();
  type(s.registrar, QStringLiteral("DEMO-REG"));
  type(s.lingua, QStringLiteral("EN"));
  type(s.password, QStringLiteral("Pw'\"<&>1"));
  // The EPP address points at the rig's server, so the later automatic login in this test reaches
  // it.
  const QString epp = QString::fromStdString(rig.server->eppUrl());
  type(s.eppurl, epp);
  QLineEdit* ns[] = {s.ns1, s.ns2, s.ns3, s.ns4, s.ns5, s.ns6};
  for (int i = 0; i < 6; ++i) type(ns[i], QStringLiteral("ns%1.example.it").arg(i + 1));
  type(s.techid, QStringLiteral("TECH-01"));
  tick(s.Check1, true);
  tick(s.Check2, true);
  EXPECT_FALSE(s.dnssec->isChecked()) << "not accredited until said so";
  tick(s.dnssec, true);
  tick(s.inoltra, true);
  EXPECT_TRUE(s.not_mittente->isEnabled());
  type(s.not_mittente, QStringLiteral("noc+epp@registrar-1.it"));
  type(s.not_destinatario, QStringLiteral("Ops@Registrar.Example"));
  type(s.not_smtp, QStringLiteral("smtp.registrar.it"));
  type(s.not_porta, QStringLiteral("465"));
  tick(s.utilizzaSSL, true);
  tick(s.autenticazione, true);
  type(s.not_user, QStringLiteral("mailer"));
  type(s.not_password, QStringLiteral("smtp pw ü"));
  // Saving may delete the window; a QPointer becomes null then instead of dangling, which is why
  // the check accepts either null or hidden.
  QPointer<settings> guard(&s);
  QTest::mouseClick(s.Command1, Qt::LeftButton);
  // Lets a deferred close or deletion run before the window's state is checked.
  QApplication::processEvents();
  EXPECT_TRUE(guard.isNull() || !guard->isVisible()) << "a successful save closes the window";

  auto col = [&](const char* c) {
    return rig.folder.value(QStringLiteral("SELECT %1 FROM T_setting").arg(QLatin1String(c)));
  };
  EXPECT_EQ(col("registrar").toString(), QStringLiteral("DEMO-REG"));
  EXPECT_EQ(col("password").toString(), EnDeCrypt(QStringLiteral("Pw'\"<&>1")));
  // The stored password is EnDeCrypt of the typed text and differs from it, so the column never
  // holds it in clear.
  EXPECT_NE(col("password").toString(), QStringLiteral("Pw'\"<&>1"));
  EXPECT_EQ(col("eppurl").toString(), epp);
  EXPECT_EQ(col("ns6").toString(), QStringLiteral("ns6.example.it"));
  EXPECT_EQ(col("techid").toString(), QStringLiteral("TECH-01"));
  EXPECT_EQ(col("autologin").toInt(), 1);
  EXPECT_EQ(col("chkmsg").toInt(), 1);
  EXPECT_EQ(col("lingua").toString(), QStringLiteral("EN"));
  EXPECT_EQ(col("inoltra").toInt(), 1);
  EXPECT_EQ(col("not_mittente").toString(), QStringLiteral("noc+epp@registrar-1.it"));
  EXPECT_EQ(col("not_destinatario").toString(), QStringLiteral("Ops@Registrar.Example"));
  EXPECT_EQ(col("not_smtp").toString(), QStringLiteral("smtp.registrar.it"));
  EXPECT_EQ(col("autenticazione").toInt(), 1);
  EXPECT_EQ(col("not_user").toString(), QStringLiteral("mailer"));
  EXPECT_EQ(col("not_password").toString(), EnDeCrypt(QStringLiteral("smtp pw ü")));
  EXPECT_EQ(col("not_porta").toString(), QStringLiteral("465"));
  EXPECT_EQ(col("utilizzaSSL").toInt(), 1);
  EXPECT_EQ(col("dnssec").toInt(), 1);
  // Still one row: saving updates the existing row instead of adding one.
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT count(*) FROM T_setting")).toInt(), 1);

  // The main window holds the new values at once.
  EXPECT_EQ(f.registrar->text(), QStringLiteral("DEMO-REG"));
  EXPECT_EQ(f.password->text(), QStringLiteral("Pw'\"<&>1"));
  EXPECT_EQ(f.eppurl->text(), epp);
  EXPECT_EQ(f.lang->text(), QStringLiteral("EN"));
  EXPECT_TRUE(f.inoltra->isChecked());
  EXPECT_EQ(f.not_destinatario->text(), QStringLiteral("Ops@Registrar.Example"));
  EXPECT_EQ(f.not_password->text(), QStringLiteral("smtp pw ü"));
  EXPECT_EQ(f.not_porta->text(), QStringLiteral("465"));
  EXPECT_TRUE(f.autenticazione->isChecked());
  EXPECT_TRUE(f.utilizzaSSL->isChecked());
  EXPECT_TRUE(f.dnssec->isChecked());
  // Check2, stored as chkmsg 1, starts the main window's poll timer as soon as the settings are
  // saved.
  EXPECT_TRUE(f.Timer1->isActive());
  EXPECT_TRUE(rig.server->requests().empty()) << "saving sends nothing";

  // Opened anew, it shows what was stored.
  settings& again = openSettings(f);
  // A different object: the first window was closed on save, so opening builds a new one that
  // reads the stored row.
  EXPECT_NE(&again, guard.data());
  EXPECT_EQ(again.password->text(), QStringLiteral("Pw'\"<&>1"));
  EXPECT_EQ(again.not_password->text(), QStringLiteral("smtp pw ü"));
  EXPECT_EQ(again.ns1->text(), QStringLiteral("ns1.example.it"));
  EXPECT_TRUE(again.utilizzaSSL->isChecked());
  // The forwarding user box is enabled because inoltra was stored as 1.
  EXPECT_TRUE(again.not_user->isEnabled());

  // A main window started afterwards deciphers the same values.
  again.close();
  QApplication::processEvents();
  // A new Form1 on the same context reads the same folder. The forwarding password is already
  // deciphered at construction; the EPP password is checked after activation.
  Form1 next(rig.ctx);
  EXPECT_EQ(next.not_password->text(), QStringLiteral("smtp pw ü"));
  next.Form_Activate();
  EXPECT_EQ(next.password->text(), QStringLiteral("Pw'\"<&>1"));
  // Automatic login was ticked: the next run logs in with the stored password.
  const auto posts = rig.server->posts();
  ASSERT_EQ(posts.size(), 1u);
  // In the login XML, <, & and > appear as entities, while both quotes stay as typed.
  EXPECT_NE(posts[0].body.find("<pw>Pw'\"&lt;&amp;&gt;1</pw>"), std::string::npos) << posts[0].body;
  // The language saved as "EN" is sent in lower case.
  EXPECT_NE(posts[0].body.find("<lang>en</lang>"), std::string::npos);
  // Accredited for DNSSEC: the login declares the extensions of DS records.
  EXPECT_NE(posts[0].body.find("<extURI>urn:ietf:params:xml:ns:secDNS-1.1</extURI>"), std::string::npos);
  // With DNSSEC ticked, both DS extension URIs appear in the login.
  EXPECT_NE(posts[0].body.find("<extURI>http://www.nic.it/ITNIC-EPP/extsecDNS-1.0</extURI>"), std::string::npos);
}

// A database made before the DNSSEC setting gets its column at start-up, off,
// and the settings window saves it like the others.
TEST(SettingsWindow, AnOlderDatabaseGetsTheDnssecSettingOff) {
  ClientRig rig;
  rig.folder.exec(QStringLiteral("ALTER TABLE T_setting DROP COLUMN dnssec"));
  ASSERT_FALSE(rig.folder
                   .value(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('T_setting') "
                                         "WHERE name = 'dnssec'"))
                   .toBool());
  Form1& f = rig.start();
  // Start-up has added the column with 0, and the main window shows it unticked.
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT dnssec FROM T_setting")).toInt(), 0);
  EXPECT_FALSE(f.dnssec->isChecked());
  settings& s = openSettings(f);
  EXPECT_FALSE(s.dnssec->isChecked());
  type(s.registrar, QStringLiteral("DEMO-REG"));
  type(s.password, QStringLiteral("Demo-pw-1"));
  type(s.eppurl, QString::fromStdString(rig.server->eppUrl()));
  tick(s.dnssec, true);
  QTest::mouseClick(s.Command1, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT dnssec FROM T_setting")).toInt(), 1);
  EXPECT_TRUE(f.dnssec->isChecked());
  // A second start adds nothing twice.
  Form1 next(rig.ctx);
  // A second Form1 on the same folder starts and reads the saved 1, so the column is neither added
  // again nor reset.
  EXPECT_TRUE(next.dnssec->isChecked());
}

// Empties the required fields and ticks forwarding with its fields blank, then saves: every
// problem is reported together and nothing is stored.
TEST(SettingsWindow, ProblemListInOrderAndNothingWritten) {
  ClientRig rig;
  Form1& f = rig.start();
  settings& s = openSettings(f);
  type(s.registrar, QString());
  type(s.lingua, QString());
  type(s.password, QString());
  type(s.eppurl, QString());
  tick(s.inoltra, true);
  QTest::mouseClick(s.Command1, Qt::LeftButton);
  // A single box lists all the problems, not one box per problem.
  ASSERT_EQ(rig.dialogs.boxes().size(), 1u);
  const auto box = rig.dialogs.next();
  // Order: registrar, language, password, EPP address, then the forwarding lines (sender,
  // recipient, SMTP server, port), which appear only because forwarding is ticked.
  EXPECT_EQ(box.text,
            QStringLiteral("Inserire il registrar.\r\nInserire la lingua.\r\nInserire la passwword.\r\n"
                           "Inserire l'eppurl.\r\nInserire l'indirizzo e-mail del mittente correttamente.\r\n"
                           "Inserire l'indirizzo e-mail del destinatario correttamente.\r\n"
                           "Inserire l'indirizzo del server smtp.\r\nInserire la porta del server smtp.\r\n"));
  EXPECT_EQ(box.icon, Dialogs::Icon::Exclamation);
  EXPECT_EQ(box.title, QStringLiteral("Nomenta"));
  EXPECT_TRUE(s.isVisible());
  // The row still holds its earlier registrar "NOME-REG" and forwarding 0: a refused save writes
  // nothing.
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT registrar FROM T_setting")).toString(), QStringLiteral("NOME-REG"));
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT inoltra FROM T_setting")).toInt(), 0);
}

// "NOME-REG" exactly is refused as if it were empty; the lower-case form and a single space are
// accepted, so the check neither folds case nor trims.
TEST(SettingsWindow, RegistrarCheckAndForwardingOff) {
  struct Case {
    QString registrar;
    bool refused;
  };
  for (const Case& c : {Case{QStringLiteral("NOME-REG"), true}, Case{QStringLiteral("nome-reg"), false},
                        Case{QStringLiteral(" "), false}}) {
    ClientRig rig;
    Form1& f = rig.start();
    settings& s = openSettings(f);
    type(s.registrar, c.registrar);
    type(s.password, QStringLiteral("x"));
    type(s.eppurl, QStringLiteral("epp.example"));
    // Forwarding off: wrong forwarding fields are neither reported nor kept from the row.
    tick(s.inoltra, true);
    type(s.not_mittente, QStringLiteral("non un indirizzo"));
    tick(s.inoltra, false);
    QTest::mouseClick(s.Command1, Qt::LeftButton);
    if (c.refused) {
      ASSERT_EQ(rig.dialogs.boxes().size(), 1u);
      EXPECT_EQ(rig.dialogs.next().text, QStringLiteral("Inserire il registrar.\r\n"));
    } else {
      EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT registrar FROM T_setting")).toString(), c.registrar);
      EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT not_mittente FROM T_setting")).toString(),
                QStringLiteral("non un indirizzo"));
    }
  }
}

TEST(SettingsWindow, SaveSwitchesThePollTimer) {
  ClientRig rig;
  // The configured rig with chkmsg 1 starts with Timer1 running, so the test can check that saving
  // stops it and then restarts it.
  rig.configure();
  rig.folder.setSettings(
      {{QStringLiteral("password"), EnDeCrypt(QStringLiteral("pw"))}, {QStringLiteral("chkmsg"), 1}});
  Form1& f = rig.start();
  ASSERT_TRUE(f.Timer1->isActive());
  settings& s = openSettings(f);
  ASSERT_TRUE(s.Check2->isChecked());
  tick(s.Check2, false);
  QTest::mouseClick(s.Command1, Qt::LeftButton);
  // Checked right after the click with no event processing: the timer switches within the save
  // itself.
  EXPECT_FALSE(f.Timer1->isActive());
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT chkmsg FROM T_setting")).toInt(), 0);
  settings& s2 = openSettings(f);
  tick(s2.Check2, true);
  QTest::mouseClick(s2.Command1, Qt::LeftButton);
  EXPECT_TRUE(f.Timer1->isActive());
  EXPECT_EQ(f.Timer1->interval(), 60000);
}

TEST(SettingsWindow, PortBoxTakesDigitsOnlyAndAtMostFive) {
  ClientRig rig;
  rig.folder.setSettings({{QStringLiteral("inoltra"), 1}});
  Form1& f = rig.start();
  settings& s = openSettings(f);
  s.not_porta->clear();
  // Letters, the space, the minus and the plus are dropped, so "5a8 -+7" gives "587".
  QTest::keyClicks(s.not_porta, QStringLiteral("5a8 -+7"));
  EXPECT_EQ(s.not_porta->text(), QStringLiteral("587"));
  QTest::keyClick(s.not_porta, Qt::Key_Backspace);
  EXPECT_EQ(s.not_porta->text(), QStringLiteral("58"));
  QTest::keyClicks(s.not_porta, QStringLiteral("12345"));
  // From "58" only three of "12345" fit, giving "58123": the box holds at most five digits.
  EXPECT_EQ(s.not_porta->text(), QStringLiteral("58123"));
}

TEST(SettingsWindow, ForwardingSwitchEnablesTheEightControls) {
  ClientRig rig;
  Form1& f = rig.start();
  settings& s = openSettings(f);
  const QList<QWidget*> eight = {s.not_mittente, s.not_destinatario, s.not_smtp,  s.autenticazione,
                                 s.not_user,     s.not_password,     s.not_porta, s.utilizzaSSL};
  // All eight start disabled, because the rig's row has forwarding off.
  for (QWidget* w : eight) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  tick(s.inoltra, true);
  for (QWidget* w : eight) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  tick(s.inoltra, false);
  for (QWidget* w : eight) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

// Every check box with a handler reacts to every change of its state: a mouse
// click, the space bar, code, and an assistive technology's toggle action.
TEST(CheckBoxes, HandlersRunOnEveryChangeOfState) {
  ClientRig rig;
  Form1& f = rig.start();
  // Opening the XML view shows the verify box, so its handler's effect on Command2 can be
  // observed.
  f.xmlview_Click();  // the verify box is shown in the XML view
  settings& s = openSettings(f);
  struct Case {
    QCheckBox* box;
    std::function<bool()> effect;
    const char* what;
  };
  const std::vector<Case> cases = {
      {f.verificaxml, [&] { return !f.Command2->isHidden(); }, "verificaxml shows send epp command"},
      {s.inoltra, [&] { return s.not_mittente->isEnabled() && s.utilizzaSSL->isEnabled(); },
       "inoltra enables the forwarding controls"},
  };
  enum Way { Accessibility, Mouse, Keyboard, Code };
  for (const Case& c : cases) {
    for (Way way : {Accessibility, Mouse, Keyboard, Code}) {
      // Each way starts unchecked with no effect, because the inner loop always ends by setting
      // the box to false.
      ASSERT_FALSE(c.box->isChecked());
      ASSERT_FALSE(c.effect()) << c.what;
      for (bool on : {true, false}) {
        switch (way) {
          case Accessibility:
            // The accessible toggle, the mouse click and the space bar each flip the state; only
            // the Code case sets it to `on`. The two agree because the box starts unchecked.
            toggleAccessibly(c.box);
            break;
          case Mouse:
            QTest::mouseClick(c.box, Qt::LeftButton, {}, QPoint(4, 4));
            break;
          case Keyboard:
            QTest::keyClick(c.box, Qt::Key_Space);
            break;
          case Code:
            c.box->setChecked(on);
            break;
        }
        EXPECT_EQ(c.box->isChecked(), on) << c.what << " way " << way;
        // The handler's effect must follow the state after every change, whichever way caused it.
        EXPECT_EQ(c.effect(), on) << c.what << " way " << way;
      }
    }
  }
}

TEST(AddressTest, AcceptsRealAddressesAndRefusesBrokenOnes) {
  struct Case {
    const char* address;
    bool valid;
  };
  // Refused cases include a one-letter top-level domain, a trailing space, a doubled @, an
  // underscore in the host, a digit in the top-level domain and an empty local part.
  const Case cases[] = {
      {"mario.rossi@example.it", true},
      {"Mario.Rossi@Example.IT", true},
      {"noc+epp@registrar.it", true},
      {"ops2@registrar-1.example", true},
      {"a_b%c@host.museum", true},
      {"x@sub.domain.co", true},
      {"", false},
      {"senza-chiocciola.it", false},
      {"nome@senzapunto", false},
      {"nome @example.it", false},
      {"nome@example.i", false},
      {"nome@example.it ", false},
      {"nome@@example.it", false},
      {"nome@exa_mple.it", false},
      {"nome@example.1t", false},
      {"@example.it", false},
  };
  // Each address is built with fromUtf8 as written; the empty string must be refused like the
  // other broken ones.
  for (const Case& c : cases) EXPECT_EQ(isEmailValid(QString::fromUtf8(c.address)), c.valid) << c.address;
}

}  // namespace
