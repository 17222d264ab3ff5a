#pragma once
#include <QWidget>

class Form1;
class QLabel;
class QLineEdit;
class QPushButton;

// A domain's name servers: the current ones, read from the info answer in
// Text1, as candidates for removal, and six rows for new ones with their glue.
class ModificaDNS : public QWidget {
  Q_OBJECT

 public:
  explicit ModificaDNS(Form1& main);

  QLabel* dominio;        // the domain the command is for
  QLineEdit* DNS[6];      // DNS1 to DNS6: "Vecchio DNS"
  QLineEdit* addDNS[6];   // addDNS1 to addDNS6: "Nuovo DNS"
  QLineEdit* addIP[6];    // addIP1 to addIP6: "IP (se subordinato)"
  QPushButton* Command1;  // "modififca"

  // Fills the removal boxes from the answer in Text1 (emptied first).
  void Form_Load();
  void Command1_Click();

 private:
  Form1& main_;
};
