#pragma once
#include <QString>

class QWidget;

// Message boxes and input boxes. The program asks through this seam, so that a
// test can see every box and answer it.
class Dialogs {
 public:
  enum class Icon { None, Information, Exclamation, Critical, Question };
  enum class Buttons { Ok, YesNo };
  enum class Answer { Ok, Yes, No };

  virtual ~Dialogs() = default;
  virtual Answer messageBox(const QString& text, const QString& title, Icon icon, Buttons buttons = Buttons::Ok) = 0;
  // The typed text; the empty text on Cancel.
  virtual QString inputBox(const QString& prompt, const QString& title, const QString& defaultText = QString()) = 0;
};

// The real boxes of the toolkit.
class QtDialogs : public Dialogs {
 public:
  Answer messageBox(const QString& text, const QString& title, Icon icon, Buttons buttons) override;
  QString inputBox(const QString& prompt, const QString& title, const QString& defaultText) override;
};
