#pragma once
#include <QString>

#include <memory>

class QInputDialog;
class QMessageBox;
class QWidget;

// Message boxes and input boxes. The program asks through this seam, so that a
// test can see every box and answer it.
class Dialogs {
 public:
  enum class Icon { None, Information, Exclamation, Critical, Question };
  enum class Buttons {
    Ok,
    YesNo,  // every Yes/No box confirms a step that cannot be undone: No is the default
  };
  enum class Answer { Ok, Yes, No };

  virtual ~Dialogs() = default;
  // detail, when given, is the technical reason behind the text, shown on
  // request below it.
  virtual Answer messageBox(const QString& text, const QString& title, Icon icon, Buttons buttons = Buttons::Ok,
                            const QString& detail = QString()) = 0;
  // The typed text; the empty text on Cancel.
  virtual QString inputBox(const QString& prompt, const QString& title, const QString& defaultText = QString()) = 0;
  // The file to write, chosen by the operator; the empty text on Cancel.
  // Asked as an input box unless the seam shows a file dialog.
  virtual QString saveFileName(const QString& title, const QString& suggested) {
    return inputBox(QStringLiteral("Nome del file"), title, suggested);
  }
};

// The real boxes of the toolkit.
class QtDialogs : public Dialogs {
 public:
  Answer messageBox(const QString& text, const QString& title, Icon icon, Buttons buttons,
                    const QString& detail) override;
  QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
  QString saveFileName(const QString& title, const QString& suggested) override;

  // The boxes as they are shown, before they are run.
  static std::unique_ptr<QMessageBox> makeMessageBox(const QString& text, const QString& title, Icon icon,
                                                     Buttons buttons, const QString& detail);
  static std::unique_ptr<QInputDialog> makeInputBox(const QString& prompt, const QString& title,
                                                    const QString& defaultText);
};
