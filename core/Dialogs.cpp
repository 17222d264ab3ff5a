/*
 * Dialogs drawn with Qt widgets and parented to the active window. Each make function builds an
 * owned, configured dialog, and the public method runs it modally and turns the outcome into
 * Dialogs' answers or a string.
 */
#include "core/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

std::unique_ptr<QMessageBox> QtDialogs::makeMessageBox(const QString& text, const QString& title, Icon icon,
                                                       Buttons buttons, const QString& detail) {
  // activeWindow can be null, and the box is then a top-level window.
  auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
  box->setWindowTitle(title);
  // Outside text (a registry's reason, an id) is shown as it is, never as markup.
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  if (!detail.isEmpty()) box->setDetailedText(detail);
  switch (icon) {
    case Icon::None:
      box->setIcon(QMessageBox::NoIcon);
      break;
    case Icon::Information:
      box->setIcon(QMessageBox::Information);
      break;
    case Icon::Exclamation:
      box->setIcon(QMessageBox::Warning);
      break;
    case Icon::Critical:
      box->setIcon(QMessageBox::Critical);
      break;
    case Icon::Question:
      box->setIcon(QMessageBox::Question);
      break;
  }
  // An Ok box has one OK button. A Yes/No box makes No both default and escape button, so Enter or
  // Esc answers No.
  if (buttons == Buttons::Ok) {
    box->setDefaultButton(box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole));
    return box;
  }
  box->addButton(QStringLiteral("Sì"), QMessageBox::YesRole);
  QPushButton* no = box->addButton(QStringLiteral("No"), QMessageBox::NoRole);
  box->setDefaultButton(no);
  box->setEscapeButton(no);
  return box;
}

Dialogs::Answer QtDialogs::messageBox(const QString& text, const QString& title, Icon icon, Buttons buttons,
                                      const QString& detail) {
  const std::unique_ptr<QMessageBox> box = makeMessageBox(text, title, icon, buttons, detail);
  box->exec();
  if (buttons == Buttons::Ok) return Answer::Ok;
  // Closing the box through its title bar counts as the escape button, which gives No.
  return box->buttonRole(box->clickedButton()) == QMessageBox::YesRole ? Answer::Yes : Answer::No;
}

std::unique_ptr<QInputDialog> QtDialogs::makeInputBox(const QString& prompt, const QString& title,
                                                      const QString& defaultText) {
  auto dlg = std::make_unique<QInputDialog>(QApplication::activeWindow());
  dlg->setWindowTitle(title);
  dlg->setLabelText(prompt);
  dlg->setTextValue(defaultText);
  dlg->setOkButtonText(QStringLiteral("OK"));
  dlg->setCancelButtonText(QStringLiteral("Annulla"));
  // Wide enough for its whole title beside the title bar's buttons. The box
  // sizes itself to its layout: its text box is made wide enough.
  const QFontMetrics titleMetrics(QApplication::font("QMdiSubWindowTitleBar"));
  // Room for three title-bar buttons, each at least 24 pixels: with a 20-pixel metric that is 72,
  // and the edit gets the title's width plus 72 plus 40.
  const int buttons = 3 * std::max(dlg->style()->pixelMetric(QStyle::PM_TitleBarButtonSize), 24);
  if (auto* edit = dlg->findChild<QLineEdit*>())
    edit->setMinimumWidth(titleMetrics.horizontalAdvance(title) + buttons + 40);
  return dlg;
}

QString QtDialogs::inputBox(const QString& prompt, const QString& title, const QString& defaultText) {
  const std::unique_ptr<QInputDialog> dlg = makeInputBox(prompt, title, defaultText);
  // Cancel or close returns an empty string, the same as an accepted empty entry.
  if (dlg->exec() != QDialog::Accepted) return QString();
  return dlg->textValue();
}

QString QtDialogs::saveFileName(const QString& title, const QString& suggested) {
  // Text files are offered first. Cancelling returns an empty name.
  return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, suggested,
                                      QStringLiteral("Testo (*.txt);;Tutti i file (*)"));
}
