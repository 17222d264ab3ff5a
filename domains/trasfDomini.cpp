/*
 * A transfer form of four labelled boxes, laid out from a table of rows 26 pixels apart. The
 * button requests the transfer for the domain and closes the window. On a failed outcome it
 * reopens the window through the main window and refills what had been typed.
 */
#include "domains/trasfDomini.h"

#include "core/Form1.h"
#include "core/WindowHelpers.h"

#include <QLineEdit>
#include <QPushButton>

trasfDomini::trasfDomini(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("trasfDomini"), QStringLiteral(" Nomenta - Trasferimento domini"));
  const struct {
    QLineEdit** box;
    const char* name;
    const char* caption;
  } rows[] = {{&txtDominio, "txtDominio", "Dominio"},
              {&authinfo, "authinfo", "AuthInfo"},
              {&registrant, "registrant", "Nuovo regitrante (trading trasfer)"},
              {&newauthinfo, "newauthinfo", "Nuovo authInfo (trading trasfer)"}};
  int y = 10;
  for (const auto& r : rows) {
    *r.box = labelledLine(this, QString::fromLatin1(r.name), QString::fromLatin1(r.caption), QRect(10, y, 210, 20),
                          QRect(225, y, 220, 20));
    // With four rows y ends at 114, so the button sits at 118 and the window is 154 high.
    y += 26;
  }
  Command8 = boldButton(this, QStringLiteral("Command8"), QStringLiteral("trasferisci"), QRect(345, y + 4, 100, 26));
  setFixedSize(455, y + 40);
  connect(Command8, &QPushButton::clicked, this, &trasfDomini::Command8_Click);
  bindKeys(this, {Command8});
}

void trasfDomini::Command8_Click() {
  // The request reads the boxes, then the window goes; without a successful
  // answer it comes back with what was typed.
  const QStringList typed = typedValues(this);
  // The reference is kept in a local so that nothing after close() reads this object's members.
  Form1& main = main_;
  const Form1::Outcome outcome = main.transfDomain(txtDominio->text(), QStringLiteral("request"), QString());
  close();
  if (outcome != Form1::Outcome::Failed) return;
  main.Command13_Click();
  if (trasfDomini* again = main.trasfDominiWindow()) restoreTypedValues(again, typed);
}
