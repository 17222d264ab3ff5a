/*
 * A fixed-size window with five labelled contact id boxes and a "check" button. The button hands
 * the work to the main window's check_contact once any box holds text, and otherwise warns that at
 * least one contact is needed.
 */
#include "contacts/checkContatti.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"

#include <QFont>
#include <QLineEdit>
#include <QPushButton>

checkContatti::checkContatti(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("checkContatti"), QStringLiteral(" Nomenta - Check Contatti"));
  // Pointers to the member pointers let one loop create and store all five boxes. Each row sits 26
  // pixels below the last, so box five is at y 114 and ends at 134, above the button at 142.
  QLineEdit** boxes[] = {&id1, &id2, &id3, &id4, &id5};
  for (int i = 0; i < 5; ++i) {
    *boxes[i] = labelledLine(this, QStringLiteral("id%1").arg(i + 1), QStringLiteral("Contact id"),
                             QRect(10, 10 + i * 26, 80, 20), QRect(95, 10 + i * 26, 200, 20));
  }
  Command1 = boldButton(this, QStringLiteral("Command1"), QStringLiteral("check"), QRect(195, 142, 100, 26));
  setFixedSize(305, 178);
  connect(Command1, &QPushButton::clicked, this, &checkContatti::Command1_Click);
  bindKeys(this, {Command1});
}

void checkContatti::Command1_Click() {
  // One non-empty box is enough. check_contact is called once, not once per box, and the return
  // skips the warning.
  for (QLineEdit* box : ids())
    if (!box->text().isEmpty()) {
      main_.check_contact();
      return;
    }
  main_.dialogs().messageBox(QStringLiteral("Inserire almeno un contatto."), QStringLiteral("Nomenta"),
                             Dialogs::Icon::Exclamation);
}
