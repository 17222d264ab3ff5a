#pragma once
#include <QWidget>

class DsEditor;
class Form1;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// A domain's DS records (DNSSEC): the ones it has, read from the info answer
// in Text1, to remove some or all; new ones to add.
class recordDS : public QWidget {
  Q_OBJECT

 public:
  explicit recordDS(Form1& main);

  QLineEdit* dominio;
  QPushButton* Command2;  // "leggi": the domain's info, and the records again
  QTableWidget* attuali;  // the records the domain has
  QPushButton* Command3;  // "rimuovi selezionati"
  QPushButton* Command4;  // "rimuovi tutti"
  DsEditor* nuovi;        // the records to add
  QPushButton* Command1;  // "aggiungi al dominio"
  QLabel* nota;           // why the commands are off, when they are

  // Fills the table of records from the answer in Text1 and enables the
  // commands as the settings allow.
  void Form_Load();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();

 private:
  Form1& main_;
};
