#pragma once
#include <QStringList>
#include <QWidget>

class Form1;
class QComboBox;
class QLineEdit;
class QPushButton;

// The contact editor: creates a contact or changes one, alone or as a step of
// the new-domain wizard. While it loads it decides which: the wizard's
// registrant or admin step, a change when Text1 holds a contact info answer,
// else a new contact. Its buttons call create_contact on the main window.
class creaContatto : public QWidget {
  Q_OBJECT

 public:
  explicit creaContatto(Form1& main);

  QLineEdit* CONTACT_ID;
  QLineEdit* CONTACT_NAME;
  QLineEdit* CONTACT_ORG;
  QLineEdit* ADDRESS;
  QLineEdit* CITY;
  QLineEdit* STATE;
  QLineEdit* ZIPCODE;
  QLineEdit* COUNTRY;
  QLineEdit* TELEPHONE;
  QLineEdit* FAX;
  QLineEdit* EMAIL;
  QLineEdit* PUBBLISH;
  QLineEdit* passwd;
  QComboBox* Combo1;  // "Registrant" or "Tech admin"
  QLineEdit* CONTACT_NT;
  QLineEdit* CONTACT_TYPE;
  QComboBox* ComboEntity;  // the entity types, by name
  QLineEdit* CONTACT_CF;
  QLineEdit* schoolcode;
  QPushButton* Command4;  // "salva"
  QPushButton* Command3;  // "modifica"

  // Set when "salva" is pressed, so that the close a save makes asks nothing.
  bool cliccato = false;
  // Set by the main window right before it closes the window after a
  // successful save: only that close leaves a running wizard without asking.
  bool salvato = false;

  void Form_Load();
  void Combo1_Click();
  void ComboEntity_Click();
  void Command4_Click();
  void Command3_Click();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Fills the fields from a contact info answer and locks what cannot change.
  void fillFromAnswer(const QString& xml);
  Form1& main_;
};
