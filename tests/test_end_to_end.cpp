// The client against the real template service and the real sandbox registry.
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "core/modificaPassword.h"
#include "storage/Cipher.h"
#include "tests/support/EndToEndRig.h"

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

}  // namespace
