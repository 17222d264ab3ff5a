#pragma once
#include <QWidget>

class DsEditor;
class Form1;
class QLineEdit;
class QPushButton;

// A new domain: name, up to six name servers with their glue addresses, the
// contacts and the authInfo, and, for a registrar accredited for DNSSEC, its
// DS records. Also the last step of the new-domain wizard,
// which opens it with the name and the contacts filled in.
class creaDominio : public QWidget {
  Q_OBJECT

 public:
  explicit creaDominio(Form1& main);

  QLineEdit* DOMAIN;
  QLineEdit* NS[6];  // NS1 to NS6
  QLineEdit* IP[6];  // IP1 to IP6
  QLineEdit* REGISTRANT_ID;
  QLineEdit* ADMIN_ID;
  QLineEdit* TECH_ID;
  QLineEdit* AUTHCODE;
  DsEditor* ds;           // the DS records the domain is created with (DNSSEC)
  QPushButton* Command1;  // "salva"

  // Set when "salva" is pressed; cleared again by a failed save.
  bool cliccato = false;
  // Set by the main window right before it closes the window after a
  // successful save: only that close leaves a running wizard without asking.
  bool salvato = false;

  void Form_Load();
  void Command1_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  Form1& main_;
};
