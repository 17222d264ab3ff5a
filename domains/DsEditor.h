#pragma once
#include "core/Dnssec.h"

#include <QGroupBox>

class Dialogs;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// DS records being written: one typed in its four boxes (algorithm and digest
// type chosen from lists), checked and added to the list beneath, which holds
// up to the registry's maximum.
class DsEditor : public QGroupBox {
  Q_OBJECT

 public:
  DsEditor(Dialogs& dialogs, const QString& title, QWidget* parent);

  QLineEdit* keyTag;
  QComboBox* alg;
  QComboBox* digestType;
  QLineEdit* digest;
  QPushButton* aggiungi;  // "aggiungi record"
  QTableWidget* lista;
  QPushButton* togli;  // "togli"
  QLabel* nota;        // why the editor is off, when it is

  // The records in the list.
  QList<dnssec::Record> records() const;
  void setRecords(const QList<dnssec::Record>& records);
  // Adds the record typed in the boxes, when any: false, once the operator
  // has been told why, when it cannot be added. True when the boxes are empty.
  bool takeTyped();
  void aggiungi_Click();
  void togli_Click();
  // Off, saying why (the registrar is not accredited), or on.
  void setAvailable(bool on, const QString& why = QString());

 private:
  void addRow(const dnssec::Record& r);
  Dialogs& dialogs_;
};

// The records of a table (only the selected rows, in order, when asked).
QList<dnssec::Record> tableRecords(const QTableWidget* table, bool selectedOnly);
// The list of a domain's records as the table shows them.
void fillDsTable(QTableWidget* table, const QList<dnssec::Record>& records);
QTableWidget* dsTable(QWidget* parent, const QString& name, const QString& readable);
