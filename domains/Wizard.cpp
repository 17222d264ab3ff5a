// The new-domain wizard: its first window, its state on the main window and
// the way out of its steps.
#include "contacts/creaContatto.h"
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "domains/nuovodominio.h"

#include <QPlainTextEdit>

nuovodominio* Form1::nuovodominioWindow() const { return nuovodominio_; }

void Form1::btnnuovodominio_Click() { openWindow(nuovodominio_); }

void Form1::startWizard(const QString& domain, int holder) {
  wizard.nomedominio = domain;
  wizard.intestatoa = holder;
  wizard.procedura = true;
  wizard.contact1 = false;
  wizard.id1.clear();
  wizard.id2.clear();
  // A contact info left in Text1 would open the registrant step as a change.
  Text1->setPlainText(QString());
  if (creaContatto_ && !creaContatto_->close()) return;
  openWindow(creaContatto_);
}

void Form1::esciprocedura() { wizard = WizardState(); }

bool Form1::mayCloseWizardStep(bool saved) {
  if (saved || !wizard.procedura) return true;
  if (dialogs().messageBox(QStringLiteral("Sicuro di voler uscire dalla procedura guidata?"), QStringLiteral("Nomenta"),
                           Dialogs::Icon::None, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
    return false;
  esciprocedura();
  return true;
}
