/*
 * Shows five labelled boxes for domain names and a check button. Pressing the button hands over to
 * the main window's checkDomain only if at least one box holds text; otherwise it warns and sends
 * nothing.
 */
#include "domains/checkDomini.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"

#include <QLineEdit>
#include <QPushButton>

checkDomini::checkDomini(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("checkDomini"), QStringLiteral(" Nomenta - Check Domini"));
  QLineEdit** boxes[] = {&dom1, &dom2, &dom3, &dom4, &dom5};
  for (int i = 0; i < 5; ++i)
    *boxes[i] = labelledLine(this, QStringLiteral("dom%1").arg(i + 1), QStringLiteral("Dominio"),
                             QRect(10, 10 + i * 26, 70, 20), QRect(85, 10 + i * 26, 240, 20));
  Command1 = boldButton(this, QStringLiteral("Command1"), QStringLiteral("check"), QRect(225, 142, 100, 26));
  setFixedSize(335, 178);
  connect(Command1, &QPushButton::clicked, this, &checkDomini::Command1_Click);
  bindKeys(this, {Command1});
}

void checkDomini::Command1_Click() {
  // The loop stops at the first box with text, so one name is enough and checkDomain runs once
  // however many boxes are filled. A box holding only spaces counts as filled.
  for (QLineEdit* box : doms())
    if (!box->text().isEmpty()) {
      main_.checkDomain();
      return;
    }
  main_.dialogs().messageBox(QStringLiteral("Inserire almeno un dominio."), QStringLiteral("Nomenta"),
                             Dialogs::Icon::Exclamation);
}
