#pragma once
#include "core/AppContext.h"
#include "core/ResponseView.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <random>
#include <type_traits>
#include <utility>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTextBrowser;
class QTimer;
class QToolButton;
class Dialogs;
class Notifier;
class HttpClient;
struct HttpResponse;
class settings;
class modificaPassword;
class checkContatti;
class creaContatto;
class creaDominio;
class checkDomini;
class InfoDomini;
class ModificaDNS;
class recordDS;
class cambiaContatti;
class setStato;
class trasfDomini;
class nuovodominio;
class Mailer;
class messaggi;
class dettmessaggi;
class giornale;
class SearchIndexBuilder;
namespace storage {
class Archive;
class Connection;
class DbError;
}  // namespace storage

// The main window: every command starts here, every response lands in Text1.
// It lives for the run and owns the run's objects.
//
// Where things live: a subsystem's routines of this window are declared below
// under the subsystem's heading and defined in that subsystem's folder
// (core/, settings/, contacts/, domains/, messages/). Secondary windows include
// this header, never each other; they reach one another through this window.
class Form1 : public QWidget {
  Q_OBJECT

 public:
  explicit Form1(const AppContext& ctx, QWidget* parent = nullptr);
  ~Form1() override;

  // Frames and their buttons, in a column that scrolls when the window is low.
  QScrollArea* leftScroll;
  QGroupBox* Frame1;             // "Sessione"
  QPushButton* hallo;            // "hello"
  QPushButton* login;            // "login"
  QPushButton* Command1;         // "password"
  QPushButton* logout;           // "logout"
  QGroupBox* Frame2;             // "Contatti"
  QPushButton* Command5;         // "check"
  QPushButton* Command6;         // "info"
  QPushButton* Command7;         // "nuovo"
  QPushButton* Command8;         // "modifica"
  QPushButton* Command9;         // "elimina"
  QGroupBox* Frame3;             // "Domini"
  QPushButton* Command10;        // "check"
  QPushButton* Command11;        // "info"
  QPushButton* Command12;        // "nuovo"
  QPushButton* Command15;        // "modifica"
  QPushButton* Command16;        // "mod. NS"
  QPushButton* Command17;        // "elimina"
  QPushButton* Command18;        // "restore"
  QPushButton* Command19;        // "set stato"
  QPushButton* Command20;        // "qry trasf."
  QPushButton* Command21;        // "deny trasf."
  QPushButton* Command13;        // "start trasf."
  QPushButton* Command14;        // "ok trasf."
  QPushButton* Command22;        // "DNSSEC": the DS records of a domain
  QGroupBox* Frame4;             // "Messaggi"
  QPushButton* pollReq;          // "pollreq"
  QPushButton* Command3;         // "messaggi"
  QPushButton* Command23;        // "giornale": the journal of the exchanges
  QGroupBox* Frame5;             // "Modalità"
  QPushButton* textView;         // "Txt"
  QPushButton* xmlview;          // "Xml"
  QCheckBox* verificaxml;        // its caption is Label4
  QLabel* Label4;                // "verifica xml command"
  QPushButton* Command2;         // "send epp command"
  QGroupBox* Frame6;             // "Strumenti"
  QToolButton* btnnuovodominio;  // "nuovo dominio"
  QToolButton* btnsettings;      // "settings"

  // The command text box and the rendered view.
  QPlainTextEdit* Text1;
  QTextBrowser* WebBrowser2;

  // The status bar: who works where, the session, the last answer, the queue.
  QStatusBar* statusBar;
  QLabel* registryStatus;  // registrar and registry host
  QLabel* sessionStatus;   // whether a session is open
  QLabel* answerStatus;    // result code and message of the last answer, or why none came
  QLabel* pollStatus;      // time of the last poll and the messages left in the queue
  QLabel* creditStatus;    // the registrar's credit, as the registry last told it
  QLabel* passwordStatus;  // when the EPP password expires; in its last days, a link to change it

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
  QCheckBox* dnssec;  // DNSSEC-accredited: the login lists secDNS and extsecDNS
  QLineEdit* primavolta;
  QPlainTextEdit* Text2;  // the poll cycle's buffer: its request, then the answer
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
  // Where the windows keep their size and place between runs.
  QString windowFile() const;
  Dialogs& dialogs() { return *ctx_.dialogs; }
  // The desktop notifications: the context's, else the tray's.
  Notifier& notifier();
  // The message that every unexpected start-up failure shows.
  static QString genericError(int number, const QString& description);

  // ---- Main window and start-up (core/Form1.cpp)
  void Form_Load();
  void Form_Activate();
  void Form_Resize();
  void Form_Unload();
  bool isSettingok();
  void Command3_Click();
  void Command23_Click();  // the journal window
  void btnnuovodominio_Click();
  // Removes the journal's entries older than the settings' retention (90
  // days unless said otherwise); run once the window shows.
  void purgeJournal();

  // ---- The command road (core/CommandRoad.cpp): every command routine fills a
  // template and sends it through these two steps.
  using Replacements = QList<std::pair<QString, QString>>;
  enum class Outcome {
    Held,       // verify mode: the command waits in Text1 for the operator
    Succeeded,  // sent, and Text1 holds <result code="1000">
    Failed,     // sent (or not sendable), and Text1 holds anything else
  };
  // Whether an answer says the command succeeded: <result code="1000">, exact.
  static bool succeeded(const QString& answer);
  // Fetches the template and replaces each placeholder by its value, in the
  // order given, every occurrence, exact and case-sensitive.
  QString fillCommand(const QString& comando, const Replacements& values);
  // The same, telling a failed fetch (nothing) from an empty template; quiet
  // fetches show no box (an unattended poll).
  std::optional<QString> fillTemplate(const QString& comando, const Replacements& values, bool quiet);
  // Puts the command into Text1 and sends it unless verify mode holds it; the
  // logout passes evenInVerifyMode.
  Outcome sendCommand(const QString& xml, bool evenInVerifyMode = false);
  // "[CLIENTTRID]" with a fresh token, for a replacement list.
  std::pair<QString, QString> clientTrid();
  QString GetXML(const QString& comando);
  std::optional<QString> fetchTemplate(const QString& comando, bool quiet);
  QString strRnd();
  void Command2_Click();
  void verificaxml_Click();
  // Posts a command to the registry as the send routine does (ASCII body,
  // the registry's Content-Type).
  HttpResponse postCommand(const QString& command);
  // Posts an EPP request to the registry, and keeps the exchange, its secrets
  // masked, in the journal beside the archive (a journal that cannot be
  // written never stops the exchange).
  HttpResponse postToRegistry(const QString& request, const QStringList& headers);
  // Whether an answer says that the registry knows no session of ours: a 2002
  // other than "already open" (reason 4014).
  static bool sessionEnded(const QString& answer);
  // Whether a login's answer says the EPP password has expired (then the
  // password window opens, saying why).
  static bool passwordHasExpired(const QString& answer);
  // A domain name as typed, in the form it travels in (Unicode, lower case,
  // NFC); nothing, once the operator has been told why, when IDNA2008
  // refuses it.
  std::optional<QString> domainOnWire(const QString& typed);
  // A name server's name in its box, in the form it travels in (ASCII-
  // compatible); a glue address in its box, as its domain:hostAddr element.
  // Nothing when refused: the operator is told why and the box takes the focus.
  std::optional<QString> hostOnWire(QLineEdit* box);
  std::optional<QString> glueOnWire(QLineEdit* box);
  // With automatic login on, logs in again, quietly (the command's text and
  // answer stay in view): whether the registry took the login. A command the
  // registry refused for a dead session was not executed, so it may then be
  // sent once more; after any other answer, or none, it never is.
  bool renewSession();

  // ---- What the exchanges brought (core/ExchangeStatus.cpp): the status bar
  // and the reasons behind the failure boxes.
  // An answer of the registry to a command (the command decides what it says
  // of the session).
  void noteAnswer(const QString& command, const QString& answer);
  // No answer came: what was asked, and why.
  void noteNoAnswer(const QString& line);
  // No answer came from the registry: the line that says why, as noted.
  QString noteNoAnswer(const HttpResponse& r);
  // A poll's answer: the time, and the messages still queued.
  void notePoll(int queued);
  // The reason behind the last failure: why no answer came, else the last
  // answer's result code and message (what the status bar shows).
  QString failureDetail() const;
  // "Comando Fallito", with the reason.
  void commandFailed();
  // The box of a database failure.
  void databaseError(const storage::DbError& e);
  // Says in the rendered view that no answer came, instead of rendering the command.
  void showNoAnswer(const QString& line);

  // ---- Session commands (core/SessionCommands.cpp)
  void hallo_Click();
  void login_Click();
  void logout_Click();
  void Command1_Click();
  void modPasswd();

  // ---- Response view (core/ResponseView.cpp)
  void Text1_Change();
  QString parseXML(const QString& xml);
  void textView_Click();
  void xmlview_Click();
  // The body of the rendered page as it stands, and the whole page.
  QString bodyHtml() const { return bodyHtml_; }
  QString pageHtml() const;

  // ---- Contacts (contacts/ContactCommands.cpp)
  void Command5_Click();  // "check": the check window
  void Command6_Click();  // "info"
  void Command7_Click();  // "nuovo": the editor, empty
  void Command8_Click();  // "modifica": info, then the editor filled from it
  void Command9_Click();  // "elimina", after confirming
  void check_contact();
  Outcome info_contact(const QString& id);
  void del_contact(const QString& id);
  // kind: "creacont", "creareg" or "modcont".
  void create_contact(const QString& kind);

  // ---- New-domain wizard state (domains/Wizard.cpp): read and advanced by
  // the contact editor, create_contact and the domain window.
  struct WizardState {
    bool procedura = false;  // a wizard is running
    QString nomedominio;     // the domain name of the wizard
    int intestatoa = 0;      // position in the entity list; 0 is "Persona fisica"
    bool contact1 = false;   // the registrant has been created
    QString id1;             // the registrant
    QString id2;             // the admin
  };
  WizardState wizard;
  // Ends the wizard: every value back to its initial one.
  void esciprocedura();
  // Whether a wizard step may close: always when closed after its own
  // successful save or outside a wizard; otherwise the operator is asked, and
  // Yes ends the wizard.
  bool mayCloseWizardStep(bool saved);

  // Starts the wizard from its first window: the state set, Text1 emptied,
  // the editor opened as the registrant step.
  void startWizard(const QString& domain, int holder);

  // ---- Domains (domains/DomainCommands.cpp, DomainUpdates.cpp, TransferCommands.cpp)
  void Command10_Click();  // "check"
  void Command11_Click();  // "info"
  void Command12_Click();  // "nuovo": the domain window
  void Command15_Click();  // "modifica": the contacts of a domain
  void Command16_Click();  // "mod. NS"
  void Command17_Click();  // "elimina", after confirming
  void Command18_Click();  // "restore"
  void Command19_Click();  // "set stato"
  void Command13_Click();  // "start trasf."
  void Command14_Click();  // "ok trasf."
  void Command20_Click();  // "qry trasf."
  void Command21_Click();  // "deny trasf."
  void Command22_Click();  // "DNSSEC": info, then the DS window filled from it
  void checkDomain();
  Outcome infoDomain(const QString& domain, const QString& authinfo);
  void create_domain();
  void modDNS();
  void modContacts();
  // The DS window's commands: "add" its new records, "rem" the ones selected,
  // "remall" every one (after confirming). Whether the registry took it (at
  // once, or pending its check).
  bool modDS(const QString& action);
  void delDomain(const QString& domain);
  void restoreDomain(const QString& domain);
  // azione: "add" or "remove".
  void setStatus(const QString& domain, const QString& strstatus, const QString& azione);
  // action: "request", "approve", "query" or "reject".
  Outcome transfDomain(const QString& domain, const QString& action, const QString& strauthinfo);

  // ---- Registry messages (messages/PollCycle.cpp)
  void pollReq_Click();  // a poll cycle that tells the operator what went wrong
  void Timer1_Timer();   // a silent poll cycle
  // One poll cycle: request, store, forward when on, acknowledge, while the
  // registry reports further messages.
  void pollCycle(bool byOperator);
  void setBuffer(const QString& text);  // into Text2, the request or the answer under way
  // Mails one stored message; the empty text when it went, else why not.
  QString forwardMessage(const QString& response, const QString& text);
  QString idMessaggio;  // the registry id of the message the cycle is processing
  bool polling() const { return polling_; }
  // Asks a running cycle to end before its next message (never between a
  // message's storing and its acknowledgement).
  void stopPolling() { pollStop_ = true; }
  // A cycle that has run this long shows its progress and a way to stop it.
  void setPollBoxDelay(int ms) { pollBoxDelayMs_ = ms; }
  // The archive the settings name (the local file, or the shared one),
  // opened at its first use and kept for the run; forgotten when the
  // settings change or one of its statements fails, and opened again at the
  // next use. Throws storage::DbError when it cannot be opened.
  storage::Archive& archive();
  void forgetArchive();
  // The detail of an archive row ("key_" + KeyMessaggio) (messages/MessageWindows.cpp).
  void loadmess(const QString& key);

  // ---- Settings (settings/SettingsCommands.cpp; the window is settings/settings.cpp)
  void btnsettings_Click();  // the settings window
  // Automatic polling on (every 60000 ms; a running timer is left as it is) and off.
  void start_timer();
  void ferma_timer();

  // ---- Secondary windows, at most one of each.
  settings* settingsWindow() const;
  modificaPassword* modificaPasswordWindow() const;
  checkContatti* checkContattiWindow() const;
  creaContatto* creaContattoWindow() const;
  creaDominio* creaDominioWindow() const;
  checkDomini* checkDominiWindow() const;
  InfoDomini* InfoDominiWindow() const;
  ModificaDNS* ModificaDNSWindow() const;
  recordDS* recordDSWindow() const;
  cambiaContatti* cambiaContattiWindow() const;
  setStato* setStatoWindow() const;
  trasfDomini* trasfDominiWindow() const;
  nuovodominio* nuovodominioWindow() const;
  messaggi* messaggiWindow() const;
  dettmessaggi* dettmessaggiWindow() const;
  giornale* giornaleWindow() const;

  // ---- The archive's search index of an older database, built beside the
  // window once it shows. The line the archive window shows about it (empty
  // once built), and whether the build is under way.
  QString searchIndexLine() const { return indexLine_; }
  bool searchIndexBuilding() const;

 signals:
  void searchIndexLineChanged(const QString& line);

 public:
  // Opens the window of a slot: brings the open one forward when it is visible
  // and not closing, else creates it (deleted on close, centred) and shows it.
  // ready, when given, may refuse a window that could not load; it is then
  // dropped and nullptr returned.
  template <class W, class Ready = std::nullptr_t>
  W* openWindow(QPointer<W>& slot, Ready ready = nullptr) {
    if (slot && isOpenWindow(slot)) {
      presentWindow(slot, false);
      return slot;
    }
    auto* w = new W(*this);
    if constexpr (!std::is_same_v<Ready, std::nullptr_t>) {
      if (!ready(*w)) {
        w->deleteLater();
        return nullptr;
      }
    }
    slot = w;
    presentWindow(w, true);
    return w;
  }

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildUi();
  // Language, user name and password of the login and new-password templates.
  Replacements loginValues(const QString& eppPassword);
  bool verifyMode() const;
  static bool isOpenWindow(QWidget* w);
  static void presentWindow(QWidget* w, bool created);

  AppContext ctx_;
  std::mt19937_64 rng_;
  ResponseRenderer renderer_;
  QString pageHead_;
  QString bodyHtml_;
  bool inActivate_ = false;
  bool dbFaultShown_ = false;
  bool unloaded_ = false;
  bool shownOnce_ = false;
  QTimer* closeWhenIdle_ = nullptr;  // a close that waits for the exchange under way
  bool polling_ = false;             // a poll cycle is under way
  bool pollStop_ = false;            // the running cycle ends before its next message
  int pollBoxDelayMs_ = 1000;
  bool sessionOpen_ = false;
  QString credit_;        // the credit the registry last told, as written
  QDate passwordExpiry_;  // the day the registry said the password expires
  // What an answer says of the account: its credit, its password's expiry.
  void noteAccount(const QString& answer);
  QDateTime sessionRenewed_;  // when the session was last renewed by itself
  void refreshRegistryStatus();
  std::unique_ptr<Mailer> mailer_;
  std::unique_ptr<storage::Archive> archive_;
  std::unique_ptr<Notifier> trayNotifier_;
  void buildSearchIndex();
  void setSearchIndexLine(const QString& line);
  SearchIndexBuilder* indexBuilder_ = nullptr;
  bool indexBuilding_ = false;  // until the build's end has been heard
  QString indexLine_;
  QPointer<settings> settings_;
  QPointer<modificaPassword> modificaPassword_;
  QPointer<checkContatti> checkContatti_;
  QPointer<creaContatto> creaContatto_;
  QPointer<creaDominio> creaDominio_;
  QPointer<checkDomini> checkDomini_;
  QPointer<InfoDomini> InfoDomini_;
  QPointer<ModificaDNS> ModificaDNS_;
  QPointer<recordDS> recordDS_;
  QPointer<cambiaContatti> cambiaContatti_;
  QPointer<setStato> setStato_;
  QPointer<trasfDomini> trasfDomini_;
  QPointer<nuovodominio> nuovodominio_;
  QPointer<messaggi> messaggi_;
  QPointer<dettmessaggi> dettmessaggi_;
  QPointer<giornale> giornale_;
};
