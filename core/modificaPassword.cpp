/*
 * Builds the password window's two labelled boxes and its button, and passes a press on to the
 * main window's modPasswd only when both boxes hold text. explainExpiry puts a line of explanation
 * above the controls by moving them down and growing the window. The motivo label stays hidden
 * until then.
 */
#include "core/modificaPassword.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

modificaPassword::modificaPassword(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("modificaPassword"), QStringLiteral(" Nomenta - Modifica password"));
  // twips(5550) is 370 pixels and twips(1440) is 96.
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
  motivo = new QLabel(this);
  motivo->setObjectName(QStringLiteral("motivo"));
  motivo->setTextFormat(Qt::PlainText);
  motivo->setWordWrap(true);
  motivo->hide();
  bindKeys(this, {Command1});
}

void modificaPassword::explainExpiry() {
  // Returns at once when the line is already on show, so the controls are not moved down a second
  // time.
  if (motivo->isVisible()) return;
  motivo->setText(
      QStringLiteral("La password EPP è scaduta: il registro non accetta il login finché non viene "
                     "cambiata. Inserire la password attuale e la nuova, poi \u00abmodifica\u00bb."));
  // The line goes above the boxes, which move down to make room for it.
  const int room = 44;
  for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(oldpasswd), static_cast<QWidget*>(Label2),
                     static_cast<QWidget*>(newpasswd), static_cast<QWidget*>(Command1)})
    w->move(w->x(), w->y() + room);
  // The label sits in the 44-pixel strip freed at the top: from y 4 to 42, with 8 pixels spare on
  // each side, so 354 wide in a 370-pixel window. The first box now starts at 6 + 44 = 50.
  motivo->setGeometry(8, 4, width() - 16, room - 6);
  // Grows by the same 44 pixels, so 96 becomes 140.
  setFixedSize(width(), height() + room);
  motivo->show();
  oldpasswd->setFocus();
}

void modificaPassword::Command1_Click() {
  // Both boxes must hold text. modPasswd is called without arguments; otherwise the operator is
  // told to fill both.
  if (!newpasswd->text().isEmpty() && !oldpasswd->text().isEmpty()) {
    main_.modPasswd();
  } else {
    main_.dialogs().messageBox(QStringLiteral("Inserire la vecchia e la nuova password."), QStringLiteral("Nomenta"),
                               Dialogs::Icon::Exclamation);
  }
}
