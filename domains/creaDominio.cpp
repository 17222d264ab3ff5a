/*
 * Builds the new-domain form: the name, six name-server rows each with a glue address, the contact
 * ids, the authcode, and a DS editor placed to the right. Opening loads defaults from the settings
 * row and, inside the wizard, the name and contacts the wizard collected. Saving sets cliccato and
 * hands over to the main window's create_domain. Closing asks the main window whether a running
 * wizard step may be left.
 */
#include "domains/creaDominio.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"
#include "domains/DsEditor.h"
#include "storage/Database.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLineEdit* lineRow(QWidget* parent, const QString& name, const QString& caption, int y) {
  return labelledLine(parent, name, caption, QRect(10, y, 140, 20), QRect(155, y, 260, 20));
}

}  // namespace

creaDominio::creaDominio(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("creaDominio"), QStringLiteral(" Nomenta - Crea un nuovo dominio"));
  int y = 10;
  DOMAIN = lineRow(this, QStringLiteral("DOMAIN"), QStringLiteral("Dominio"), y);
  for (int i = 0; i < 6; ++i) {
    // y grows by 24 before each row, so with the domain at 10 the six NS/IP pairs sit at 34 to
    // 298, and the registrant row lands at 328 after the wider 30 gap.
    NS[i] = lineRow(this, QStringLiteral("NS%1").arg(i + 1), QStringLiteral("Ns %1").arg(i + 1), y += 24);
    IP[i] =
        lineRow(this, QStringLiteral("IP%1").arg(i + 1), QStringLiteral("Ip %1 (se subordinato)").arg(i + 1), y += 24);
  }
  REGISTRANT_ID = lineRow(this, QStringLiteral("REGISTRANT_ID"), QStringLiteral("Registrant id"), y += 30);
  ADMIN_ID = lineRow(this, QStringLiteral("ADMIN_ID"), QStringLiteral("Admin id"), y += 24);
  TECH_ID = lineRow(this, QStringLiteral("TECH_ID"), QStringLiteral("Tech id"), y += 24);
  AUTHCODE = lineRow(this, QStringLiteral("AUTHCODE"), QStringLiteral("Authcode"), y += 24);
  ds = new DsEditor(main.dialogs(), QStringLiteral("Record DS (DNSSEC)"), this);
  ds->move(430, 4);
  // The button's right edge lines up with the DS editor's, and the window is as wide as that edge
  // plus a 10-pixel margin.
  Command1 = boldButton(this, QStringLiteral("Command1"), QStringLiteral("salva"),
                        QRect(ds->geometry().right() - 100, y += 34, 100, 26));
  setFixedSize(ds->geometry().right() + 10, y + 36);
  connect(Command1, &QPushButton::clicked, this, &creaDominio::Command1_Click);
  bindKeys(this, {Command1});
  Form_Load();
}

void creaDominio::Form_Load() {
  cliccato = false;
  // The defaults are read anew at every opening.
  try {
    storage::Connection conn(main_.context().appPath);
    const QSqlRecord row = conn.settingsRow();
    for (int i = 0; i < 6; ++i) NS[i]->setText(storage::text(row, QStringLiteral("ns%1").arg(i + 1)));
    TECH_ID->setText(storage::text(row, QStringLiteral("techid")));
  } catch (const storage::DbError& e) {
    main_.databaseError(e);
  }
  // Whether the DS editor can be used follows the main window's dnssec box, with the given note
  // for when it is off.
  ds->setAvailable(main_.dnssec->isChecked(),
                   QStringLiteral("I record DS richiedono l'accreditamento DNSSEC (vedi settings)."));
  // This runs only while a wizard is in progress. The wizard's values fill DOMAIN, REGISTRANT_ID
  // and ADMIN_ID, which the settings never touch, because the settings fill only NS and TECH_ID.
  if (main_.wizard.procedura) {
    DOMAIN->setText(main_.wizard.nomedominio);
    REGISTRANT_ID->setText(main_.wizard.id1);
    ADMIN_ID->setText(main_.wizard.id2);
  }
}

void creaDominio::Command1_Click() {
  cliccato = true;
  main_.create_domain();
}

void creaDominio::closeEvent(QCloseEvent* event) {
  // The main window decides from salvato; a false answer ignores the event, so the window stays
  // open.
  if (main_.mayCloseWizardStep(salvato))
    event->accept();
  else
    event->ignore();
}
