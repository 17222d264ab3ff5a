/*
 * A fixed window of four rows: registrant, admin, tech and authInfo, with the current values on
 * the left and the new ones on the right. Form_Load fills the current boxes from the domain info
 * answer in Form1's Text1. The button hands over to Form1::modContacts, which reads the new boxes
 * and the current admin and tech ids.
 */
#include "domains/cambiaContatti.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"
#include "core/XmlDoc.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstring>

cambiaContatti::cambiaContatti(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("cambiaContatti"), QStringLiteral(" Nomenta - Change contact"));
  LabelDominio = boldLabel(this, QString(), QRect(10, 8, 520, 20), QStringLiteral("LabelDominio"));
  boldLabel(this, QStringLiteral("Parametri attualmente configurati"), QRect(10, 34, 260, 20));
  boldLabel(this, QStringLiteral("Nuovi parametri da impostare"), QRect(280, 34, 260, 20));
  // The five arrays run in parallel: index i gives the caption, both boxes and their object names
  // for row i.
  const char* captions[] = {"Registrant", "Admin", "Thech", "AuthInfo"};
  QLineEdit** olds[] = {&oldReg, &oldAdmin, &oldTech, &oldauthinfo};
  QLineEdit** news[] = {&newReg, &newAdmin, &newTech, &authInfo};
  const char* oldNames[] = {"oldReg", "oldAdmin", "oldTech", "oldauthinfo"};
  const char* newNames[] = {"newReg", "newAdmin", "newTech", "authInfo"};
  for (int i = 0; i < 4; ++i) {
    const int y = 60 + i * 26;
    *olds[i] = labelledLine(this, QString::fromLatin1(oldNames[i]), QString::fromLatin1(captions[i]),
                            QRect(10, y, 75, 20), QRect(85, y, 180, 20));
    *news[i] = labelledLine(this, QString::fromLatin1(newNames[i]), QString::fromLatin1(captions[i]),
                            QRect(280, y, 75, 20), QRect(355, y, 180, 20));
  }
  Command1 = boldButton(this, QStringLiteral("Command1"), QStringLiteral("modifica"), QRect(435, 170, 100, 26));
  setFixedSize(545, 206);
  connect(Command1, &QPushButton::clicked, this, &cambiaContatti::Command1_Click);
  bindKeys(this, {Command1});
}

void cambiaContatti::Form_Load() {
  // The current boxes are emptied first and stay empty when the answer in Text1 has no "1000"
  // anywhere in its text.
  for (QLineEdit* box : {oldReg, oldAdmin, oldTech, oldauthinfo}) box->clear();
  const QString xml = main_.Text1->toPlainText();
  if (!xml.contains(QLatin1String("1000"))) return;
  pugi::xml_document doc;
  const QString error = loadDocument(doc, xml);
  if (!error.isEmpty()) {
    main_.dialogs().messageBox(QStringLiteral("XML error: ") + error, QStringLiteral("Nomenta"), Dialogs::Icon::None);
    return;
  }
  // A domain of another registrar has no registrant or authInfo here: those boxes stay empty.
  oldReg->setText(selectText(doc, "//epp/response/resData/domain:infData/domain:registrant"));
  oldauthinfo->setText(selectText(doc, "//epp/response/resData/domain:infData/domain:authInfo/domain:pw"));
  // When infData has no child elements, the admin and tech boxes are left empty.
  if (doc.select_nodes("//epp/response/resData//domain:infData/*").empty()) return;
  // The last admin and the last technical contact win.
  for (const pugi::xpath_node& c : doc.select_nodes("//*[name()='domain:contact']")) {
    // pugixml gives an empty string for a missing type attribute, so such a contact matches
    // neither type and is skipped, as are all types other than admin and tech.
    const char* type = c.node().attribute("type").value();
    const QString id = QString::fromUtf8(c.node().text().get());
    if (std::strcmp(type, "admin") == 0)
      oldAdmin->setText(id);
    else if (std::strcmp(type, "tech") == 0)
      oldTech->setText(id);
  }
}

void cambiaContatti::Command1_Click() { main_.modContacts(); }
