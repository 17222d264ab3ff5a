// What the exchanges brought: the status bar of the main window, and the
// technical reason that every failure box carries below its text.
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "storage/Database.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QUrl>

namespace {

// The first result of an answer as "code message", e.g. "2303 Object does not
// exist"; the empty text when the answer has none.
QString resultLine(const QString& answer) {
  // Only the first result element is read, with up to 300 characters of message text before the
  // next tag.
  static const QRegularExpression result(
      QStringLiteral("<result\\s+code\\s*=\\s*[\"'](\\d{4})[\"'][^>]*>\\s*(?:<msg(?:\\s[^>]*)?>([^<]{0,300}))?"));
  const QRegularExpressionMatch m = result.match(answer);
  if (!m.hasMatch()) return QString();
  QString msg = m.captured(2).simplified();
  // Decodes the five predefined XML entities; &amp; goes last so that "&amp;lt;" becomes "&lt;"
  // and not "<".
  msg.replace(QLatin1String("&lt;"), QLatin1String("<"))
      .replace(QLatin1String("&gt;"), QLatin1String(">"))
      .replace(QLatin1String("&quot;"), QLatin1String("\""))
      .replace(QLatin1String("&apos;"), QLatin1String("'"))
      .replace(QLatin1String("&amp;"), QLatin1String("&"));
  // Without a message the line is the code alone, such as "2303".
  return msg.isEmpty() ? m.captured(1) : m.captured(1) + QLatin1Char(' ') + msg;
}

}  // namespace

void Form1::refreshRegistryStatus() {
  // A scheme is added so that a setting stored without one still yields its host part.
  const QString host = QUrl(QStringLiteral("https://") + eppurl->text()).host();
  const QString who = registrar->text().isEmpty() ? QStringLiteral("registrar non impostato") : registrar->text();
  registryStatus->setText(who + QStringLiteral(" su ") +
                          (host.isEmpty() ? QStringLiteral("registro non impostato") : host));
  QString session = sessionOpen_ ? QStringLiteral("Sessione aperta") : QStringLiteral("Nessuna sessione");
  if (sessionOpen_ && sessionRenewed_.isValid())
    session += QStringLiteral(" (rinnovata con login automatico alle %1)")
                   .arg(sessionRenewed_.toString(QStringLiteral("HH:mm")));
  sessionStatus->setText(session);
  // The credit and password labels stay hidden until a value has been noted, and keep their text
  // when none is known.
  if (!credit_.isEmpty()) {
    QString amount = credit_;
    // Shown with a decimal comma: "1234.50" becomes "Credito: 1234,50 €".
    amount.replace(QLatin1Char('.'), QLatin1Char(','));
    creditStatus->setText(QStringLiteral("Credito: %1 €").arg(amount));
    creditStatus->show();
  }
  if (passwordExpiry_.isValid()) {
    const QString day = passwordExpiry_.toString(QStringLiteral("dd/MM/yyyy"));
    // Days from today by the run's clock: negative once expired, 0 to 7 shows the warning with its
    // link, more shows only the date.
    const qint64 left = ctx_.clock().date().daysTo(passwordExpiry_);
    if (left < 0)
      passwordStatus->setText(
          QStringLiteral("Password EPP scaduta il %1: <a href=\"password\">cambiarla</a>").arg(day));
    else if (left <= 7)
      passwordStatus->setText(
          QStringLiteral("Password EPP in scadenza il %1: <a href=\"password\">cambiarla</a>").arg(day));
    else
      passwordStatus->setText(QStringLiteral("Password EPP valida fino al %1").arg(day));
    passwordStatus->show();
  }
}

void Form1::noteAccount(const QString& answer) {
  // extepp:creditMsgData (a login's answer, a poll message): the credit;
  // extepp:passwdReminder (a poll message): the password's expiry. Whatever
  // the prefix; the values as bounded, plain text.
  static const QRegularExpression credit(
      QStringLiteral("<(?:[\\w.-]{1,40}:)?creditMsgData[\\s>][\\s\\S]{0,400}?<(?:[\\w.-]{1,40}:)?credit>\\s*(-?[0-9]{1,"
                     "15}(?:[.,][0-9]{1,4})?)\\s*<"));
  static const QRegularExpression expiry(
      QStringLiteral("<(?:[\\w.-]{1,40}:)?passwdReminder[\\s>][\\s\\S]{0,400}?<(?:[\\w.-]{1,40}:)?exDate>\\s*([0-9]{4}-"
                     "[0-9]{2}-[0-9]{2})"));
  // A match replaces the value noted before; an answer without the element leaves it as it was.
  if (const QRegularExpressionMatch m = credit.match(answer); m.hasMatch()) credit_ = m.captured(1);
  if (const QRegularExpressionMatch m = expiry.match(answer); m.hasMatch()) {
    const QDate day = QDate::fromString(m.captured(1), Qt::ISODate);
    // A day that matches the pattern but does not exist, such as month 13, is ignored.
    if (day.isValid()) passwordExpiry_ = day;
  }
}

void Form1::noteAnswer(const QString& command, const QString& answer) {
  noteAccount(answer);
  const QString line = resultLine(answer);
  // The four digits of the result code, or empty when the answer has none.
  const QString code = line.left(4);
  const bool wasOpen = sessionOpen_;
  // 2002 is tested first, so it closes the session even when the command was a login.
  if (code == QLatin1String("2002"))
    sessionOpen_ = false;  // the registry knows no session of ours
  else if (command.contains(QLatin1String("logout")))
    sessionOpen_ = false;
  else if (command.contains(QLatin1String("<login")) && code == QLatin1String("1000"))
    sessionOpen_ = true;
  // A session that ended, or was opened anew, was not renewed by itself
  // (a renewal says so once its login is in).
  if (!sessionOpen_ || !wasOpen || command.contains(QLatin1String("<login"))) sessionRenewed_ = QDateTime();
  static const QRegularExpression greeting(QStringLiteral("<greeting[\\s>][\\s\\S]{0,200}?<svID>([^<]{0,100})</svID>"));
  // The label shows the result when there is one, else a greeting's server id, else a fixed
  // notice.
  if (!line.isEmpty()) {
    answerStatus->setText(line);
  } else if (const QRegularExpressionMatch hello = greeting.match(answer); hello.hasMatch()) {
    answerStatus->setText(QStringLiteral("Greeting di ") + hello.captured(1).simplified());
  } else {
    answerStatus->setText(QStringLiteral("Risposta del registro senza esito"));
  }
  answerStatus->setToolTip(answerStatus->text());
  // Redrawn after the session flag, credit and expiry above may have changed.
  refreshRegistryStatus();
}

void Form1::noteNoAnswer(const QString& line) {
  answerStatus->setText(line);
  answerStatus->setToolTip(line);
}

// The line is returned so that the caller can pass it on as the detail of its box.
QString Form1::noteNoAnswer(const HttpResponse& r) {
  const QString line = QStringLiteral("Nessuna risposta dal registro: ") + r.reason();
  noteNoAnswer(line);
  return line;
}

// A failure box's detail is whatever the answer label last showed, so noteAnswer or noteNoAnswer
// must run before commandFailed.
QString Form1::failureDetail() const { return answerStatus->text(); }

void Form1::notePoll(int queued) {
  // The singular text is chosen for exactly one queued message, the plural for any other count, 0
  // included.
  pollStatus->setText(
      QStringLiteral("Ultimo poll %1: ").arg(ctx_.clock().toString(QStringLiteral("dd/MM/yyyy HH:mm"))) +
      (queued == 1 ? QStringLiteral("1 messaggio in coda") : QStringLiteral("%1 messaggi in coda").arg(queued)));
  pollStatus->setToolTip(pollStatus->text());
}

void Form1::commandFailed() {
  dialogs().messageBox(QStringLiteral("Comando Fallito"), QStringLiteral("Nomenta"), Dialogs::Icon::Critical,
                       Dialogs::Buttons::Ok, failureDetail());
}

void Form1::databaseError(const storage::DbError& e) {
  // A database error is shown as genericError text, with no icon and no detail.
  dialogs().messageBox(genericError(e.number(), e.description()), QStringLiteral("Nomenta"), Dialogs::Icon::None);
}
