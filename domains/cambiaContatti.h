#pragma once
#include <QWidget>

class Form1;
class QLabel;
class QLineEdit;
class QPushButton;

// A domain's registrant, admin, technical contact and authInfo: the current
// ones, read from the info answer in Text1, beside boxes for the new ones.
class cambiaContatti : public QWidget {
  Q_OBJECT

 public:
  explicit cambiaContatti(Form1& main);

  QLabel* LabelDominio;  // the domain the command is for
  QLineEdit* oldReg;
  QLineEdit* oldAdmin;
  QLineEdit* oldTech;
  QLineEdit* oldauthinfo;
  QLineEdit* newReg;
  QLineEdit* newAdmin;
  QLineEdit* newTech;
  QLineEdit* authInfo;
  QPushButton* Command1;  // "modifica"

  // Fills the current values from the answer in Text1 (emptied first).
  void Form_Load();
  void Command1_Click();

 private:
  Form1& main_;
};
