/*
 * A small window that asks for a domain and, for another registrar's domain, its authInfo, then
 * sends the info request through Form1::infoDomain. When the answer is Failed, the window is
 * reopened through Command11_Click and refilled with what was typed.
 */
#include "domains/InfoDomini.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"

#include <QLineEdit>
#include <QPushButton>

InfoDomini::InfoDomini(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("InfoDomini"), QStringLiteral(" Nomenta - Info domini"));
  txtDominio = labelledLine(this, QStringLiteral("txtDominio"), QStringLiteral("Dominio"), QRect(10, 10, 200, 20),
                            QRect(215, 10, 220, 20));
  authinfo = labelledLine(this, QStringLiteral("authinfo"), QStringLiteral("AuthInfo (se di altro registrar)"),
                          QRect(10, 36, 200, 20), QRect(215, 36, 220, 20));
  Command7 = boldButton(this, QStringLiteral("Command7"), QStringLiteral("invia"), QRect(335, 66, 100, 26));
  setFixedSize(445, 102);
  connect(Command7, &QPushButton::clicked, this, &InfoDomini::Command7_Click);
  bindKeys(this, {Command7});
}

void InfoDomini::Command7_Click() {
  // Only an empty box is refused here; the domain is otherwise passed on as typed.
  if (txtDominio->text().isEmpty()) {
    main_.dialogs().messageBox(QStringLiteral("Inserire il dominio."), QStringLiteral("Nomenta"),
                               Dialogs::Icon::Exclamation);
    return;
  }
  // The typed values, the main window and both texts are taken from the window before close().
  const QStringList typed = typedValues(this);
  Form1& main = main_;
  const QString domain = txtDominio->text(), auth = authinfo->text();
  close();
  // Without a successful answer the window comes back with what was typed.
  if (main.infoDomain(domain, auth) != Form1::Outcome::Failed) return;
  main.Command11_Click();
  // The reopened window may be null, in which case nothing is restored.
  if (InfoDomini* again = main.InfoDominiWindow()) restoreTypedValues(again, typed);
}
