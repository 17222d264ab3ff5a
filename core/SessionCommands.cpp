// The session commands: hello, login, logout and the password change.
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/TextHelpers.h"
#include "core/XmlDoc.h"
#include "core/modificaPassword.h"
#include "storage/Cipher.h"
#include "storage/Database.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

void Form1::hallo_Click() { sendCommand(fillCommand(QStringLiteral("hello"), {})); }

// The replacements shared by login and the password change: the template's Italian language
// element takes the lang field in lower case, and the user name and the given password go through
// escapeAmp.
Form1::Replacements Form1::loginValues(const QString& eppPassword) {
  Replacements values = {{QStringLiteral("<lang>it</lang>"),
                          QStringLiteral("<lang>") + lang->text().toLower() + QStringLiteral("</lang>")},
                         {QStringLiteral("[EPPUSERNAME]"), escapeAmp(registrar->text())},
                         {QStringLiteral("[EPPPASSWORD]"), escapeAmp(eppPassword)}};
  // A registrar accredited for DNSSEC declares the extensions of DS records.
  if (dnssec->isChecked())
    values.append({QStringLiteral("</svcExtension>"),
                   QStringLiteral("  <extURI>urn:ietf:params:xml:ns:secDNS-1.1</extURI>\n"
                                  "          <extURI>http://www.nic.it/ITNIC-EPP/extsecDNS-1.0</extURI>\n"
                                  "        </svcExtension>")});
  return values;
}

// Sends login with the password field's value and, on Failed, explains the refusal from the answer
// now shown in Text1.
void Form1::login_Click() {
  const Outcome outcome =
      sendCommand(fillCommand(QStringLiteral("login"), loginValues(password->text()) << clientTrid()));
  // A refusal is the registry's answer in view; bytes that are not one are said to be wrong.
  if (outcome == Outcome::Failed) {
    pugi::xml_document doc;
    // An empty error means the text in view parsed as XML; only then is the answer checked for an
    // expired password.
    const QString error = loadDocument(doc, Text1->toPlainText());
    if (!error.isEmpty())
      dialogs().messageBox(QStringLiteral("XML error: ") + error, QStringLiteral("Nomenta"),
                           Dialogs::Icon::Exclamation);
    else if (passwordHasExpired(Text1->toPlainText()))
      openWindow(modificaPassword_)->explainExpiry();
  }
}

bool Form1::passwordHasExpired(const QString& answer) {
  // 2200 with the registry's reason for an expired password.
  static const QRegularExpression reason(
      QStringLiteral("<(?:[\\w.-]{1,40}:)?reasonCode(?:\\s[^>]{0,200})?>\\s*8040\\s*<"));
  // Both must hold: result code 2200 written exactly so, and a reasonCode element, with or without
  // a prefix and attributes, holding 8040 between optional blanks, for example <extepp:reasonCode>
  // 8040 </extepp:reasonCode>. The bounded repeats keep each match attempt short on any answer.
  return answer.contains(QLatin1String("<result code=\"2200\">")) && reason.match(answer).hasMatch();
}

void Form1::logout_Click() { sendCommand(fillCommand(QStringLiteral("logout"), {clientTrid()}), true); }

// Logs out before the password window opens; the change itself is sent later from modPasswd.
void Form1::Command1_Click() {
  logout_Click();
  openWindow(modificaPassword_);
}

// The new-password command logs in with the old password and carries the new one beside it.
void Form1::modPasswd() {
  // Does nothing when the password window was never opened.
  if (!modificaPassword_) return;
  const QString oldPw = modificaPassword_->oldpasswd->text();
  const QString newPw = modificaPassword_->newpasswd->text();
  const Outcome outcome = sendCommand(
      fillCommand(QStringLiteral("new-password"),
                  loginValues(oldPw) << std::pair{QStringLiteral("[NEWPASSWORD]"), escapeAmp(newPw)} << clientTrid()));
  if (outcome == Outcome::Succeeded) {
    dialogs().messageBox(QStringLiteral("Password modificata con successo"),
                         QStringLiteral("Nomenta - Modifica password"), Dialogs::Icon::Information);
    // The field takes the new password before logout, so that the stored setting and the login
    // that follow both use it.
    password->setText(newPw);
    logout_Click();
    // A database failure is reported and the new login still runs; the connection is opened here
    // when none exists yet.
    try {
      if (!mobjConn) mobjConn = std::make_unique<storage::Connection>(ctx_.appPath);
      mobjConn->updateSettings({{QStringLiteral("password"), EnDeCrypt(password->text())}});
    } catch (const storage::DbError& e) {
      databaseError(e);
    }
    login_Click();
  } else if (outcome == Outcome::Failed) {
    commandFailed();
  }
  // Closed whatever the outcome; an outcome that is neither Succeeded nor Failed shows nothing
  // here.
  if (modificaPassword_) modificaPassword_->close();
}
