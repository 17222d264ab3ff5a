#include "core/modificaPassword.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/Generale.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

modificaPassword::modificaPassword(Form1& main) : QWidget(nullptr), main_(main) {
  expose(this, QStringLiteral("modificaPassword"), QStringLiteral("Nomenta - Modifica password"));
  setWindowTitle(QStringLiteral(" Nomenta - Modifica password"));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(twips(5550), twips(1440));

  auto field = [this](const QString& name, const QString& caption, int y, QLabel*& label) {
    label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("Label_") + name);
    label->setGeometry(8, y, 110, 20);
    auto* edit = new QLineEdit(this);
    expose(edit, name, caption);
    edit->setGeometry(120, y, 240, 20);
    label->setBuddy(edit);
    return edit;
  };
  oldpasswd = field(QStringLiteral("oldpasswd"), QStringLiteral("Password"), 6, Label1);
  newpasswd = field(QStringLiteral("newpasswd"), QStringLiteral("Nuova Password"), 30, Label2);
  Command1 = new QPushButton(QStringLiteral("modifica"), this);
  expose(Command1, QStringLiteral("Command1"), QStringLiteral("modifica"));
  QFont f = Command1->font();
  f.setBold(true);
  Command1->setFont(f);
  Command1->setGeometry(260, 56, 100, 24);
  connect(Command1, &QPushButton::clicked, this, &modificaPassword::Command1_Click);
}

void modificaPassword::Command1_Click() {
  if (!newpasswd->text().isEmpty() && !oldpasswd->text().isEmpty()) {
    main_.modPasswd();
  } else {
    main_.dialogs().messageBox(QStringLiteral("Inserire la vecchia e la nuova password."), QStringLiteral("Nomenta"),
                               Dialogs::Icon::Exclamation);
  }
}
