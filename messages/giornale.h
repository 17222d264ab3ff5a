#pragma once
#include <QWidget>

class Form1;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

// The journal of the exchanges with the registry: searched by domain,
// contact, transaction id or result code, in pages, newest first; an entry's
// request and answer (their secrets masked) shown as text; the entries chosen
// exported to a text file for the registry's support.
class giornale : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPageSize = 52;

  explicit giornale(Form1& main);

  QLineEdit* cerca;
  QPushButton* Command1;  // "cerca"
  QLabel* risultato;      // what the list shows
  QTreeWidget* lista;
  QPlainTextEdit* dettaglio;
  QPushButton* prev;
  QPushButton* next;
  QLabel* pagina;
  QPushButton* esporta;  // "esporta"

  int paginaCorrente = 1;
  int pagine = 0;

  void carica();
  void Command1_Click();
  void next_Click();
  void prev_Click();
  void mostra();  // the selected entry in the detail
  void esporta_Click();

 private:
  Form1& main_;
};
