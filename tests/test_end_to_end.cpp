// The client against the real template service and the real sandbox registry.
#include "contacts/checkContatti.h"
#include "contacts/creaContatto.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "core/modificaPassword.h"
#include "domains/creaDominio.h"
#include "storage/Cipher.h"
#include "tests/support/EndToEndRig.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

TEST(EndToEnd, SessionAndPasswordChangeAgainstTheSandbox) {
  EndToEndRig rig(true);
  ScriptedDialogs& dialogs = rig.dialogs;
  TempAppFolder& folder = rig.folder;
  AppContext& ctx = rig.ctx;
  {
    Form1 f(ctx);
    f.Form_Activate();  // automatic login
    EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<result code=\"1000\">")))
        << f.Text1->toPlainText().toStdString();
    EXPECT_TRUE(f.bodyHtml().contains(QStringLiteral("Command completed successfully")));

    QTest::mouseClick(f.hallo, Qt::LeftButton);
    EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<svID>Nomenta sandbox registry</svID>")));

    QTest::mouseClick(f.login, Qt::LeftButton);  // a second login: the session is open
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_TRUE(
        dialogs.expectBox(QStringLiteral("La sessione risulta essere già aperta."), Dialogs::Icon::Information));

    // The password change: logout, new-password, logout, login with the new one.
    QTest::mouseClick(f.Command1, Qt::LeftButton);
    modificaPassword* w = f.modificaPasswordWindow();
    ASSERT_NE(w, nullptr);
    QTest::keyClicks(w->oldpasswd, QStringLiteral("Demo-pw-1"));
    QTest::keyClicks(w->newpasswd, QStringLiteral("Nuova&pw-2"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    ASSERT_EQ(dialogs.boxes().size(), 2u) << dialogs.texts().join("|").toStdString();
    EXPECT_TRUE(dialogs.expectBox(QStringLiteral("Password modificata con successo"), Dialogs::Icon::Information));
    EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<result code=\"1000\">")))
        << "the login with the new password";
    EXPECT_EQ(folder.value(QStringLiteral("SELECT password FROM T_setting")).toString(),
              EnDeCrypt(QStringLiteral("Nuova&pw-2")));
    f.close();  // logs out
    EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<result code=\"1500\">")));
  }
  // A new run logs in with the stored password.
  auto http2 = rig.sandbox.client();
  ctx.http = http2.get();
  Form1 again(ctx);
  again.Form_Activate();
  EXPECT_TRUE(again.Text1->toPlainText().contains(QStringLiteral("<result code=\"1000\">")));
}

TEST(EndToEnd, RegistryFaultsReachTheOperatorAsMessages) {
  EndToEndRig rig(false);
  SandboxProcess& sandbox = rig.sandbox;
  ScriptedDialogs& dialogs = rig.dialogs;
  Form1 f(rig.ctx);
  f.Form_Activate();
  QTest::mouseClick(f.login, Qt::LeftButton);
  ASSERT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<result code=\"1000\">")));

  // A dropped connection: the command stays, the operator is told.
  ASSERT_TRUE(sandbox.control("fault?kind=drop").ok);
  QTest::mouseClick(f.hallo, Qt::LeftButton);
  ASSERT_EQ(dialogs.boxes().size(), 1u);
  EXPECT_TRUE(dialogs.next().text.startsWith(QStringLiteral("Server non raggiungibile o errore di sistema.")));
  EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<hello/>")));

  // Bytes that are not XML: shown as they came, the view does not break.
  ASSERT_TRUE(sandbox.control("fault?kind=garbage").ok);
  QTest::mouseClick(f.hallo, Qt::LeftButton);
  EXPECT_TRUE(f.bodyHtml().startsWith(QStringLiteral("<pre>")));
  EXPECT_EQ(dialogs.boxes().size(), 1u);

  // An expired session: the operator is asked to log in again.
  ASSERT_TRUE(sandbox.control("fault?kind=expire").ok);
  f.Text1->setPlainText(
      QString::fromStdString(fillTemplate("check-domain", {{"[DOMAIN]", "libero.it"}, {"[CLIENTTRID]", "ABC-1"}})));
  f.Command2_Click();
  ASSERT_EQ(dialogs.boxes().size(), 2u);
  EXPECT_TRUE(dialogs.expectBox(QStringLiteral("Sessione inattiva o scaduta effettuare il login."),
                                Dialogs::Icon::Information));
}

// The result code of the answer in Text1.
int code(Form1& f) { return resultCode(f.Text1->toPlainText().toStdString()); }

// Types a contact into the open editor, as the operator would, and chooses its lists.
void fillContact(Form1& f, const QStringList& values, int typePosition, int entityPosition = -1) {
  creaContatto* e = f.creaContattoWindow();
  ASSERT_NE(e, nullptr);
  QLineEdit* boxes[] = {e->CONTACT_ID, e->CONTACT_NAME, e->CONTACT_ORG, e->ADDRESS,   e->CITY,
                        e->STATE,      e->ZIPCODE,      e->COUNTRY,     e->TELEPHONE, e->EMAIL,
                        e->PUBBLISH,   e->passwd,       e->CONTACT_NT,  e->CONTACT_CF};
  for (int i = 0; i < values.size(); ++i) {
    boxes[i]->clear();
    QTest::keyClicks(boxes[i], values[i]);
  }
  if (typePosition >= 0) e->Combo1->setCurrentIndex(typePosition);
  if (entityPosition >= 0) e->ComboEntity->setCurrentIndex(entityPosition);
}

TEST(EndToEnd, ContactsThroughTheWindows) {
  EndToEndRig rig(true);
  Form1 f(rig.ctx);
  f.Form_Activate();
  ASSERT_EQ(code(f), 1000) << "logged in";

  // A company registrant that is a school, with its code.
  f.Command7_Click();
  fillContact(f,
              {"SCUOLA1", "Mario Preside", "Scuola Paritaria Srl", "Via delle Scuole 3", "Pisa", "PI", "56122", "IT",
               "+39.050555111", "segreteria@scuola.example", "true", "Scuola-pw1", "IT", "01234567890"},
              0, 7);
  QTest::keyClicks(f.creaContattoWindow()->schoolcode, QStringLiteral("PIPS01500A"));
  QTest::mouseClick(f.creaContattoWindow()->Command4, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
  QApplication::processEvents();
  EXPECT_EQ(f.creaContattoWindow(), nullptr);

  // A technical contact.
  f.Command7_Click();
  fillContact(f,
              {"TECNICO1", "Luca Bianchi & C", "", "Via Roma 1", "Milano", "MI", "20121", "IT", "+39.0212345",
               "tech@hosting.example", "false", "Tecnico-pw1"},
              1);
  QTest::mouseClick(f.creaContattoWindow()->Command4, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();

  // A natural person.
  f.Command7_Click();
  fillContact(f,
              {"PERSONA1", "Anna & Co", "", "Corso Italia 40", "Firenze", "FI", "50123", "IT", "+39.055123456",
               "anna@example.it", "true", "Persona-pw1", "IT", "VRDNNA80A41D612X"},
              0, 0);
  QTest::mouseClick(f.creaContattoWindow()->Command4, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
  QApplication::processEvents();

  // Each read back into the editor.
  struct Back {
    const char* id;
    QString entity;
    bool nameOpen;
  };
  for (const Back& b : {Back{"SCUOLA1", QStringLiteral("Istituto scolastico paritario con finalità di lucro"), true},
                        Back{"TECNICO1", QString(), true}, Back{"PERSONA1", QStringLiteral("Persona fisica"), false}}) {
    rig.dialogs.answerInput(QString::fromLatin1(b.id));
    f.Command8_Click();
    rig.dialogs.next();
    ASSERT_EQ(code(f), 1000) << b.id;
    creaContatto* e = f.creaContattoWindow();
    ASSERT_NE(e, nullptr) << b.id;
    EXPECT_EQ(e->CONTACT_ID->text(), QString::fromLatin1(b.id));
    EXPECT_EQ(e->ComboEntity->currentText(), b.entity) << b.id;
    EXPECT_EQ(e->CONTACT_NAME->isEnabled(), b.nameOpen) << b.id;
    if (QLatin1String(b.id) == QLatin1String("SCUOLA1")) {
      EXPECT_EQ(e->schoolcode->text(), QStringLiteral("PIPS01500A"));
      EXPECT_EQ(e->CONTACT_ORG->text(), QStringLiteral("Scuola Paritaria Srl"));
    }
    if (QLatin1String(b.id) == QLatin1String("TECNICO1")) {
      EXPECT_EQ(e->CONTACT_NAME->text(), QStringLiteral("Luca Bianchi & C"));
      EXPECT_TRUE(e->CONTACT_ORG->isEnabled());
      EXPECT_EQ(e->Combo1->currentText(), QStringLiteral("Tech admin"));
    }
    if (QLatin1String(b.id) == QLatin1String("PERSONA1")) {
      // The natural person moves: the change goes through, the name untouched.
      e->CITY->clear();
      QTest::keyClicks(e->CITY, QStringLiteral("Prato"));
      QTest::mouseClick(e->Command3, Qt::LeftButton);
      ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
      f.info_contact(QStringLiteral("PERSONA1"));
      ASSERT_EQ(code(f), 1000);
      EXPECT_EQ(elementText(f.Text1->toPlainText().toStdString(), "contact:city"), "Prato");
      EXPECT_EQ(elementText(f.Text1->toPlainText().toStdString(), "contact:name"), "Anna & Co");
    } else {
      e->close();
    }
    QApplication::processEvents();
  }

  // A domain links the school and the technical contact.
  f.Command12_Click();
  creaDominio* d = f.creaDominioWindow();
  ASSERT_NE(d, nullptr);
  QTest::keyClicks(d->DOMAIN, QStringLiteral("scuola-paritaria.it"));
  QTest::keyClicks(d->NS[0], QStringLiteral("ns1.scuola-paritaria.it"));
  QTest::keyClicks(d->IP[0], QStringLiteral("192.0.2.10"));
  QTest::keyClicks(d->NS[1], QStringLiteral("ns2.dns-esterno.net"));
  QTest::keyClicks(d->REGISTRANT_ID, QStringLiteral("SCUOLA1"));
  QTest::keyClicks(d->ADMIN_ID, QStringLiteral("SCUOLA1"));
  QTest::keyClicks(d->TECH_ID, QStringLiteral("TECNICO1"));
  QTest::keyClicks(d->AUTHCODE, QStringLiteral("Scuola&auth1"));
  QTest::mouseClick(d->Command1, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();

  // Delete: the free one goes; the linked one is refused, as the rendered answer shows.
  for (const auto& [id, expected] : {std::pair{"PERSONA1", 1000}, std::pair{"TECNICO1", 2305}}) {
    rig.dialogs.answerInput(QString::fromLatin1(id));
    rig.dialogs.answerYesNo(Dialogs::Answer::Yes);
    f.Command9_Click();
    rig.dialogs.next();
    rig.dialogs.next();
    EXPECT_EQ(code(f), expected) << id;
  }
  EXPECT_TRUE(f.bodyHtml().contains(QStringLiteral("Object association prohibits operation")));

  // Check them all.
  f.Command5_Click();
  checkContatti* c = f.checkContattiWindow();
  ASSERT_NE(c, nullptr);
  const QStringList ids = {"SCUOLA1", "TECNICO1", "PERSONA1", "NUOVO1", "SCUOLA1"};
  for (int i = 0; i < 5; ++i) QTest::keyClicks(c->ids()[i], ids[i]);
  QTest::mouseClick(c->Command1, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000);
  const std::string answer = f.Text1->toPlainText().toStdString();
  EXPECT_NE(answer.find("<contact:id avail=\"0\">SCUOLA1</contact:id>"), std::string::npos);
  EXPECT_NE(answer.find("<contact:id avail=\"0\">TECNICO1</contact:id>"), std::string::npos);
  EXPECT_NE(answer.find("<contact:id avail=\"1\">PERSONA1</contact:id>"), std::string::npos);
  EXPECT_NE(answer.find("<contact:id avail=\"1\">NUOVO1</contact:id>"), std::string::npos);
  f.close();
}

}  // namespace
