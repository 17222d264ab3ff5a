#pragma once
#include <QWidget>

class Form1;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class ArchiveImport;

// The settings window: edits the one settings row, hands the values to the main
// window and switches its poll timer.
class settings : public QWidget {
  Q_OBJECT

 public:
  explicit settings(Form1& main);

  QGroupBox* Frame1;  // "Parametri"
  QLineEdit* registrar;
  QLineEdit* lingua;
  QLineEdit* password;
  QLineEdit* eppurl;
  QLineEdit* ns1;
  QLineEdit* ns2;
  QLineEdit* ns3;
  QLineEdit* ns4;
  QLineEdit* ns5;
  QLineEdit* ns6;
  QLineEdit* techid;
  QCheckBox* Check1;
  QCheckBox* Check2;
  QCheckBox* dnssec;  // the registrar is accredited for DNSSEC: the login declares secDNS
  QGroupBox* Frame2;  // "Inoltro"
  QCheckBox* inoltra;
  QLineEdit* not_mittente;
  QLineEdit* not_destinatario;
  QLineEdit* not_smtp;
  QLineEdit* not_porta;
  QCheckBox* utilizzaSSL;
  QCheckBox* autenticazione;
  QLineEdit* not_user;
  QLineEdit* not_password;
  QGroupBox* Frame4;              // "Archivio dei messaggi"
  QCheckBox* archivio_condiviso;  // the shared archive on PostgreSQL, not this computer's file
  QLineEdit* pg_host;
  QLineEdit* pg_porta;
  QLineEdit* pg_database;
  QLineEdit* pg_utente;
  QLineEdit* pg_password;
  QComboBox* pg_ssl;  // libpq's sslmode
  QLineEdit* giornale_giorni;  // days the journal keeps an exchange
  QGroupBox* Frame3;  // "Messaggi"
  QLineEdit* fileMessaggi;
  QPushButton* importa;
  QPushButton* Command1;  // "salva"
  // While an import runs: "Importazione: N di M messaggi", with "Annulla".
  QProgressDialog* importProgress = nullptr;

  void Form_Load();
  void Command1_Click();
  void inoltra_Click();
  // The shared archive's boxes, on with its choice.
  void sharedEnabled(bool on);
  void fileMessaggi_Change();
  void importa_Click();
  // Whether loading found the settings row (the window is useless otherwise).
  bool loaded() const { return loaded_; }
  // The problems that stop a save, one per line; empty when none.
  QString problems() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void forwardingEnabled(bool on);
  void importEnded(int outcome, int number, const QString& text);

  Form1& main_;
  bool loaded_ = false;
  ArchiveImport* import_ = nullptr;  // the import under way, owned by the window
};
