#pragma once
#include <QWidget>

class Form1;
class QLineEdit;
class QPushButton;

// Up to five contact identifiers, checked with one command.
class checkContatti : public QWidget {
  Q_OBJECT

 public:
  explicit checkContatti(Form1& main);

  QLineEdit* id1;
  QLineEdit* id2;
  QLineEdit* id3;
  QLineEdit* id4;
  QLineEdit* id5;
  QPushButton* Command1;  // "check"

  // The five boxes, top to bottom.
  QList<QLineEdit*> ids() const { return {id1, id2, id3, id4, id5}; }
  void Command1_Click();

 private:
  Form1& main_;
};
