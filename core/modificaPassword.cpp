#include "core/modificaPassword.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

modificaPassword::modificaPassword(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("modificaPassword"), QStringLiteral(" Nomenta - Modifica password"));
  setFixedSize(twips(5550), twips(1440));

  oldpasswd = labelledLine(this, QStringLiteral("oldpasswd"), QStringLiteral("Password"), QRect(8, 6, 110, 20),
                           QRect(120, 6, 240, 20), &Label1);
  newpasswd = labelledLine(this, QStringLiteral("newpasswd"), QStringLiteral("Nuova Password"), QRect(8, 30, 110, 20),
                           QRect(120, 30, 240, 20), &Label2);
  Command1 = new QPushButton(QStringLiteral("modifica"), this);
  expose(Command1, QStringLiteral("Command1"), QStringLiteral("modifica"));
  QFont f = Command1->font();
  f.setBold(true);
  Command1->setFont(f);
  Command1->setGeometry(260, 56, 100, 24);
  connect(Command1, &QPushButton::clicked, this, &modificaPassword::Command1_Click);
  bindKeys(this, {Command1});
}

void modificaPassword::Command1_Click() {
  if (!newpasswd->text().isEmpty() && !oldpasswd->text().isEmpty()) {
    main_.modPasswd();
  } else {
    main_.dialogs().messageBox(QStringLiteral("Inserire la vecchia e la nuova password."), QStringLiteral("Nomenta"),
                               Dialogs::Icon::Exclamation);
  }
}
