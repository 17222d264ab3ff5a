#pragma once
#include "core/AppContext.h"
#include "core/ResponseView.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <random>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;
class QTimer;
class QToolButton;
class Dialogs;
class HttpClient;
class settings;
class modificaPassword;
namespace storage { class Connection; }

// The main window: every command starts here, every response lands in Text1.
// It lives for the run and owns the run's objects.
class Form1 : public QWidget {
  Q_OBJECT

 public:
  explicit Form1(const AppContext& ctx, QWidget* parent = nullptr);
  ~Form1() override;

  // Frames and their buttons.
  QGroupBox* Frame1;
  QPushButton* hallo;
  QPushButton* login;
  QPushButton* Command1;
  QPushButton* logout;
  QGroupBox* Frame2;
  QPushButton* Command5;
  QPushButton* Command6;
  QPushButton* Command7;
  QPushButton* Command8;
  QPushButton* Command9;
  QGroupBox* Frame3;
  QPushButton* Command10;
  QPushButton* Command11;
  QPushButton* Command12;
  QPushButton* Command15;
  QPushButton* Command16;
  QPushButton* Command17;
  QPushButton* Command18;
  QPushButton* Command19;
  QPushButton* Command20;
  QPushButton* Command21;
  QPushButton* Command13;
  QPushButton* Command14;
  QGroupBox* Frame4;
  QPushButton* pollReq;
  QPushButton* Command3;
  QGroupBox* Frame5;
  QPushButton* textView;
  QPushButton* xmlview;
  QCheckBox* verificaxml;
  QLabel* Label4;
  QPushButton* Command2;
  QGroupBox* Frame6;
  QToolButton* btnnuovodominio;
  QToolButton* btnsettings;

  // The command text box and the rendered view.
  QPlainTextEdit* Text1;
  QTextBrowser* WebBrowser2;

  // Hidden fields: the settings at run time.
  QLineEdit* registrar;
  QLineEdit* password;
  QLineEdit* eppurl;
  QLineEdit* lang;
  QCheckBox* inoltra;
  QLineEdit* not_mittente;
  QLineEdit* not_destinatario;
  QLineEdit* not_smtp;
  QLineEdit* not_user;
  QLineEdit* not_password;
  QLineEdit* not_porta;
  QCheckBox* autenticazione;
  QCheckBox* utilizzaSSL;
  QLineEdit* primavolta;
  QLineEdit* Text2;
  QTimer* Timer1;

  // Run state.
  HttpClient* mobjHttp;
  QString urlTemplate;
  std::unique_ptr<storage::Connection> mobjConn;
  bool settingMancanti = false;
  bool loginAutomatico = false;
  bool loginFatto = false;
  qint16 nuoviMessaggi = 0;

  const AppContext& context() const { return ctx_; }
  Dialogs& dialogs() { return *ctx_.dialogs; }

  // Window events.
  void Form_Load();
  void Form_Activate();
  void Form_Resize();
  void Form_Unload();

  // Settings.
  bool isSettingok();
  void start_timer();
  void ferma_timer();

  // Templates and tokens.
  QString GetXML(const QString& comando);
  QString strRnd();

  // Exchange and session.
  void Command2_Click();
  void hallo_Click();
  void login_Click();
  void logout_Click();
  void Command1_Click();
  void modPasswd();
  void verificaxml_Click();

  // Response view.
  void Text1_Change();
  QString parseXML(const QString& xml);
  void textView_Click();
  void xmlview_Click();
  // The body of the rendered page as it stands.
  QString bodyHtml() const { return bodyHtml_; }
  QString pageHtml() const;

  // Other buttons.
  void Command3_Click();
  void btnsettings_Click();
  void btnnuovodominio_Click();

  // Secondary windows, at most one of each.
  settings* settingsWindow() const;
  modificaPassword* modificaPasswordWindow() const;

  // The message that every unexpected start-up failure shows.
  static QString genericError(int number, const QString& description);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildUi();
  // The login or new-password template with language, user name and password filled.
  QString loginTemplate(const QString& comando, const QString& eppPassword);
  void setCommandText(const QString& text);
  bool verifyMode() const;

  AppContext ctx_;
  std::mt19937_64 rng_;
  QString pageHead_;
  ResponseRenderer renderer_;
  QString bodyHtml_;
  bool inActivate_ = false;
  bool dbFaultShown_ = false;
  bool unloaded_ = false;
  bool shownOnce_ = false;
  QTimer* closeWhenIdle_ = nullptr;  // a close that waits for the exchange under way
  QPointer<settings> settings_;
  QPointer<modificaPassword> modificaPassword_;
};
