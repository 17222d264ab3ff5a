// The poll cycle: the registry's queue emptied into the local archive, each
// message stored (and, with forwarding on, mailed) before it is acknowledged.
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/Generale.h"
#include "core/HttpClient.h"
#include "messages/Mailer.h"
#include "messages/PollAnswer.h"
#include "storage/Database.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <limits>

namespace {

const char* const kForwardFailure =
    "Impossibile effettuare l'inoltro dei messaggi.\r\nVerificare i parametri impostati nell'area settings.";

}  // namespace

QString Form1::messageDate(const QString& qDate) { return ::messageDate(qDate); }

void Form1::pollReq_Click() { pollCycle(true); }

void Form1::Timer1_Timer() { pollCycle(false); }

bool Form1::forwardMessage(const QString& response, const QString& text) {
  MailSettings s;
  s.host = not_smtp->text();
  s.port = not_porta->text().toInt();
  s.ssl = utilizzaSSL->isChecked();
  s.auth = autenticazione->isChecked();
  if (s.auth) {
    s.user = not_user->text();
    s.password = not_password->text();
  }
  s.from = not_mittente->text();
  s.to = not_destinatario->text();
  QString raw = response;
  raw.replace(QLatin1Char('<'), QLatin1String("&lt;")).replace(QLatin1Char('>'), QLatin1String("&gt;"));
  const QString html = QStringLiteral(
                           "<html><body style=\"background-color: #FFFFFF; font-family: 'Lucida Sans Unicode'; "
                           "font-size: 12px;\">") +
                       parseXML(response) + QStringLiteral("<br><br><hr><br><br><pre>") + raw +
                       QStringLiteral("</pre></body></html>");
  return mailer_->send(s, QStringLiteral("Nomenta - ") + text, html, response).isEmpty();
}

void Form1::pollCycle(bool byOperator) {
  if (verifyMode()) return;
  // A tick while a cycle or another exchange runs starts nothing.
  if (polling_ || mobjHttp->busy()) return;
  polling_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{polling_};
  // Only the operator's own poll is told what went wrong; unattended polling
  // stays silent and tries again at the next tick.
  auto report = [&](const QString& text, Dialogs::Icon icon) {
    if (byOperator) dialogs().messageBox(text, QStringLiteral("Nomenta"), icon);
  };
  bool forwarding = false;  // once a forwarding has begun, every failure is told as one
  auto fail = [&](const QString& text, Dialogs::Icon icon) {
    if (forwarding)
      report(QString::fromUtf8(kForwardFailure), Dialogs::Icon::Exclamation);
    else
      report(text, icon);
  };
  auto exchange = [&](const QString& request, QString* answer) {
    Text2->setPlainText(request);
    const HttpResponse r = mobjHttp->post(QStringLiteral("https://") + eppurl->text(), asciiBody(request), {});
    // An HTTP error page is no registry answer: it fails like a lost connection.
    if (!r.ok || r.status >= 400) {
      if (!r.aborted) fail(serverFailureText(), Dialogs::Icon::Information);
      return false;
    }
    *answer = r.text;
    Text2->setPlainText(r.text);
    return true;
  };

  for (;;) {
    QString response;
    if (!exchange(fillCommand(QStringLiteral("polling-request"), {clientTrid()}), &response)) return;
    const PollAnswer answer = readPollAnswer(response);
    switch (answer.kind) {
      case PollAnswer::Kind::NoMessage: {
        // No message: the queue is empty, unless the answer is a failure.
        const QString trouble = pollAnswerTrouble(response);
        if (!trouble.isEmpty()) fail(trouble, Dialogs::Icon::Exclamation);
        return;
      }
      case PollAnswer::Kind::Malformed:
        fail(QStringLiteral("XML error: ") + answer.error, Dialogs::Icon::None);
        return;
      case PollAnswer::Kind::Incomplete:
        // Nothing to store under: neither stored nor acknowledged.
        fail(QStringLiteral("Messaggio del registro incompleto (id, msg o qDate mancante): non è stato memorizzato."),
             Dialogs::Icon::Exclamation);
        return;
      case PollAnswer::Kind::Message:
        break;
    }
    idMessaggio = answer.id;
    const QString& text = answer.text;
    try {
      if (!mobjConn) mobjConn = std::make_unique<storage::Connection>(ctx_.appPath);
      mobjConn->storeMessage(idMessaggio, text, answer.date, response);
    } catch (const storage::DbError& e) {
      fail(genericError(e.number(), e.description()), Dialogs::Icon::None);
      return;
    }
    if (nuoviMessaggi < std::numeric_limits<qint16>::max()) ++nuoviMessaggi;
    QFont bold = Command3->font();
    bold.setBold(true);
    Command3->setFont(bold);
    Command3->setText(QString::number(nuoviMessaggi) +
                      (nuoviMessaggi == 1 ? QStringLiteral(" messaggio") : QStringLiteral(" messaggi")));
    if (inoltra->isChecked()) {
      forwarding = true;
      if (!forwardMessage(response, text)) {
        report(QString::fromUtf8(kForwardFailure), Dialogs::Icon::Exclamation);
        return;
      }
    }
    QString ackAnswer;
    if (!exchange(fillCommand(QStringLiteral("polling-ack"), {{QStringLiteral("[ID]"), idMessaggio.toHtmlEscaped()}, clientTrid()}),
                  &ackAnswer))
      return;
    // The message is stored whatever the acknowledgement's fate: a refused
    // one leaves it queued, and the next poll stores it again in its place.
    const QString trouble = pollAnswerTrouble(ackAnswer);
    if (!trouble.isEmpty()) {
      fail(trouble, Dialogs::Icon::Exclamation);
      return;
    }
    if (!ackAnswer.contains(QLatin1String("msgQ"))) return;
  }
}
