#pragma once
#include <QWidget>

class Form1;
class QLineEdit;
class QPushButton;

// One domain's info, with the authInfo when another registrar holds it.
class InfoDomini : public QWidget {
  Q_OBJECT

 public:
  explicit InfoDomini(Form1& main);

  QLineEdit* txtDominio;
  QLineEdit* authinfo;
  QPushButton* Command7;  // "invia"

  void Command7_Click();

 private:
  Form1& main_;
};
