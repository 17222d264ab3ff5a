/*
 * A small window with a domain box and a status box, both in bold, and two buttons. Each button
 * calls the main window's setStatus with the two texts and the mode add or remove. Nothing is
 * checked here before the call.
 */
#include "domains/setStato.h"

#include "core/Form1.h"
#include "core/WindowHelpers.h"

#include <QLineEdit>
#include <QPushButton>

setStato::setStato(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("setStato"), QStringLiteral(" Nomenta - Modifica stato dominio"));
  txtDominio = labelledLine(this, QStringLiteral("txtDominio"), QStringLiteral("Dominio"), QRect(10, 10, 70, 20),
                            QRect(85, 10, 250, 20));
  status = labelledLine(this, QStringLiteral("status"), QStringLiteral("Stato"), QRect(10, 36, 70, 20),
                        QRect(85, 36, 250, 20));
  for (QLineEdit* box : {txtDominio, status}) {
    QFont bold = box->font();
    bold.setBold(true);
    box->setFont(bold);
  }
  Command7 = boldButton(this, QStringLiteral("Command7"), QStringLiteral("aggiungi"), QRect(125, 66, 100, 26));
  Command1 = boldButton(this, QStringLiteral("Command1"), QStringLiteral("rimuovi"), QRect(235, 66, 100, 26));
  setFixedSize(345, 102);
  // The texts are read at each click, not when the window is built, so later edits count; they are
  // passed untrimmed.
  connect(Command7, &QPushButton::clicked, this,
          [this] { main_.setStatus(txtDominio->text(), status->text(), QStringLiteral("add")); });
  connect(Command1, &QPushButton::clicked, this,
          [this] { main_.setStatus(txtDominio->text(), status->text(), QStringLiteral("remove")); });
  // Only aggiungi is given to bindKeys.
  bindKeys(this, {Command7});
}
