/*
 * First step of the new-domain wizard: a name box and a combo of holder kinds that starts with
 * nothing selected. Continuing checks that both are given, checks the name through the main
 * window, then closes this window and starts the wizard with the name and the chosen index.
 */
#include "domains/nuovodominio.h"

#include "contacts/EntityTypes.h"
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

nuovodominio::nuovodominio(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("nuovodominio"), QStringLiteral(" Nomenta - Nuovo dominio"));
  dominio = labelledLine(this, QStringLiteral("dominio"), QStringLiteral("Dominio"), QRect(10, 10, 80, 20),
                         QRect(95, 10, 400, 20));
  auto* label = new QLabel(QStringLiteral("Intestato a"), this);
  label->setObjectName(QStringLiteral("lbl_intestatoa"));
  label->setGeometry(10, 38, 80, 20);
  intestatoa = new QComboBox(this);
  expose(intestatoa, QStringLiteral("intestatoa"), QStringLiteral("Intestato a"));
  intestatoa->setGeometry(95, 38, 400, 22);
  intestatoa->addItems(entityTypeNames());
  // Index -1 leaves no kind chosen, so the user has to pick one; Command1_Click tests for exactly
  // this value.
  intestatoa->setCurrentIndex(-1);
  label->setBuddy(intestatoa);
  Command1 = boldButton(this, QStringLiteral("Command1"), QStringLiteral("continua"), QRect(395, 72, 100, 26));
  setFixedSize(505, 108);
  connect(Command1, &QPushButton::clicked, this, &nuovodominio::Command1_Click);
  bindKeys(this, {Command1});
}

void nuovodominio::Command1_Click() {
  QString missing;
  // Every missing item goes into one message instead of stopping at the first: with both empty,
  // both lines are shown together.
  if (dominio->text().isEmpty()) missing += QStringLiteral("Inserire il dominio.\r\n");
  if (intestatoa->currentIndex() < 0) missing += QStringLiteral("Selezionare la tipologia dell'intestatario.\r\n");
  if (!missing.isEmpty()) {
    main_.dialogs().messageBox(missing, QStringLiteral("Nomenta"), Dialogs::Icon::Exclamation);
    return;
  }
  // The name is checked before the wizard creates any contact: a name the
  // registry would refuse must not leave contacts behind.
  if (!main_.domainOnWire(dominio->text())) {
    dominio->setFocus();
    return;
  }
  // The name and index are read before close(), so startWizard gets copies and does not read this
  // window.
  const QString name = dominio->text();
  const int holder = intestatoa->currentIndex();
  close();
  main_.startWizard(name, holder);
}
