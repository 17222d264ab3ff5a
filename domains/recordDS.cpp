/*
 * A window to read a domain's DS records and to change them. Command2 checks the name, asks the
 * main window for the domain's info, then reloads. Form_Load turns the info answer in Text1 into
 * the table of current records. The add, remove-selected and remove-all buttons all go to the main
 * window's modDS, with add, rem or remall. Which commands are enabled follows the main window's
 * dnssec box.
 */
#include "domains/recordDS.h"

#include "core/Dialogs.h"
#include "core/Dnssec.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"
#include "domains/DsEditor.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

recordDS::recordDS(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("recordDS"), QStringLiteral(" Nomenta - Record DS (DNSSEC)"));
  dominio = labelledLine(this, QStringLiteral("dominio"), QStringLiteral("Dominio"), QRect(10, 10, 60, 20),
                         QRect(75, 10, 245, 20));
  Command2 = new QPushButton(QStringLiteral("leggi"), this);
  expose(Command2, QStringLiteral("Command2"), QStringLiteral("leggi i record del dominio"));
  Command2->setGeometry(330, 8, 100, 24);
  // None of the secondary buttons takes the default-button role, and bindKeys is given only
  // Command1.
  Command2->setAutoDefault(false);
  boldLabel(this, QStringLiteral("Record DS del dominio"), QRect(10, 40, 300, 20));
  attuali = dsTable(this, QStringLiteral("attuali"), QStringLiteral("Record DS del dominio"));
  attuali->setGeometry(10, 62, 420, 120);
  Command3 = new QPushButton(QStringLiteral("rimuovi selezionati"), this);
  expose(Command3, QStringLiteral("Command3"), QStringLiteral("rimuovi i record selezionati"));
  Command3->setGeometry(180, 188, 140, 24);
  Command3->setAutoDefault(false);
  Command4 = new QPushButton(QStringLiteral("rimuovi tutti"), this);
  expose(Command4, QStringLiteral("Command4"), QStringLiteral("rimuovi tutti i record"));
  Command4->setGeometry(330, 188, 100, 24);
  Command4->setAutoDefault(false);
  nuovi = new DsEditor(main.dialogs(), QStringLiteral("Nuovi record DS"), this);
  nuovi->setGeometry(10, 222, 420, 288);
  nota = new QLabel(this);
  nota->setObjectName(QStringLiteral("nota"));
  nota->setWordWrap(true);
  nota->setGeometry(10, 516, 300, 32);
  Command1 =
      boldButton(this, QStringLiteral("Command1"), QStringLiteral("aggiungi al dominio"), QRect(280, 518, 150, 26));
  setFixedSize(440, 554);
  connect(Command1, &QPushButton::clicked, this, &recordDS::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &recordDS::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &recordDS::Command3_Click);
  connect(Command4, &QPushButton::clicked, this, &recordDS::Command4_Click);
  bindKeys(this, {Command1});
  // Enter in the domain's box reads the domain rather than adds to it.
  disconnect(dominio, &QLineEdit::returnPressed, nullptr, nullptr);
  connect(dominio, &QLineEdit::returnPressed, Command2, &QPushButton::click);
}

void recordDS::Form_Load() {
  // The table is rebuilt from whatever Text1 holds, so it shows the last info answer, which need
  // not be for the domain typed in the box.
  fillDsTable(attuali, dnssec::fromInfo(main_.Text1->toPlainText()));
  const bool on = main_.dnssec->isChecked();
  // Adding and removing are off without the dnssec setting, while Command2 stays enabled so
  // records can still be read. In that case the note says why.
  for (QPushButton* b : {Command1, Command3, Command4}) b->setEnabled(on);
  nuovi->setAvailable(on);
  nota->setText(on ? QString()
                   : QStringLiteral("I record DS richiedono l'accreditamento DNSSEC: attivarlo nei settings."));
}

// The three buttons differ only in the mode string they give modDS.
void recordDS::Command1_Click() { main_.modDS(QStringLiteral("add")); }
void recordDS::Command3_Click() { main_.modDS(QStringLiteral("rem")); }
void recordDS::Command4_Click() { main_.modDS(QStringLiteral("remall")); }

void recordDS::Command2_Click() {
  // Trimming makes a box of only spaces count as empty, so the warning shows.
  const QString domain = dominio->text().trimmed();
  if (domain.isEmpty()) {
    main_.dialogs().messageBox(QStringLiteral("Inserire il dominio."), QStringLiteral("Nomenta"),
                               Dialogs::Icon::Exclamation);
    dominio->setFocus();
    return;
  }
  // When domainOnWire refuses the name, nothing is fetched and the table keeps its previous rows.
  if (!main_.domainOnWire(domain)) return;
  main_.infoDomain(domain, QString());
  // Reloading after infoDomain rebuilds the table and the enabled state from Text1 as it stands
  // after the request.
  Form_Load();
}
