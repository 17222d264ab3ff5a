// The poll cycle: the registry's queue emptied into the local archive, each
// message stored (and, with forwarding on, mailed) before it is acknowledged.
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "core/Notifier.h"
#include "core/TextHelpers.h"
#include "core/WindowHelpers.h"
#include "messages/DnsReport.h"
#include "messages/Mailer.h"
#include "messages/PollAnswer.h"
#include "storage/Database.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

const char* const kForwardFailure =
    "Impossibile effettuare l'inoltro dei messaggi.\r\nVerificare i parametri impostati nell'area settings.";

// Shown while a long drain runs: the message under way of the ones queued
// (as the registry counts them), and a way to stop between two messages.
// Escape asks the same as "Annulla".
class DrainBox : public QDialog {
 public:
  explicit DrainBox(Form1& main) : main_(main) {
    setObjectName(QStringLiteral("pollBox"));
    setWindowTitle(QStringLiteral("Nomenta"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("pollBoxLabel"));
    label_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("pollBoxBar"));
    bar_->setTextVisible(false);
    bar_->setRange(0, 0);
    stop_ = new QPushButton(QStringLiteral("Annulla"), this);
    expose(stop_, QStringLiteral("pollBoxStop"), QStringLiteral("Annulla"));
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addWidget(stop_);
    resize(360, sizeHint().height());
    connect(stop_, &QPushButton::clicked, this, [this] { reject(); });
  }
  // The message under way, of all: before the registry has told how many
  // it holds (total 0), only that messages are being received.
  void setProgress(int current, int total) {
    if (stopping_) return;
    if (total <= 0) {
      label_->setText(QStringLiteral("Ricezione dei messaggi del registro\u2026"));
      bar_->setRange(0, 0);
      return;
    }
    label_->setText(QStringLiteral("Messaggio %1 di %2").arg(current).arg(total));
    bar_->setRange(0, total);
    bar_->setValue(current);
  }

 protected:
  void reject() override {
    stopping_ = true;
    main_.stopPolling();
    label_->setText(QStringLiteral("Interruzione dopo il messaggio in corso…"));
    stop_->setEnabled(false);
  }

 private:
  Form1& main_;
  QLabel* label_;
  QPushButton* stop_;
  QProgressBar* bar_;
  bool stopping_ = false;
};

}  // namespace

void Form1::pollReq_Click() { pollCycle(true); }

void Form1::forgetArchive() { archive_.reset(); }

Notifier& Form1::notifier() {
  if (ctx_.notifier) return *ctx_.notifier;
  if (!trayNotifier_) trayNotifier_ = std::make_unique<TrayNotifier>();
  return *trayNotifier_;
}

storage::Archive& Form1::archive() {
  if (!archive_) archive_ = storage::openArchive(ctx_.appPath);
  return *archive_;
}

void Form1::Timer1_Timer() { pollCycle(false); }

QString Form1::forwardMessage(const QString& response, const QString& text) {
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
  // The report of a DNS check travels as a table too, in both parts.
  const QList<dnsreport::Report> reports = dnsreport::read(response);
  const QString html = QStringLiteral(
                           "<html><body style=\"background-color: #FFFFFF; font-family: 'Lucida Sans Unicode'; "
                           "font-size: 12px;\">") +
                       parseXML(response) + dnsreport::html(reports) + QStringLiteral("<br><br><hr><br><br><pre>") +
                       raw + QStringLiteral("</pre></body></html>");
  const QString plain = reports.isEmpty() ? response : dnsreport::text(reports) + QStringLiteral("\r\n") + response;
  return mailer_->send(s, QStringLiteral("Nomenta - ") + text, html, plain);
}

// Text2 is a hidden buffer: its document takes the text, without the
// editor's cursor and scrolling work, which a long drain would pay four times
// a message for a control nobody sees.
void Form1::setBuffer(const QString& text) { Text2->document()->setPlainText(text); }

void Form1::pollCycle(bool byOperator) {
  if (verifyMode()) return;
  // A tick while a cycle or another exchange runs starts nothing.
  if (polling_ || mobjHttp->busy()) return;
  polling_ = true;
  pollStop_ = false;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{polling_};
  // A shared archive is polled by one workstation at a time: another that
  // polls now makes this cycle pass, saying so only to the operator.
  storage::Archive* archive = nullptr;
  try {
    archive = &this->archive();
    if (!archive->tryPollLock()) {
      if (byOperator)
        dialogs().messageBox(QStringLiteral("Un'altra postazione sta ricevendo i messaggi del registro: riprovare tra "
                                            "poco."),
                             QStringLiteral("Nomenta"), Dialogs::Icon::Information);
      return;
    }
  } catch (const storage::DbError& e) {
    forgetArchive();
    if (byOperator)
      dialogs().messageBox(genericError(e.number(), e.description()), QStringLiteral("Nomenta"), Dialogs::Icon::None);
    return;
  }
  struct Unlock {
    Form1& f;
    ~Unlock() {
      try {
        if (f.archive_) f.archive_->releasePollLock();
      } catch (const storage::DbError&) {
        f.forgetArchive();  // its connection, and so its lock, are gone with it
      }
    }
  } unlock{*this};
  std::unique_ptr<DrainBox> box;  // shown once the cycle has run a while
  // Only the operator's own poll is told what went wrong; unattended polling
  // stays silent and tries again at the next tick.
  auto report = [&](const QString& text, Dialogs::Icon icon, const QString& detail) {
    if (byOperator) dialogs().messageBox(text, QStringLiteral("Nomenta"), icon, Dialogs::Buttons::Ok, detail);
  };
  bool forwarding = false;  // once a forwarding has begun, every failure is told as one
  bool renewed = false;     // the session was renewed in this cycle
  auto fail = [&](const QString& text, Dialogs::Icon icon, const QString& detail = QString()) {
    if (forwarding)
      report(QString::fromUtf8(kForwardFailure), Dialogs::Icon::Exclamation, detail.isEmpty() ? text : detail);
    else
      report(text, icon, detail);
  };
  // One exchange: the template (a failed fetch ends the cycle there, with
  // nothing posted), then the post.
  auto exchange = [&](const QString& comando, const Replacements& values, QString* answer) {
    const std::optional<QString> request = fillTemplate(comando, values, !byOperator || forwarding);
    if (!request) {
      if (forwarding) fail(QString(), Dialogs::Icon::Exclamation, failureDetail());
      return false;
    }
    setBuffer(*request);
    HttpResponse r = postToRegistry(*request, {});
    // Refused for a session that has ended, the request was not executed:
    // with automatic login on, the session is renewed (once a cycle) and the
    // same request sent again, so that a night of polling outlives the
    // registry's idle time.
    if (r.answered() && sessionEnded(r.text) && !renewed && renewSession()) {
      renewed = true;
      r = postToRegistry(*request, {});
    }
    // An HTTP error page is no registry answer: it fails like a lost connection.
    if (!r.answered()) {
      const QString line = noteNoAnswer(r);
      if (!r.aborted) fail(serverFailureText(), Dialogs::Icon::Information, line);
      return false;
    }
    *answer = r.text;
    setBuffer(r.text);
    noteAnswer(*request, r.text);
    return true;
  };

  QElapsedTimer running;
  running.start();
  int stored = 0;
  int total = 0;         // the messages of this cycle: those stored and those the registry still holds
  QString acknowledged;  // the id acknowledged last in this cycle
  auto progress = [&] {
    if (box) box->setProgress(std::min(stored + 1, std::max(total, 1)), total);
  };
  // Messages an unattended poll stored while the operator was elsewhere are
  // told on the desktop, however the cycle ends; a click opens the archive.
  struct Tell {
    Form1& f;
    const int& stored;
    bool unattended;
    ~Tell() {
      if (!unattended || stored == 0 || f.isActiveWindow()) return;
      f.notifier().notify(QStringLiteral("Nomenta"),
                          stored == 1 ? QStringLiteral("1 nuovo messaggio del registro")
                                      : QStringLiteral("%1 nuovi messaggi del registro").arg(stored),
                          [p = QPointer<Form1>(&f)] {
                            if (p) p->Command3_Click();
                          });
    }
  } tell{*this, stored, !byOperator};
  for (;;) {
    // Between two messages: a long drain shows its progress, and a request to
    // stop (from its box, or a close of the window) is honoured here only.
    if (!box && running.elapsed() >= pollBoxDelayMs_) {
      box = std::make_unique<DrainBox>(*this);
      progress();
      box->show();
    }
    if (box) {
      progress();
      QApplication::processEvents();  // the box is modal: only it takes input
    }
    if (pollStop_) return;

    QString response;
    if (!exchange(QStringLiteral("polling-request"), {clientTrid()}, &response)) return;
    const PollAnswer answer = readPollAnswer(response);
    notePoll(answer.kind == PollAnswer::Kind::NoMessage ? 0 : queueCount(response));
    switch (answer.kind) {
      case PollAnswer::Kind::NoMessage: {
        // No message: the queue is empty, unless the answer is a failure.
        const QString trouble = pollAnswerTrouble(response);
        if (!trouble.isEmpty()) fail(trouble, Dialogs::Icon::Exclamation, failureDetail());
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
        // The registry's count includes the message it offers.
        total = stored + std::max(queueCount(response), 1);
        progress();
        break;
    }
    // The registry offers again, at once, the message it was just told to
    // drop: it would go on for ever. Nothing more is stored or acknowledged.
    if (!acknowledged.isNull() && answer.id == acknowledged) {
      report(QStringLiteral("Il registro ripropone il messaggio %1 appena confermato: la ricezione dei messaggi è "
                            "stata interrotta. Riprovare più tardi.")
                 .arg(answer.id),
             Dialogs::Icon::Exclamation, failureDetail());
      return;
    }
    idMessaggio = answer.id;
    const QString& text = answer.text;
    try {
      archive->storeMessage(idMessaggio, text, answer.date, response);
    } catch (const storage::DbError& e) {
      // Not stored, so not acknowledged: the next cycle finds it again.
      fail(genericError(e.number(), e.description()), Dialogs::Icon::None);
      forgetArchive();
      return;
    }
    ++stored;
    if (nuoviMessaggi < std::numeric_limits<qint16>::max()) ++nuoviMessaggi;
    QFont bold = Command3->font();
    bold.setBold(true);
    Command3->setFont(bold);
    Command3->setText(QString::number(nuoviMessaggi) +
                      (nuoviMessaggi == 1 ? QStringLiteral(" messaggio") : QStringLiteral(" messaggi")));
    if (inoltra->isChecked()) {
      forwarding = true;
      const QString mailError = forwardMessage(response, text);
      if (!mailError.isEmpty()) {
        report(QString::fromUtf8(kForwardFailure), Dialogs::Icon::Exclamation, mailError);
        return;
      }
    }
    QString ackAnswer;
    if (!exchange(QStringLiteral("polling-ack"), {{QStringLiteral("[ID]"), idMessaggio.toHtmlEscaped()}, clientTrid()},
                  &ackAnswer))
      return;
    // The message is stored whatever the acknowledgement's fate: a refused
    // one leaves it queued, and the next poll stores it again in its place.
    const QString trouble = pollAnswerTrouble(ackAnswer);
    if (!trouble.isEmpty()) {
      fail(trouble, Dialogs::Icon::Exclamation, failureDetail());
      return;
    }
    acknowledged = idMessaggio;
    notePoll(queueCount(ackAnswer));
    if (!ackAnswer.contains(QLatin1String("msgQ"))) return;
  }
}
