#pragma once
#include <QWidget>

class Form1;
class QLineEdit;
class QPushButton;
class QLabel;

// The small window in which the operator changes the EPP password.
class modificaPassword : public QWidget {
  Q_OBJECT

 public:
  explicit modificaPassword(Form1& main);

  QLabel* Label1;
  QLineEdit* oldpasswd;
  QLabel* Label2;
  QLineEdit* newpasswd;
  QPushButton* Command1;

  void Command1_Click();

 private:
  Form1& main_;
};
