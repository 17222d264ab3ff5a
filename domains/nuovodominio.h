#pragma once
#include <QWidget>

class Form1;
class QComboBox;
class QLineEdit;
class QPushButton;

// The new-domain wizard's first window: the name and the kind of holder.
class nuovodominio : public QWidget {
  Q_OBJECT

 public:
  explicit nuovodominio(Form1& main);

  QLineEdit* dominio;
  QComboBox* intestatoa;  // "Intestato a": the ten kinds of holder
  QPushButton* Command1;  // "continua"

  void Command1_Click();

 private:
  Form1& main_;
};
