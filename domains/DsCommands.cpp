// The DS records of a domain (DNSSEC): the window, and the updates it sends.
#include "core/Dialogs.h"
#include "core/Dnssec.h"
#include "core/Form1.h"
#include "domains/DsEditor.h"
#include "domains/recordDS.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

// Returns the pointer as held; modDS checks it for null.
recordDS* Form1::recordDSWindow() const { return recordDS_; }

void Form1::Command22_Click() {
  const QString domain =
      dialogs().inputBox(QStringLiteral("Inserire il dominio"), QStringLiteral("Nomenta - Record DS (DNSSEC)"));
  if (domain.isEmpty() || !domainOnWire(domain)) return;
  infoDomain(domain, QString());
  // The trimmed domain is put in the label before Form_Load runs.
  if (recordDS* w = openWindow(recordDS_)) {
    w->dominio->setText(domain.trimmed());
    w->Form_Load();
  }
}

// "add" sends the editor's list, "rem" the selected current rows, and anything else removes all
// records after a Yes. Returns true only once the change is accepted or waits for the check, and
// the window is reloaded.
bool Form1::modDS(const QString& action) {
  recordDS* w = recordDS_;
  if (!w) return false;
  const std::optional<QString> domain = domainOnWire(w->dominio->text());
  if (!domain) {
    w->dominio->setFocus();
    return false;
  }
  QString templateName, records;
  if (action == QLatin1String("add")) {
    // A record still in the boxes is moved into the list first; when it is refused the operator
    // has already been told.
    if (!w->nuovi->takeTyped()) return false;
    if (w->nuovi->records().isEmpty()) {
      dialogs().messageBox(QStringLiteral("Aggiungere all'elenco almeno un record DS."),
                           QStringLiteral("Nomenta - Record DS"), Dialogs::Icon::Exclamation);
      w->nuovi->keyTag->setFocus();
      return false;
    }
    // The limit counts current rows plus new ones. Example: 3 rows and 2 new records compare 5
    // against kMaxRecords.
    if (w->nuovi->records().size() + w->attuali->rowCount() > dnssec::kMaxRecords) {
      dialogs().messageBox(
          QStringLiteral("Il dominio può avere al massimo %1 record DS: ne ha %2, se ne aggiungono %3.")
              .arg(dnssec::kMaxRecords)
              .arg(w->attuali->rowCount())
              .arg(w->nuovi->records().size()),
          QStringLiteral("Nomenta - Record DS"), Dialogs::Icon::Exclamation);
      return false;
    }
    templateName = QStringLiteral("update-ds-add");
    records = dnssec::dsDataXml(w->nuovi->records());
  } else if (action == QLatin1String("rem")) {
    const QList<dnssec::Record> chosen = tableRecords(w->attuali, true);
    if (chosen.isEmpty()) {
      dialogs().messageBox(QStringLiteral("Selezionare i record DS da rimuovere."),
                           QStringLiteral("Nomenta - Record DS"), Dialogs::Icon::Exclamation);
      return false;
    }
    templateName = QStringLiteral("update-ds-rem");
    records = dnssec::dsDataXml(chosen);
  } else {
    if (dialogs().messageBox(QStringLiteral("Rimuovere tutti i record DS del dominio %1?").arg(*domain),
                             QStringLiteral("Nomenta - Record DS"), Dialogs::Icon::Question,
                             Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
      return false;
    // records stays empty here, so [DSDATA] is replaced by nothing.
    templateName = QStringLiteral("update-ds-remall");
  }
  const Outcome outcome = sendCommand(fillCommand(
      templateName, {{QStringLiteral("[DOMAIN]"), *domain}, {QStringLiteral("[DSDATA]"), records}, clientTrid()}));
  // Held returns without commandFailed and without a reload.
  if (outcome == Outcome::Held) return false;
  // The registry takes a change at once (1000) or once its check has run (1001).
  if (outcome == Outcome::Failed && !Text1->toPlainText().contains(QLatin1String("<result code=\"1001\">"))) {
    // Any other failure is reported and leaves the new list as typed, ready for another try.
    commandFailed();
    return false;
  }
  // The new list is emptied only after an accepted add.
  if (action == QLatin1String("add")) w->nuovi->setRecords({});
  // The records as the registry now has them, with what waits for its check.
  infoDomain(*domain, QString());
  w->Form_Load();
  return true;
}
