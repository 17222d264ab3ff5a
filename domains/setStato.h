#pragma once
#include <QWidget>

class Form1;
class QLineEdit;
class QPushButton;

// Adds a status to a domain or removes one.
class setStato : public QWidget {
  Q_OBJECT

 public:
  explicit setStato(Form1& main);

  QLineEdit* txtDominio;
  QLineEdit* status;
  QPushButton* Command7;  // "aggiungi"
  QPushButton* Command1;  // "rimuovi"

 private:
  Form1& main_;
};
