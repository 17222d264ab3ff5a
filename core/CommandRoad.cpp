// The command road: template fetch, filling, sending and the success test.
#include "core/Dialogs.h"
#include "core/ExchangeJournal.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "core/TextHelpers.h"
#include "storage/Database.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>

// Uses the injected random source when there is one, otherwise a uniform draw in [0, 1) from rng_.
// Either value goes with the clock's time to the free strRnd.
QString Form1::strRnd() {
  const double r = ctx_.random ? ctx_.random() : std::uniform_real_distribution<double>(0.0, 1.0)(rng_);
  return ::strRnd(r, ctx_.clock());
}

// The placeholder and a fresh value, ready to append to a command's replacements.
std::pair<QString, QString> Form1::clientTrid() { return {QStringLiteral("[CLIENTTRID]"), strRnd()}; }

bool Form1::verifyMode() const { return verificaxml->isChecked(); }

// The send button shows only in verify mode, where commands wait in Text1 to be inspected.
void Form1::verificaxml_Click() { Command2->setVisible(verificaxml->isChecked()); }

QString Form1::GetXML(const QString& comando) { return fetchTemplate(comando, false).value_or(QString()); }

std::optional<QString> Form1::fetchTemplate(const QString& comando, bool quiet) {
  // The registrar is percent-encoded for the query. rnd is a new strRnd on each call, so no two
  // fetch addresses repeat.
  const QString url = urlTemplate + QStringLiteral("getXml.asp?comando=") + comando + QStringLiteral("&reg=") +
                      QString::fromLatin1(QUrl::toPercentEncoding(registrar->text())) +
                      QStringLiteral("&ver=3.2&rnd=") + strRnd();
  const HttpResponse r = mobjHttp->get(url);
  // Text1 is cleared whether or not the fetch succeeds.
  Text1->setPlainText(QString());
  // An error page of the service is no template: it counts as a failed fetch.
  if (!r.answered()) {
    const QString line = QStringLiteral("Modello \"%1\" non ricevuto: %2").arg(comando, r.reason());
    noteNoAnswer(line);
    showNoAnswer(line);
    // Quiet callers such as renewSession, and aborted fetches, get no message box. The line is
    // still noted and shown either way.
    if (!r.aborted && !quiet)
      dialogs().messageBox(QStringLiteral("Server non raggiungibile o errore di sistema."), QStringLiteral("Nomenta"),
                           Dialogs::Icon::Information, Dialogs::Buttons::Ok, line);
    return std::nullopt;
  }
  return r.text;
}

std::optional<QString> Form1::fillTemplate(const QString& comando, const Replacements& values, bool quiet) {
  std::optional<QString> xml = fetchTemplate(comando, quiet);
  if (xml)
    for (const auto& [placeholder, value] : values) xml->replace(placeholder, value);
  return xml;
}

QString Form1::fillCommand(const QString& comando, const Replacements& values) {
  return fillTemplate(comando, values, false).value_or(QString());
}

// Success means the exact substring of result code 1000.
bool Form1::succeeded(const QString& answer) { return answer.contains(QLatin1String("<result code=\"1000\">")); }

Form1::Outcome Form1::sendCommand(const QString& xml, bool evenInVerifyMode) {
  // A failed fetch leaves nothing to show: the view keeps saying why.
  if (!xml.isEmpty() || !Text1->toPlainText().isEmpty()) Text1->setPlainText(xml);
  // In verify mode the command is only shown and waits for Command2; evenInVerifyMode sends it
  // anyway.
  if (verifyMode() && !evenInVerifyMode) return Outcome::Held;
  Command2_Click();
  // Command2_Click replaces Text1 with the answer. With no answer Text1 still holds the command,
  // which lacks code 1000, so the result is Failed.
  return succeeded(Text1->toPlainText()) ? Outcome::Succeeded : Outcome::Failed;
}

void Form1::Command2_Click() {
  const QString command = Text1->toPlainText();
  if (eppurl->text().isEmpty() || command.isEmpty()) return;
  QString service = urlTemplate.toUpper();
  if (service.endsWith(QLatin1Char('/'))) service.chop(1);
  // A Text1 that contains the template service's address, upper-cased and without its final slash,
  // is not sent. The test is case-sensitive.
  if (!service.isEmpty() && command.contains(service)) return;

  const bool isLogout = command.contains(QLatin1String("logout"));
  HttpResponse r = postCommand(command);
  // A command refused because the session has ended was not executed: with
  // automatic login on, the session is renewed and the command sent once more.
  if (r.answered() && sessionEnded(r.text) && !isLogout && !command.contains(QLatin1String("<login")) && renewSession())
    r = postCommand(command);
  // An HTTP error page is no registry answer: it fails like a lost connection,
  // and the command stays in Text1; the view says that no answer came.
  if (!r.answered()) {
    const QString line = noteNoAnswer(r);
    showNoAnswer(line);
    if (!r.aborted)
      dialogs().messageBox(serverFailureText(), QStringLiteral("Nomenta"), Dialogs::Icon::Information,
                           Dialogs::Buttons::Ok, line);
    return;
  }
  QString shown = r.text;
  // Line ends become LF before display, and noteAnswer gets the text exactly as Text1 holds it.
  shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  Text1->setPlainText(shown);
  const QString now = Text1->toPlainText();
  noteAnswer(command, now);
  // A retry that still returns 2002 also lands here. Reason 4014 gets the already-open message,
  // and any other 2002 the expired-session one.
  if (now.contains(QLatin1String("<result code=\"2002\">")) && !isLogout) {
    if (now.contains(QLatin1String("<reasonCode xmlns=\"\">4014</reasonCode>")))
      dialogs().messageBox(QStringLiteral("La sessione risulta essere già aperta."), QStringLiteral("Nomenta"),
                           Dialogs::Icon::Information);
    else
      dialogs().messageBox(QStringLiteral("Sessione inattiva o scaduta effettuare il login."),
                           QStringLiteral("Nomenta"), Dialogs::Icon::Information);
  }
}

HttpResponse Form1::postCommand(const QString& command) {
  return postToRegistry(command, {QStringLiteral("Content-Type: text/xml; charset=iso8859-1")});
}

HttpResponse Form1::postToRegistry(const QString& request, const QStringList& headers) {
  HttpResponse r = mobjHttp->post(QStringLiteral("https://") + eppurl->text(), asciiBody(request), headers);
  // A journal failure only drops the archive; the response is returned unchanged.
  try {
    archive().journal(exchangejournal::describe(request, r, registrar->text(), ctx_.clock()));
  } catch (const storage::DbError&) {
    forgetArchive();
  }
  return r;
}

bool Form1::sessionEnded(const QString& answer) {
  // A 2002 with reason 4014 does not count as ended, so it triggers no renewal.
  return answer.contains(QLatin1String("<result code=\"2002\">")) &&
         !answer.contains(QLatin1String("<reasonCode xmlns=\"\">4014</reasonCode>"));
}

bool Form1::renewSession() {
  try {
    // The settings connection opens on first need and is kept in mobjConn. Any database error
    // means no renewal.
    if (!mobjConn) mobjConn = std::make_unique<storage::Connection>(ctx_.appPath);
    if (!storage::flag(mobjConn->settingsRow(), QStringLiteral("autologin"))) return false;
  } catch (const storage::DbError&) {
    return false;
  }
  const std::optional<QString> login =
      fillTemplate(QStringLiteral("login"), loginValues(password->text()) << clientTrid(), true);
  if (!login) return false;
  const HttpResponse r = postCommand(*login);
  if (!r.answered()) return false;
  // The login answer is noted but not put in Text1, which still holds the command to resend.
  noteAnswer(*login, r.text);
  if (!succeeded(r.text)) return false;
  sessionRenewed_ = ctx_.clock();
  refreshRegistryStatus();
  return true;
}
