// The exchange with the registry and the session commands.
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/Generale.h"
#include "core/HttpClient.h"
#include "core/modificaPassword.h"
#include "storage/Cipher.h"
#include "storage/Database.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// The command as ASCII: every character above 127 as a numeric character
// reference, so that it means the same to a server reading UTF-8 or ISO-8859-1.
QByteArray asciiBody(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (auto it = text.cbegin(); it != text.cend(); ++it) {
    char32_t cp = it->unicode();
    if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(*it, *(it + 1));
      ++it;
    }
    if (cp < 128) out.append(static_cast<char>(cp));
    else out.append("&#" + QByteArray::number(static_cast<quint32>(cp)) + ';');
  }
  return out;
}

const char* const kServerFailure =
    "Server non raggiungibile o errore di sistema.\r\n\r\nVerificare la correttezza dell'epp url "
    "nell'area settings e l'abilitazione sui sistemi del NIC dell'indirizzo IP attualmente in uso.";

}  // namespace

void Form1::Command2_Click() {
  const QString command = Text1->toPlainText();
  if (eppurl->text().isEmpty() || command.isEmpty()) return;
  QString service = urlTemplate.toUpper();
  if (service.endsWith(QLatin1Char('/'))) service.chop(1);
  if (!service.isEmpty() && command.contains(service)) return;

  const bool isLogout = command.contains(QLatin1String("logout"));
  const HttpResponse r =
      mobjHttp->post(QStringLiteral("https://") + eppurl->text(), asciiBody(command),
                     {QStringLiteral("Content-Type: text/xml; charset=iso8859-1")});
  if (!r.ok) {
    if (!r.aborted)
      dialogs().messageBox(QString::fromUtf8(kServerFailure), QStringLiteral("Nomenta"),
                           Dialogs::Icon::Information);
    return;
  }
  QString shown = r.text;
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  setCommandText(shown);

  const QString now = Text1->toPlainText();
  if (now.contains(QLatin1String("<result code=\"2002\">")) && !isLogout) {
    if (now.contains(QLatin1String("<reasonCode xmlns=\"\">4014</reasonCode>")))
      dialogs().messageBox(QStringLiteral("La sessione risulta essere già aperta."),
                           QStringLiteral("Nomenta"), Dialogs::Icon::Information);
    else
      dialogs().messageBox(QStringLiteral("Sessione inattiva o scaduta effettuare il login."),
                           QStringLiteral("Nomenta"), Dialogs::Icon::Information);
  }
}

void Form1::hallo_Click() {
  const QString xml = GetXML(QStringLiteral("hello"));
  setCommandText(xml);
  if (!verifyMode()) Command2_Click();
}

QString Form1::loginTemplate(const QString& comando, const QString& eppPassword) {
  QString xml = GetXML(comando);
  xml.replace(QLatin1String("<lang>it</lang>"),
              QStringLiteral("<lang>") + lang->text().toLower() + QStringLiteral("</lang>"));
  xml.replace(QLatin1String("[EPPUSERNAME]"), escapeAmp(registrar->text()));
  xml.replace(QLatin1String("[EPPPASSWORD]"), escapeAmp(eppPassword));
  return xml;
}

void Form1::login_Click() {
  QString xml = loginTemplate(QStringLiteral("login"), password->text());
  xml.replace(QLatin1String("[CLIENTTRID]"), strRnd());
  setCommandText(xml);
  if (!verifyMode()) Command2_Click();
}

void Form1::logout_Click() {
  QString xml = GetXML(QStringLiteral("logout"));
  xml.replace(QLatin1String("[CLIENTTRID]"), strRnd());
  setCommandText(xml);
  Command2_Click();
}

void Form1::Command1_Click() {
  logout_Click();
  if (modificaPassword_ && modificaPassword_->isVisible()) {
    modificaPassword_->raise();
    modificaPassword_->activateWindow();
    return;
  }
  modificaPassword_ = new modificaPassword(*this);
  modificaPassword_->show();
  modificaPassword_->raise();
  modificaPassword_->activateWindow();
}

void Form1::modPasswd() {
  if (!modificaPassword_) return;
  const QString oldPw = modificaPassword_->oldpasswd->text();
  const QString newPw = modificaPassword_->newpasswd->text();
  QString xml = loginTemplate(QStringLiteral("new-password"), oldPw);
  xml.replace(QLatin1String("[NEWPASSWORD]"), escapeAmp(newPw));
  xml.replace(QLatin1String("[CLIENTTRID]"), strRnd());
  setCommandText(xml);
  if (!verifyMode()) {
    Command2_Click();
    if (Text1->toPlainText().contains(QLatin1String("<result code=\"1000\">"))) {
      dialogs().messageBox(QStringLiteral("Password modificata con successo"),
                           QStringLiteral("Nomenta - Modifica password"), Dialogs::Icon::Information);
      password->setText(newPw);
      logout_Click();
      try {
        if (!mobjConn) mobjConn = std::make_unique<storage::Connection>(ctx_.appPath);
        mobjConn->updateSettings({{QStringLiteral("password"), EnDeCrypt(password->text())}});
      } catch (const storage::DbError& e) {
        dialogs().messageBox(genericError(e.number(), e.description()), QStringLiteral("Nomenta"),
                             Dialogs::Icon::None);
      }
      login_Click();
    } else {
      dialogs().messageBox(QStringLiteral("Comando Fallito"), QStringLiteral("Nomenta"),
                           Dialogs::Icon::Critical);
    }
  }
  if (modificaPassword_) modificaPassword_->close();
}
