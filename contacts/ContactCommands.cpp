// The contact commands of the main window: check, info, delete, create and change.
#include "contacts/checkContatti.h"
#include "contacts/creaContatto.h"
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/TextHelpers.h"
#include "domains/creaDominio.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Shared title for the info prompt and the change prompt.
const QString kTitleGestione = QStringLiteral("Nomenta - Gestione contatti");

}  // namespace

// These return the window pointers as they are, null while a window is not open. `check_contact`
// and `create_contact` both check for that.
checkContatti* Form1::checkContattiWindow() const { return checkContatti_; }
creaContatto* Form1::creaContattoWindow() const { return creaContatto_; }

void Form1::Command5_Click() { openWindow(checkContatti_); }

void Form1::Command6_Click() {
  const QString id = dialogs().inputBox(QStringLiteral("Inserire il contact-id"), kTitleGestione);
  // A cancelled or blank input sends nothing.
  if (!id.isEmpty()) info_contact(id);
}

void Form1::Command9_Click() {
  const QString id =
      dialogs().inputBox(QStringLiteral("Inserire il contact-id"), QStringLiteral("Nomenta - Eliminazione contatti"));
  if (id.isEmpty()) return;
  // The delete command is sent only when the answer is Yes.
  if (dialogs().messageBox(QStringLiteral("Sicuro di voler cancellare il contatto ") + id,
                           QStringLiteral("Confermi cancellazione?"), Dialogs::Icon::None,
                           Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes)
    del_contact(id);
}

void Form1::Command7_Click() {
  // The editor must load anew, in create mode: an open one goes first.
  if (creaContatto_ && !creaContatto_->close()) return;
  Text1->setPlainText(QString());
  openWindow(creaContatto_);
}

void Form1::Command8_Click() {
  const QString id = dialogs().inputBox(QStringLiteral("Inserire il contact-id"), kTitleGestione);
  if (id.isEmpty()) return;
  // An open editor that refuses to close stops the change before any command is sent.
  if (creaContatto_ && !creaContatto_->close()) return;
  // The editor opens only after the info command succeeds, and then receives the id. Any other
  // outcome, including Held, shows the error with `failureDetail()` instead.
  if (info_contact(id) == Outcome::Succeeded) {
    if (creaContatto* editor = openWindow(creaContatto_)) editor->CONTACT_ID->setText(id);
  } else {
    dialogs().messageBox(QStringLiteral("Impossibile caricare i dati del contatto"), QStringLiteral("Nomenta"),
                         Dialogs::Icon::Critical, Dialogs::Buttons::Ok, failureDetail());
  }
}

void Form1::check_contact() {
  if (!checkContatti_) return;
  QString list;
  // Builds one `<contact:id>` element for each non-empty box. The list replaces the template's
  // single placeholder element. Example: boxes "AA", "" and "BB" give two elements.
  for (QLineEdit* box : checkContatti_->ids())
    if (!box->text().isEmpty()) list += QStringLiteral("<contact:id>") + box->text() + QStringLiteral("</contact:id>");
  const Outcome outcome =
      sendCommand(fillCommand(QStringLiteral("check-contact"),
                              {{QStringLiteral("<contact:id>[CONTACT-ID]</contact:id>"), list}, clientTrid()}));
  // The window closes only on success. A Held outcome leaves it open with no message.
  if (outcome == Outcome::Succeeded) {
    checkContatti_->close();
  } else if (outcome == Outcome::Failed) {
    commandFailed();
  }
}

Form1::Outcome Form1::info_contact(const QString& id) {
  // Returns the outcome so that `Command8_Click` can decide whether to open the editor.
  return sendCommand(fillCommand(QStringLiteral("info-contact"), {{QStringLiteral("[CONTACT-ID]"), id}, clientTrid()}));
}

void Form1::del_contact(const QString& id) {
  sendCommand(fillCommand(QStringLiteral("delete-contact"), {{QStringLiteral("[CONTACT-ID]"), id}, clientTrid()}));
}

void Form1::create_contact(const QString& kind) {
  creaContatto* e = creaContatto_;
  if (!e) return;
  // "creareg" maps to `create-registrant` and "modcont" to `update-contact`. Every other kind
  // falls back to `create-contact`.
  const QString comando = kind == QLatin1String("creareg")   ? QStringLiteral("create-registrant")
                          : kind == QLatin1String("modcont") ? QStringLiteral("update-contact")
                                                             : QStringLiteral("create-contact");
  // Only free-text fields pass through `escapeAmp`. State, zip code, phone, fax, country, email
  // and the type and code fields go in raw.
  auto x = [](QLineEdit* box) { return escapeAmp(box->text()); };
  // Name and organisation: both for a registrant being entered; the name alone
  // where the registrant data are locked, unless the contact is a natural
  // person, whose name never changes.
  QString nomeorg;
  if (e->CONTACT_CF->isEnabled()) {
    nomeorg = QStringLiteral("<contact:name>") + x(e->CONTACT_NAME) + QStringLiteral("</contact:name><contact:org>") +
              x(e->CONTACT_ORG) + QStringLiteral("</contact:org>");
  } else if (e->CONTACT_TYPE->text() != QLatin1String("1")) {
    nomeorg = QStringLiteral("<contact:name>") + x(e->CONTACT_NAME) + QStringLiteral("</contact:name>");
  } else if (!e->CONTACT_ORG->text().isEmpty() && e->CONTACT_ORG->isEnabled()) {
    nomeorg = QStringLiteral("<contact:org>") + x(e->CONTACT_ORG) + QStringLiteral("</contact:org>");
  }
  Replacements values = {{QStringLiteral("[NOMEORG]"), nomeorg},
                         {QStringLiteral("[CONTACT-ID]"), x(e->CONTACT_ID)},
                         {QStringLiteral("[CONTACT-NAME]"), x(e->CONTACT_NAME)}};
  // When the organisation box is disabled, no value is supplied for `[CONTACT-ORG]` here.
  if (e->CONTACT_ORG->isEnabled()) values << std::pair{QStringLiteral("[CONTACT-ORG]"), x(e->CONTACT_ORG)};
  // The password replaces the template's empty `<contact:pw></contact:pw>` element as a whole, not
  // a bracketed placeholder.
  values << std::pair{QStringLiteral("[ADDRESS]"), x(e->ADDRESS)} << std::pair{QStringLiteral("[CITY]"), x(e->CITY)}
         << std::pair{QStringLiteral("[STATE]"), e->STATE->text()}
         << std::pair{QStringLiteral("[ZIPCODE]"), e->ZIPCODE->text()}
         << std::pair{QStringLiteral("[TELEPHONE]"), e->TELEPHONE->text()}
         << std::pair{QStringLiteral("[FAX]"), e->FAX->text()}
         << std::pair{QStringLiteral("[COUNTRY]"), e->COUNTRY->text()}
         << std::pair{QStringLiteral("[EMAIL]"), e->EMAIL->text()}
         << std::pair{QStringLiteral("<contact:pw></contact:pw>"),
                      QStringLiteral("<contact:pw>") + x(e->passwd) + QStringLiteral("</contact:pw>")}
         << std::pair{QStringLiteral("[PUBBLISH]"), e->PUBBLISH->text()} << clientTrid()
         << std::pair{QStringLiteral("[CONTACT-NT]"), e->CONTACT_NT->text()}
         << std::pair{QStringLiteral("[CONTACT-TYPE]"), e->CONTACT_TYPE->text()}
         << std::pair{QStringLiteral("[CONTACT-CF]"), e->CONTACT_CF->text()};
  // The school code is spliced in after the closing `regCode` tag, and only when it is non-empty.
  if (!e->schoolcode->text().isEmpty())
    values << std::pair{QStringLiteral("</extcon:regCode>"), QStringLiteral("</extcon:regCode><extcon:schoolCode>") +
                                                                 e->schoolcode->text() +
                                                                 QStringLiteral("</extcon:schoolCode>")};
  const Outcome outcome = sendCommand(fillCommand(comando, values));
  // Held leaves the editor and its flags untouched.
  if (outcome == Outcome::Held) return;
  if (outcome == Outcome::Failed) {
    commandFailed();
    // On failure the editor stays open, its `cliccato` flag cleared.
    e->cliccato = false;
    return;
  }
  const QString id = e->CONTACT_ID->text();
  e->salvato = true;
  if (!wizard.procedura) {
    e->close();
  } else if (!wizard.contact1 && wizard.intestatoa != 0) {
    // The registrant is made; the admin comes next.
    wizard.id1 = id;
    // After closing, `openWindow` opens the editor again, now for the admin. The next save falls
    // to the else branch because `contact1` is set.
    wizard.contact1 = true;
    e->close();
    openWindow(creaContatto_);
  } else {
    // The admin is made (for a natural person, the registrant is its own admin).
    wizard.id2 = id;
    // With `intestatoa` at 0, a single contact fills both `id1` and `id2`.
    if (wizard.intestatoa == 0) wizard.id1 = id;
    e->close();
    // Both contacts are now known, so the domain window opens next.
    openWindow(creaDominio_);
  }
}
