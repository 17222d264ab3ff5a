// The new-domain wizard's state on the main window.
#include "core/Dialogs.h"
#include "core/Form1.h"

void Form1::esciprocedura() { wizard = WizardState(); }

bool Form1::mayCloseWizardStep(bool cliccato) {
  if (cliccato || !wizard.procedura) return true;
  if (dialogs().messageBox(QStringLiteral("Sicuro di voler uscire dalla procedura guidata?"), QStringLiteral("Nomenta"),
                           Dialogs::Icon::None, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
    return false;
  esciprocedura();
  return true;
}
