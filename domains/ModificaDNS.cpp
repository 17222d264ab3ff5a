/*
 * A fixed window with six rows. Each row holds a current name server as a removal candidate, a new
 * name server, and an optional glue IP for it. Form_Load fills the removal boxes from the domain
 * info answer in Form1's Text1. The button hands over to Form1::modDNS, which reads all three
 * kinds of boxes and sends the update.
 */
#include "domains/ModificaDNS.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"
#include "core/XmlDoc.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

ModificaDNS::ModificaDNS(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("ModificaDNS"), QStringLiteral(" Nomenta - Modifica DNS"));
  dominio = boldLabel(this, QString(), QRect(10, 8, 600, 20), QStringLiteral("dominio"));
  boldLabel(this, QStringLiteral("DNS da rimuovere"), QRect(10, 34, 240, 20));
  boldLabel(this, QStringLiteral("DNS da aggiungere"), QRect(260, 34, 240, 20));
  for (int i = 0; i < 6; ++i) {
    // Rows are 26 pixels apart, so the sixth row (i = 5) sits at y = 190.
    const int y = 60 + i * 26;
    DNS[i] = labelledLine(this, QStringLiteral("DNS%1").arg(i + 1), QStringLiteral("Vecchio DNS"), QRect(10, y, 84, 20),
                          QRect(96, y, 154, 20));
    addDNS[i] = labelledLine(this, QStringLiteral("addDNS%1").arg(i + 1), QStringLiteral("Nuovo DNS"),
                             QRect(260, y, 76, 20), QRect(338, y, 157, 20));
    addIP[i] = labelledLine(this, QStringLiteral("addIP%1").arg(i + 1), QStringLiteral("IP (se subordinato)"),
                            QRect(505, y, 115, 20), QRect(620, y, 110, 20));
  }
  Command1 = boldButton(this, QStringLiteral("Command1"), QStringLiteral("modififca"), QRect(630, 222, 100, 26));
  setFixedSize(740, 258);
  connect(Command1, &QPushButton::clicked, this, &ModificaDNS::Command1_Click);
  bindKeys(this, {Command1});
}

void ModificaDNS::Form_Load() {
  for (QLineEdit* box : DNS) box->clear();
  pugi::xml_document doc;
  const QString error = loadDocument(doc, main_.Text1->toPlainText());
  // On a parse error the removal boxes stay empty after the message.
  if (!error.isEmpty()) {
    main_.dialogs().messageBox(QStringLiteral("XML error: ") + error, QStringLiteral("Nomenta"), Dialogs::Icon::None);
    return;
  }
  // Every domain:hostName in document order, six at most.
  int n = 0;
  // Matching on name() finds the prefixed element whatever namespace the prefix is bound to; a
  // seventh host and any later ones are left out.
  for (const pugi::xpath_node& host : doc.select_nodes("//*[name()='domain:hostName']")) {
    if (n == 6) break;
    DNS[n++]->setText(QString::fromUtf8(host.node().text().get()));
  }
}

void ModificaDNS::Command1_Click() { main_.modDNS(); }
