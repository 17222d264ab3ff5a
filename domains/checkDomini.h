#pragma once
#include <QList>
#include <QWidget>

class Form1;
class QLineEdit;
class QPushButton;

// Up to five domain names, checked with one command.
class checkDomini : public QWidget {
  Q_OBJECT

 public:
  explicit checkDomini(Form1& main);

  QLineEdit* dom1;
  QLineEdit* dom2;
  QLineEdit* dom3;
  QLineEdit* dom4;
  QLineEdit* dom5;
  QPushButton* Command1;  // "check"

  QList<QLineEdit*> doms() const { return {dom1, dom2, dom3, dom4, dom5}; }
  void Command1_Click();

 private:
  Form1& main_;
};
