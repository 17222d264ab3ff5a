#include "core/Form1.h"
#include "core/Notifier.h"

#include "core/Dialogs.h"
#include "core/HttpClient.h"
#include "core/SettingsRow.h"
#include "core/WindowHelpers.h"
#include "core/modificaPassword.h"
#include "messages/Mailer.h"
#include "messages/SearchIndexBuilder.h"
#include "storage/Cipher.h"
#include "storage/Database.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

namespace {

QPushButton* button(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w = twips(1500),
                    int h = twips(285)) {
  auto* b = new QPushButton(caption, parent);
  expose(b, name, caption);
  b->setGeometry(x, y, w, h);
  return b;
}

// Button position in a frame: two columns, row by row.
QPoint cell(int index) { return QPoint(index % 2 == 0 ? 12 : 129, 20 + (index / 2) * 24); }

QGroupBox* frame(QWidget* parent, const QString& name, const QString& caption, int topTw, int heightTw) {
  auto* f = new QGroupBox(caption, parent);
  expose(f, name, caption);
  f->setGeometry(twips(120), twips(topTw), twips(3615), twips(heightTw));
  QFont font = f->font();
  font.setBold(true);
  if (name == QLatin1String("Frame1")) font.setPointSizeF(9);
  f->setFont(font);
  return f;
}

template <class T>
T* hidden(QWidget* parent, const QString& name) {
  auto* w = new T(parent);
  expose(w, name, name);
  w->hide();
  return w;
}

// Marks a secondary window as closing from the moment a close reaches it until
// it is refused: a window on its way out is never brought forward.
class ClosingWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    auto* w = static_cast<QWidget*>(watched);
    w->setProperty(kClosing, true);
    const QPointer<QWidget> alive(w);
    static_cast<QObject*>(w)->event(event);  // the window's own close handling, here, so that its answer is known
    if (alive && !event->isAccepted()) w->setProperty(kClosing, false);
    return true;
  }

 public:
  static constexpr const char* kClosing = "nomentaClosing";
};

const char* const kPageHead =
    "<html>\n"
    "<head>\n"
    "<style type=\"text/css\">* {background-color: #FFFFFF; font-family: 'Lucida Sans Unicode'; "
    "font-size: 12px;}</style>\n"
    "</head>\n";

}  // namespace

Form1::Form1(const AppContext& ctx, QWidget* parent)
    : QWidget(parent),
      mobjHttp(ctx.http),
      ctx_(ctx),
      rng_(static_cast<std::uint64_t>(ctx.clock().toMSecsSinceEpoch())),
      mailer_(std::make_unique<Mailer>(ctx.appPath + QStringLiteral("certs/ca.pem"))) {
  buildUi();
  Form_Load();
  rememberGeometry(this, windowFile());
}

QString Form1::windowFile() const { return ctx_.appPath + QStringLiteral("database/finestre.ini"); }

Form1::~Form1() {
  // A step under way is rolled back; the next start goes on from the last one.
  delete indexBuilder_;
}

bool Form1::searchIndexBuilding() const { return indexBuilding_; }

void Form1::buildSearchIndex() {
  if (indexBuilder_) return;
  indexBuilder_ = new SearchIndexBuilder(ctx_.appPath);
  connect(indexBuilder_, &SearchIndexBuilder::progress, this, [this](qint64 done, qint64 total) {
    setSearchIndexLine(QStringLiteral("Costruzione dell'indice di ricerca: %1 di %2 messaggi. Fino al termine le "
                                      "ricerche sono più lente.")
                           .arg(done)
                           .arg(total));
  });
  connect(indexBuilder_, &SearchIndexBuilder::built, this, [this] {
    indexBuilding_ = false;
    setSearchIndexLine(QString());
  });
  connect(indexBuilder_, &SearchIndexBuilder::failed, this, [this](int number, const QString& text) {
    indexBuilding_ = false;
    setSearchIndexLine(QStringLiteral("Costruzione dell'indice di ricerca interrotta (errore %1: %2); riprenderà al "
                                      "prossimo avvio. Fino al termine le ricerche sono più lente.")
                           .arg(number)
                           .arg(text));
  });
  setSearchIndexLine(
      QStringLiteral("Costruzione dell'indice di ricerca in corso. Fino al termine le ricerche sono più "
                     "lente."));
  indexBuilding_ = true;
  indexBuilder_->start(QThread::LowPriority);
}

void Form1::setSearchIndexLine(const QString& line) {
  if (line == indexLine_) return;
  indexLine_ = line;
  emit searchIndexLineChanged(line);
}

modificaPassword* Form1::modificaPasswordWindow() const { return modificaPassword_; }

bool Form1::isOpenWindow(QWidget* w) { return w->isVisible() && !w->property(ClosingWatch::kClosing).toBool(); }

void Form1::presentWindow(QWidget* w, bool created) {
  if (created) {
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->installEventFilter(new ClosingWatch(w));
    placeOnOpening(w);
  }
  w->show();
  w->raise();
  w->activateWindow();
}

QString Form1::genericError(int number, const QString& description) {
  return QStringLiteral("Error ") + QString::number(number) + QStringLiteral(" (") + description +
         QStringLiteral(") in line 0, in procedure {PROCEDURE_NAME} of {MODULE_TYPE} {MODULE_NAME}");
}

void Form1::buildUi() {
  nameWindow(this, QStringLiteral("Form1"), QStringLiteral(" Nomenta 3.2"));
  QFont base(QStringLiteral("Lucida Sans Unicode"));
  base.setPointSizeF(8.25);
  setFont(base);
  resize(twips(17055), twips(12345));

  // The frames of buttons stand in a column that scrolls when the window is
  // lower than they are tall, so that every button stays within reach.
  leftScroll = new QScrollArea(this);
  leftScroll->setObjectName(QStringLiteral("leftScroll"));
  leftScroll->setFrameShape(QFrame::NoFrame);
  leftScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  leftScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("leftPanel"));
  column->setFixedWidth(twips(3960));
  leftScroll->setWidget(column);

  Frame1 = frame(column, QStringLiteral("Frame1"), QStringLiteral("Sessione"), 120, 1215);
  Frame2 = frame(column, QStringLiteral("Frame2"), QStringLiteral("Contatti"), 1560, 1575);
  Frame3 = frame(column, QStringLiteral("Frame3"), QStringLiteral("Domini"), 3360, 3015);
  Frame4 = frame(column, QStringLiteral("Frame4"), QStringLiteral("Messaggi"), 6600, 1215);
  Frame5 = frame(column, QStringLiteral("Frame5"), QStringLiteral("Modalità"), 8040, 1695);
  Frame6 = frame(column, QStringLiteral("Frame6"), QStringLiteral("Strumenti"), 9960, 1455);

  // Buttons take the window's regular weight; only the frame captions are bold.
  auto place = [](QGroupBox* f, int index, const QString& name, const QString& caption) {
    const QPoint p = cell(index);
    QPushButton* b = button(f, name, caption, p.x(), p.y());
    QFont font = b->font();
    font.setBold(false);
    b->setFont(font);
    return b;
  };
  hallo = place(Frame1, 0, QStringLiteral("hallo"), QStringLiteral("hello"));
  login = place(Frame1, 1, QStringLiteral("login"), QStringLiteral("login"));
  Command1 = place(Frame1, 2, QStringLiteral("Command1"), QStringLiteral("password"));
  logout = place(Frame1, 3, QStringLiteral("logout"), QStringLiteral("logout"));

  Command5 = place(Frame2, 0, QStringLiteral("Command5"), QStringLiteral("check"));
  Command6 = place(Frame2, 1, QStringLiteral("Command6"), QStringLiteral("info"));
  Command7 = place(Frame2, 2, QStringLiteral("Command7"), QStringLiteral("nuovo"));
  Command8 = place(Frame2, 3, QStringLiteral("Command8"), QStringLiteral("modifica"));
  Command9 = place(Frame2, 4, QStringLiteral("Command9"), QStringLiteral("elimina"));

  Command10 = place(Frame3, 0, QStringLiteral("Command10"), QStringLiteral("check"));
  Command11 = place(Frame3, 1, QStringLiteral("Command11"), QStringLiteral("info"));
  Command12 = place(Frame3, 2, QStringLiteral("Command12"), QStringLiteral("nuovo"));
  Command15 = place(Frame3, 3, QStringLiteral("Command15"), QStringLiteral("modifica"));
  Command16 = place(Frame3, 4, QStringLiteral("Command16"), QStringLiteral("mod. NS"));
  Command17 = place(Frame3, 5, QStringLiteral("Command17"), QStringLiteral("elimina"));
  Command18 = place(Frame3, 6, QStringLiteral("Command18"), QStringLiteral("restore"));
  Command19 = place(Frame3, 7, QStringLiteral("Command19"), QStringLiteral("set stato"));
  Command20 = place(Frame3, 8, QStringLiteral("Command20"), QStringLiteral("qry trasf."));
  Command21 = place(Frame3, 9, QStringLiteral("Command21"), QStringLiteral("deny trasf."));
  Command13 = place(Frame3, 10, QStringLiteral("Command13"), QStringLiteral("start trasf."));
  Command14 = place(Frame3, 11, QStringLiteral("Command14"), QStringLiteral("ok trasf."));
  Command22 = place(Frame3, 12, QStringLiteral("Command22"), QStringLiteral("DNSSEC"));

  pollReq = place(Frame4, 0, QStringLiteral("pollReq"), QStringLiteral("pollreq"));
  Command3 = place(Frame4, 1, QStringLiteral("Command3"), QStringLiteral("messaggi"));
  Command23 = place(Frame4, 2, QStringLiteral("Command23"), QStringLiteral("giornale"));

  QFont sans(QStringLiteral("MS Sans Serif"));
  sans.setPointSizeF(8.25);
  textView = place(Frame5, 0, QStringLiteral("textView"), QStringLiteral("Txt"));
  xmlview = place(Frame5, 1, QStringLiteral("xmlview"), QStringLiteral("Xml"));
  verificaxml = new QCheckBox(Frame5);
  verificaxml->setGeometry(12, 46, 16, 16);
  Label4 = new QLabel(QStringLiteral("verifica xml command"), Frame5);
  Label4->setGeometry(30, 46, 190, 16);
  Label4->setBuddy(verificaxml);
  expose(verificaxml, QStringLiteral("verificaxml"), QStringLiteral("verifica xml command"));
  expose(Label4, QStringLiteral("Label4"), QStringLiteral("verifica xml command"));
  Command2 =
      button(Frame5, QStringLiteral("Command2"), QStringLiteral("send epp command"), 12, 70, twips(3180), twips(285));
  Command2->hide();
  for (QWidget* w :
       {static_cast<QWidget*>(textView), static_cast<QWidget*>(xmlview), static_cast<QWidget*>(verificaxml),
        static_cast<QWidget*>(Label4), static_cast<QWidget*>(Command2)}) {
    QFont f = sans;
    f.setBold(false);
    w->setFont(f);
  }

  // The two tools are graphical buttons: a picture above the caption. The
  // style's icon comes in three sizes, each decoded when the icon is made;
  // on a screen of ordinary density only the 32-pixel one is ever drawn, so
  // only that one is read (the style's whole icon where it is missing).
  auto toolIcon = [this](QStyle::StandardPixmap icon) {
    const char* file = icon == QStyle::SP_FileDialogNewFolder ? "newdirectory" : "viewdetailed";
    const QString path =
        QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-32.png").arg(QLatin1String(file));
    if (devicePixelRatioF() > 1.0 || !QFile::exists(path)) return style()->standardIcon(icon);
    QIcon small;
    small.addFile(path, QSize(32, 32));
    return small;
  };
  auto tool = [this, &toolIcon](const QString& name, const QString& caption, int x, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(Frame6);
    b->setText(caption);
    expose(b, name, caption);
    b->setGeometry(x, 24, twips(1455), twips(855));
    b->setIcon(toolIcon(icon));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    QFont f = b->font();
    f.setBold(false);
    b->setFont(f);
    return b;
  };
  btnnuovodominio =
      tool(QStringLiteral("btnnuovodominio"), QStringLiteral("nuovo dominio"), 12, QStyle::SP_FileDialogNewFolder);
  btnsettings = tool(QStringLiteral("btnsettings"), QStringLiteral("settings"), 129, QStyle::SP_FileDialogDetailedView);

  Text1 = new QPlainTextEdit(this);
  expose(Text1, QStringLiteral("Text1"), QStringLiteral("Comando e risposta XML"));
  Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text1->move(twips(3960), twips(240));
  WebBrowser2 = new ResponseBrowser(this);
  expose(WebBrowser2, QStringLiteral("WebBrowser2"), QStringLiteral("Risposta"));
  WebBrowser2->setOpenLinks(false);
  WebBrowser2->move(twips(3960), twips(240));

  statusBar = new QStatusBar(this);
  statusBar->setObjectName(QStringLiteral("statusBar"));
  statusBar->setSizeGripEnabled(false);
  auto status = [this](const QString& name, int stretch) {
    auto* l = new QLabel(statusBar);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);  // registrar, host and the registry's words are shown as they are
    l->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    l->setContentsMargins(4, 0, 4, 0);
    statusBar->addWidget(l, stretch);
    return l;
  };
  registryStatus = status(QStringLiteral("registryStatus"), 0);
  sessionStatus = status(QStringLiteral("sessionStatus"), 0);
  answerStatus = status(QStringLiteral("answerStatus"), 1);
  pollStatus = status(QStringLiteral("pollStatus"), 0);
  // The last answer and the last poll give up their room first on a narrow
  // window (cut, the whole text in their tip); the others are short.
  for (QLabel* l : {answerStatus, pollStatus}) l->setMinimumWidth(40);
  pollStatus->setText(QStringLiteral("Nessun poll"));
  creditStatus = status(QStringLiteral("creditStatus"), 0);
  creditStatus->hide();
  passwordStatus = status(QStringLiteral("passwordStatus"), 0);
  passwordStatus->hide();
  // Its only link is the program's own ("password"); the date in it is one
  // the program wrote, never the registry's text.
  passwordStatus->setTextFormat(Qt::RichText);
  passwordStatus->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(passwordStatus, &QLabel::linkActivated, this, [this] { Command1_Click(); });

  registrar = hidden<QLineEdit>(this, QStringLiteral("registrar"));
  password = hidden<QLineEdit>(this, QStringLiteral("password"));
  eppurl = hidden<QLineEdit>(this, QStringLiteral("eppurl"));
  lang = hidden<QLineEdit>(this, QStringLiteral("lang"));
  lang->setText(QStringLiteral("it"));
  inoltra = hidden<QCheckBox>(this, QStringLiteral("inoltra"));
  not_mittente = hidden<QLineEdit>(this, QStringLiteral("not_mittente"));
  not_destinatario = hidden<QLineEdit>(this, QStringLiteral("not_destinatario"));
  not_smtp = hidden<QLineEdit>(this, QStringLiteral("not_smtp"));
  not_user = hidden<QLineEdit>(this, QStringLiteral("not_user"));
  not_password = hidden<QLineEdit>(this, QStringLiteral("not_password"));
  not_porta = hidden<QLineEdit>(this, QStringLiteral("not_porta"));
  autenticazione = hidden<QCheckBox>(this, QStringLiteral("autenticazione"));
  utilizzaSSL = hidden<QCheckBox>(this, QStringLiteral("utilizzaSSL"));
  dnssec = hidden<QCheckBox>(this, QStringLiteral("dnssec"));
  primavolta = hidden<QLineEdit>(this, QStringLiteral("primavolta"));
  primavolta->setText(QStringLiteral("0"));
  Text2 = hidden<QPlainTextEdit>(this, QStringLiteral("Text2"));
  Text2->setPlainText(QStringLiteral("Text2"));
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));

  connect(hallo, &QPushButton::clicked, this, &Form1::hallo_Click);
  connect(login, &QPushButton::clicked, this, &Form1::login_Click);
  connect(logout, &QPushButton::clicked, this, &Form1::logout_Click);
  connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(pollReq, &QPushButton::clicked, this, &Form1::pollReq_Click);
  connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);
  connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
  connect(Command6, &QPushButton::clicked, this, &Form1::Command6_Click);
  connect(Command7, &QPushButton::clicked, this, &Form1::Command7_Click);
  connect(Command8, &QPushButton::clicked, this, &Form1::Command8_Click);
  connect(Command9, &QPushButton::clicked, this, &Form1::Command9_Click);
  connect(Command10, &QPushButton::clicked, this, &Form1::Command10_Click);
  connect(Command11, &QPushButton::clicked, this, &Form1::Command11_Click);
  connect(Command12, &QPushButton::clicked, this, &Form1::Command12_Click);
  connect(Command13, &QPushButton::clicked, this, &Form1::Command13_Click);
  connect(Command14, &QPushButton::clicked, this, &Form1::Command14_Click);
  connect(Command15, &QPushButton::clicked, this, &Form1::Command15_Click);
  connect(Command16, &QPushButton::clicked, this, &Form1::Command16_Click);
  connect(Command22, &QPushButton::clicked, this, &Form1::Command22_Click);
  connect(Command23, &QPushButton::clicked, this, &Form1::Command23_Click);
  connect(Command17, &QPushButton::clicked, this, &Form1::Command17_Click);
  connect(Command18, &QPushButton::clicked, this, &Form1::Command18_Click);
  connect(Command19, &QPushButton::clicked, this, &Form1::Command19_Click);
  connect(Command20, &QPushButton::clicked, this, &Form1::Command20_Click);
  connect(Command21, &QPushButton::clicked, this, &Form1::Command21_Click);
  connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
  connect(textView, &QPushButton::clicked, this, &Form1::textView_Click);
  connect(xmlview, &QPushButton::clicked, this, &Form1::xmlview_Click);
  connect(verificaxml, &QCheckBox::toggled, this, &Form1::verificaxml_Click);
  connect(btnsettings, &QToolButton::clicked, this, &Form1::btnsettings_Click);
  connect(btnnuovodominio, &QToolButton::clicked, this, &Form1::btnnuovodominio_Click);
  connect(Text1, &QPlainTextEdit::textChanged, this, &Form1::Text1_Change);
  connect(registrar, &QLineEdit::textChanged, this, &Form1::refreshRegistryStatus);
  connect(eppurl, &QLineEdit::textChanged, this, &Form1::refreshRegistryStatus);
  refreshRegistryStatus();
}

void Form1::Form_Load() {
  try {
    // The HTTP client and the template address come with the run's context.
    urlTemplate = ctx_.urlTemplate.isEmpty() ? defaultTemplateUrl() : ctx_.urlTemplate;
    mobjConn = std::make_unique<storage::Connection>(ctx_.appPath);
    // A database made before a setting had its column gets it now.
    mobjConn->addMissingSettings();
    const QSqlRecord row = mobjConn->settingsRow();
    for (const settingsrow::Column& c : settingsrow::columns())
      if (c.atStart) settingsrow::show(settingsrow::control(this, c.field), settingsrow::shown(c, row));
    // A language left Null is read as the default one, as the settings window shows it.
    const QVariant lingua = storage::column(row, QStringLiteral("lingua"));
    lang->setText(lingua.isNull() ? QStringLiteral("IT") : lingua.toString());
    if (storage::flag(row, QStringLiteral("chkmsg"))) start_timer();

    // The response table must be there; its first row is read and the statement
    // released at once, so that it holds no lock on the file for the run.
    mobjConn->select(QString::fromLatin1(storage::kSelectRespXml));
    // A database made before the archive had its search index gets it once
    // the window shows, step by step beside it.
    if (mobjConn->startSearchIndex()) QTimer::singleShot(0, this, &Form1::buildSearchIndex);
    // The journal's old entries go a moment after the window shows.
    QTimer::singleShot(1500, this, &Form1::purgeJournal);

    pageHead_ = QString::fromLatin1(kPageHead);
    bodyHtml_.clear();
    WebBrowser2->setHtml(pageHtml());
    textView_Click();
    loginFatto = false;
  } catch (const storage::DbError& e) {
    databaseError(e);
  }
}

bool Form1::isSettingok() {
  // The run's connection when there is one (a new one costs its opening).
  std::optional<storage::Connection> own;
  storage::Connection& conn = mobjConn ? *mobjConn : own.emplace(ctx_.appPath);
  const QSqlRecord row = conn.settingsRow();
  settingMancanti = false;
  const QVariant reg = storage::column(row, QStringLiteral("registrar"));
  if (reg.isNull() || reg.toString() == QLatin1String("NOME-REG")) settingMancanti = true;
  const QVariant url = storage::column(row, QStringLiteral("eppurl"));
  if (url.isNull() || url.toString().isEmpty()) settingMancanti = true;
  loginAutomatico = storage::flag(row, QStringLiteral("autologin"));
  if (primavolta->text() == QLatin1String("0") && !settingMancanti) {
    registrar->setText(storage::text(row, QStringLiteral("registrar")));
    password->setText(EnDeCrypt(storage::text(row, QStringLiteral("password"))));
    eppurl->setText(storage::text(row, QStringLiteral("eppurl")));
    primavolta->setText(QStringLiteral("1"));
  }
  return !settingMancanti;
}

void Form1::Form_Activate() {
  // An activation while an exchange or a poll cycle runs (a busy box closing,
  // say) waits for the next one: it must not start a login in the middle of
  // another command.
  if (inActivate_ || unloaded_ || polling_ || (mobjHttp && mobjHttp->busy())) return;
  inActivate_ = true;
  bool ok = false;
  try {
    ok = isSettingok();
  } catch (const storage::DbError& e) {
    // Without its database the program cannot check or ask for settings; say so once.
    if (!dbFaultShown_) {
      dbFaultShown_ = true;
      databaseError(e);
    }
    inActivate_ = false;
    return;
  }
  if (!ok) {
    btnsettings_Click();
  } else if (loginAutomatico && !loginFatto) {
    loginFatto = true;
    login_Click();
  }
  inActivate_ = false;
}

void Form1::Form_Resize() {
  const QRect outer = frameGeometry();
  const int sh = statusBar->sizeHint().height();
  statusBar->setGeometry(0, height() - sh, width(), sh);
  // The column of frames is as tall as its frames in the view shown, and
  // scrolls when it does not fit; its scroll bar then takes its width from the
  // text box's left.
  QWidget* panel = leftScroll->widget();
  panel->setFixedHeight(Frame6->geometry().bottom() + 6);
  const int room = std::max(height() - sh, 1);
  const int bar = room < panel->height() ? leftScroll->verticalScrollBar()->sizeHint().width() : 0;
  leftScroll->setGeometry(0, 0, panel->width() + bar, room);
  const QPoint at(twips(3960) + bar, twips(240));
  const int w = ctrlnum(ctrlnum(ctrlnum(outer.width() * 15 - 4250) / 15) - bar);
  // The status bar keeps its line below the text box, whatever the frame.
  const int h = ctrlnum(std::min(ctrlnum(outer.height() * 15 - 850) / 15, height() - sh - at.y() - 2));
  for (QWidget* view : {static_cast<QWidget*>(WebBrowser2), static_cast<QWidget*>(Text1)}) {
    view->move(at);
    view->resize(w, h);
  }
}

void Form1::Form_Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  logout_Click();
  // Every other window of the program goes with the main one; a wizard ends
  // first, so that its steps close without asking.
  esciprocedura();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != this && w->isVisible()) w->close();
  }
}

void Form1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    // Run after the activation has settled, so that a window opened here comes on top.
    QTimer::singleShot(0, this, [this] {
      if (isActiveWindow()) Form_Activate();
    });
  }
}

void Form1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first showing counts as an activation even where no window manager
  // hands the focus over.
  if (!shownOnce_) {
    shownOnce_ = true;
    placeOnOpening(this);
    QTimer::singleShot(0, this, [this] { Form_Activate(); });
  }
}

void Form1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Form_Resize();
}

void Form1::closeEvent(QCloseEvent* event) {
  if ((mobjHttp && mobjHttp->busy()) || polling_) {
    // An exchange or a poll cycle is under way: it ends first (a cycle after
    // the message in hand is acknowledged; the operator may abandon a hung
    // exchange), then the window closes and logs out.
    event->ignore();
    pollStop_ = true;
    if (!closeWhenIdle_) {
      closeWhenIdle_ = new QTimer(this);
      closeWhenIdle_->setInterval(50);
      connect(closeWhenIdle_, &QTimer::timeout, this, [this] {
        if (mobjHttp->busy() || polling_) return;
        closeWhenIdle_->stop();
        close();
      });
    }
    closeWhenIdle_->start();
    return;
  }
  Form_Unload();
  event->accept();
}
