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
  QLabel* motivo;  // why the window opened by itself, when it did

  void Command1_Click();
  // Opened because the registry refused a login for an expired password:
  // the window says so, above the boxes.
  void explainExpiry();

 private:
  Form1& main_;
};
