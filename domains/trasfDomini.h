#pragma once
#include <QWidget>

class Form1;
class QLineEdit;
class QPushButton;

// A transfer request, also with a change of registrant (trade).
class trasfDomini : public QWidget {
  Q_OBJECT

 public:
  explicit trasfDomini(Form1& main);

  QLineEdit* txtDominio;
  QLineEdit* authinfo;
  QLineEdit* registrant;
  QLineEdit* newauthinfo;
  QPushButton* Command8;  // "trasferisci"

  void Command8_Click();

 private:
  Form1& main_;
};
