/*
 * Builds the fixed-size settings window from four group boxes, loads the single settings row into
 * its controls, checks the entries, saves them and hands them to the running main window. The
 * settingsrow column table drives both directions: Form_Load shows each stored value in its
 * control, and Command1_Click reads every control back into one UPDATE. The constructor calls
 * Form_Load last, once every control and connection exists, and loaded_ records whether that load
 * succeeded. An archive import runs through an ArchiveImport object and a progress box; import_
 * and importProgress are set only while it runs and are cleared in importEnded. The forwarding and
 * shared-archive fields are enabled or disabled to match their check boxes.
 */
#include "settings/settings.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/SettingsRow.h"
#include "core/TextHelpers.h"
#include "core/WindowHelpers.h"
#include "messages/ArchiveImport.h"
#include "storage/Cipher.h"
#include "storage/Database.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// Pixel grid: the label column ends at 160, the field column starts 5 px later and ends at 415,
// inside a 430-wide group box; each row advances 24 px for controls 20 px high.
constexpr int kLabelX = 10;
constexpr int kLabelW = 150;
constexpr int kFieldX = 165;
constexpr int kFieldW = 250;
constexpr int kRow = 24;

// Label and line edit share row y; the nameserver rows override both the field and the label
// placement to fit two boxes per row.
QLineEdit* textRow(QWidget* parent, const QString& name, const QString& caption, int y, int x = kFieldX,
                   int w = kFieldW, int labelX = kLabelX, int labelW = kLabelW) {
  return labelledLine(parent, name, caption, QRect(labelX, y, labelW, 20), QRect(x, y, w, 20));
}

// A check box whose text stands in a label beside it.
QCheckBox* checkRow(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w) {
  auto* box = new QCheckBox(parent);
  expose(box, name, caption);
  // The 16 px box is moved down 2 px so it sits centred on the 20 px row its label uses.
  box->setGeometry(x, y + 2, 16, 16);
  auto* label = new QLabel(caption, parent);
  // The label gets "lbl_" plus the box's name, so each label can be found by name next to its box.
  label->setObjectName(QStringLiteral("lbl_") + name);
  label->setGeometry(x + 20, y, w, 20);
  label->setBuddy(box);
  return box;
}

}  // namespace

// The window has no parent, so it is a top-level window; main_ is only referenced, so the main
// window must outlive it.
settings::settings(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("settings"), QStringLiteral(" Nomenta - Settings"));

  Frame1 = new QGroupBox(QStringLiteral("Parametri"), this);
  expose(Frame1, QStringLiteral("Frame1"), QStringLiteral("Parametri"));
  // The first row starts 22 px down, below the group box title.
  int y = 22;
  registrar = textRow(Frame1, QStringLiteral("registrar"), QStringLiteral("Registrar *"), y);
  lingua = textRow(Frame1, QStringLiteral("lingua"), QStringLiteral("Lingua "), y += kRow);
  lingua->setText(QStringLiteral("IT"));
  password = textRow(Frame1, QStringLiteral("password"), QStringLiteral("Password *"), y += kRow);
  password->setEchoMode(QLineEdit::Password);
  eppurl = textRow(Frame1, QStringLiteral("eppurl"), QStringLiteral("Epp url *"), y += kRow);
  y += kRow;
  // Six boxes in three rows of two, e.g. i = 3 gives col 1, row 1: field at x 265, label at x 220,
  // one row below the first.
  QLineEdit** nsBoxes[] = {&ns1, &ns2, &ns3, &ns4, &ns5, &ns6};
  for (int i = 0; i < 6; ++i) {
    const int col = i % 2;
    const int row = i / 2;
    *nsBoxes[i] = textRow(Frame1, QStringLiteral("ns%1").arg(i + 1), QStringLiteral("Ns %1").arg(i + 1), y + row * kRow,
                          col == 0 ? 60 : 265, 150, col == 0 ? kLabelX : 220, 45);
  }
  // Steps past the three nameserver rows that the loop placed from y without moving it.
  y += 3 * kRow;
  techid = textRow(Frame1, QStringLiteral("techid"), QStringLiteral("Tech id"), y);
  Check1 =
      checkRow(Frame1, QStringLiteral("Check1"),
               QStringLiteral("Effettua automaticamente il login all'avvio del software"), kLabelX, y += kRow, 400);
  Check2 = checkRow(Frame1, QStringLiteral("Check2"), QStringLiteral("Effettua automaticamente il pollreq"), kLabelX,
                    y += kRow, 400);
  dnssec = checkRow(Frame1, QStringLiteral("dnssec"),
                    QStringLiteral("Registrar accreditato DNSSEC (record DS nei domini)"), kLabelX, y += kRow, 400);
  // The height is the last row's y plus one row and a 4 px margin, so the frame grows with the
  // rows above.
  Frame1->setGeometry(8, 8, 430, y + kRow + 4);

  Frame2 = new QGroupBox(QStringLiteral("Inoltro"), this);
  expose(Frame2, QStringLiteral("Frame2"), QStringLiteral("Inoltro"));
  y = 22;
  inoltra =
      checkRow(Frame2, QStringLiteral("inoltra"), QStringLiteral("Inoltra messaggi tramite e-mail"), kLabelX, y, 400);
  not_mittente = textRow(Frame2, QStringLiteral("not_mittente"), QStringLiteral("mittente"), y += kRow);
  not_destinatario = textRow(Frame2, QStringLiteral("not_destinatario"), QStringLiteral("destinatario"), y += kRow);
  not_smtp = textRow(Frame2, QStringLiteral("not_smtp"), QStringLiteral("server smtp"), y += kRow);
  not_porta = textRow(Frame2, QStringLiteral("not_porta"), QStringLiteral("porta"), y += kRow, kFieldX, 60);
  // The length limit, the digit validator and the event filter together keep the SMTP port box to
  // at most five digits.
  not_porta->setMaxLength(5);
  not_porta->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), not_porta));
  not_porta->installEventFilter(this);
  // The SSL box shares the port's row at x 250, which is why y is not advanced here.
  utilizzaSSL = checkRow(Frame2, QStringLiteral("utilizzaSSL"), QStringLiteral("utilizza SSL"), 250, y, 150);
  autenticazione = checkRow(Frame2, QStringLiteral("autenticazione"),
                            QStringLiteral("Il server smtp richiede l'autenticazione"), kLabelX, y += kRow, 400);
  not_user = textRow(Frame2, QStringLiteral("not_user"), QStringLiteral("username"), y += kRow);
  not_password = textRow(Frame2, QStringLiteral("not_password"), QStringLiteral("password"), y += kRow);
  not_password->setEchoMode(QLineEdit::Password);
  Frame2->setGeometry(8, Frame1->geometry().bottom() + 8, 430, y + kRow + 4);

  Frame3 = new QGroupBox(QStringLiteral("Messaggi"), this);
  expose(Frame3, QStringLiteral("Frame3"), QStringLiteral("Messaggi"));
  // Narrowed to 170 px so the import button fits at x 345 on the same row.
  fileMessaggi = textRow(Frame3, QStringLiteral("fileMessaggi"), QStringLiteral("Percorso database"), 22, kFieldX, 170);
  importa = new QPushButton(QStringLiteral("importa"), Frame3);
  expose(importa, QStringLiteral("importa"), QStringLiteral("importa"));
  importa->setGeometry(345, 21, 70, 22);
  // Stays disabled until fileMessaggi_Change sees text in the box.
  importa->setEnabled(false);
  Frame3->setGeometry(8, Frame2->geometry().bottom() + 8, 430, 54);

  // The archive: this computer's file, or the registrar's shared archive.
  Frame4 = new QGroupBox(QStringLiteral("Archivio dei messaggi"), this);
  expose(Frame4, QStringLiteral("Frame4"), QStringLiteral("Archivio dei messaggi"));
  y = 22;
  archivio_condiviso = checkRow(Frame4, QStringLiteral("archivio_condiviso"),
                                QStringLiteral("Archivio condiviso tra le postazioni (PostgreSQL)"), kLabelX, y, 400);
  pg_host = textRow(Frame4, QStringLiteral("pg_host"), QStringLiteral("server"), y += kRow);
  pg_porta = textRow(Frame4, QStringLiteral("pg_porta"), QStringLiteral("porta"), y += kRow, kFieldX, 60);
  pg_porta->setMaxLength(5);
  pg_porta->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), pg_porta));
  pg_database = textRow(Frame4, QStringLiteral("pg_database"), QStringLiteral("database"), y += kRow);
  pg_utente = textRow(Frame4, QStringLiteral("pg_utente"), QStringLiteral("utente"), y += kRow);
  pg_password = textRow(Frame4, QStringLiteral("pg_password"), QStringLiteral("password"), y += kRow);
  pg_password->setEchoMode(QLineEdit::Password);
  auto* sslLabel = new QLabel(QStringLiteral("TLS"), Frame4);
  sslLabel->setGeometry(kLabelX, y += kRow, kLabelW, 20);
  pg_ssl = new QComboBox(Frame4);
  expose(pg_ssl, QStringLiteral("pg_ssl"), QStringLiteral("TLS"));
  for (const char* mode : {"verify-full", "verify-ca", "require", "prefer", "disable"})
    pg_ssl->addItem(QString::fromLatin1(mode));
  pg_ssl->setGeometry(kFieldX, y - 1, kFieldW, 22);
  sslLabel->setBuddy(pg_ssl);
  // The journal of the exchanges lives beside the archive, for this many days.
  giornale_giorni = textRow(Frame4, QStringLiteral("giornale_giorni"), QStringLiteral("giornale (giorni)"),
                            y += kRow + 8, kFieldX, 60);
  giornale_giorni->setMaxLength(4);
  giornale_giorni->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), giornale_giorni));
  // Frame4 opens a second column, 9 px right of Frame1 and aligned with its top.
  Frame4->setGeometry(Frame1->geometry().right() + 9, 8, 430, y + kRow + 8);

  Command1 = new QPushButton(QStringLiteral("salva"), this);
  expose(Command1, QStringLiteral("Command1"), QStringLiteral("salva"));
  // The save button is right-aligned with Frame4 and placed 10 px below Frame3, the last box of
  // the left column.
  Command1->setGeometry(Frame4->geometry().right() - 100, Frame3->geometry().bottom() + 10, 100, 26);
  setFixedSize(Frame4->geometry().right() + 9, Command1->geometry().bottom() + 10);

  connect(Command1, &QPushButton::clicked, this, &settings::Command1_Click);
  connect(inoltra, &QCheckBox::toggled, this, &settings::inoltra_Click);
  connect(archivio_condiviso, &QCheckBox::toggled, this, &settings::sharedEnabled);
  connect(fileMessaggi, &QLineEdit::textChanged, this, &settings::fileMessaggi_Change);
  connect(importa, &QPushButton::clicked, this, &settings::importa_Click);
  bindKeys(this, {Command1});
  // Enter in the file box imports rather than saves.
  disconnect(fileMessaggi, &QLineEdit::returnPressed, nullptr, nullptr);
  // The disconnect above removed every receiver of this box's returnPressed, so Enter here only
  // clicks importa.
  connect(fileMessaggi, &QLineEdit::returnPressed, importa, &QPushButton::click);
  // Runs last because it fills controls and calls the enable helpers on widgets that must already
  // exist.
  Form_Load();
}

// Only the dependent fields change; inoltra itself stays enabled, so the user can always switch
// forwarding back on.
void settings::forwardingEnabled(bool on) {
  for (QWidget* w :
       {static_cast<QWidget*>(not_mittente), static_cast<QWidget*>(not_destinatario), static_cast<QWidget*>(not_smtp),
        static_cast<QWidget*>(autenticazione), static_cast<QWidget*>(not_user), static_cast<QWidget*>(not_password),
        static_cast<QWidget*>(not_porta), static_cast<QWidget*>(utilizzaSSL)})
    w->setEnabled(on);
}

// Opens a short-lived connection on the program folder. On DbError the main window reports it,
// loaded_ stays false and the controls keep their defaults.
void settings::Form_Load() {
  try {
    storage::Connection conn(main_.context().appPath);
    const QSqlRecord row = conn.settingsRow();
    for (const settingsrow::Column& c : settingsrow::columns())
      settingsrow::show(settingsrow::control(this, c.control), settingsrow::shown(c, row));
    // An empty stored language falls back to the same "IT" the constructor set.
    if (lingua->text().isEmpty()) lingua->setText(QStringLiteral("IT"));
    // Called explicitly because toggled fires only on a change: a box loaded unchecked would
    // otherwise leave its fields enabled.
    forwardingEnabled(inoltra->isChecked());
    sharedEnabled(archivio_condiviso->isChecked());
    loaded_ = true;
  } catch (const storage::DbError& e) {
    main_.databaseError(e);
  }
}

void settings::inoltra_Click() { forwardingEnabled(inoltra->isChecked()); }

void settings::sharedEnabled(bool on) {
  for (QWidget* w :
       {static_cast<QWidget*>(pg_host), static_cast<QWidget*>(pg_porta), static_cast<QWidget*>(pg_database),
        static_cast<QWidget*>(pg_utente), static_cast<QWidget*>(pg_password), static_cast<QWidget*>(pg_ssl)})
    w->setEnabled(on);
}

void settings::fileMessaggi_Change() {
  // Text enables the import; emptying the box leaves it enabled.
  if (!fileMessaggi->text().isEmpty()) importa->setEnabled(true);
}

// A missing path or a directory gets an information message and starts nothing.
void settings::importa_Click() {
  const QString path = fileMessaggi->text();
  if (!QFileInfo(path).isFile()) {
    main_.dialogs().messageBox(QStringLiteral("Impossibile trovare il file."), QStringLiteral("Nomenta"),
                               Dialogs::Icon::Information);
    return;
  }
  // While an import is under way, further clicks or Enter presses do nothing.
  if (import_) return;
  // The import runs beside the window, in one transaction: the box tells how
  // far it has come, and "Annulla" rolls the whole of it back.
  import_ = new ArchiveImport(main_.context().appPath, path, this);
  // The button stays disabled during the import; importEnded enables it again unless the import
  // succeeded.
  importa->setEnabled(false);
  importProgress = new QProgressDialog(this, Qt::Dialog);
  importProgress->setObjectName(QStringLiteral("importProgress"));
  importProgress->setWindowTitle(QStringLiteral("Nomenta"));
  importProgress->setLabelText(QStringLiteral("Importazione: conteggio dei messaggi in corso\u2026"));
  importProgress->setCancelButtonText(QStringLiteral("Annulla"));
  importProgress->setWindowModality(Qt::WindowModal);
  // With no auto-close or auto-reset, reaching the maximum leaves the box up, and importEnded
  // alone hides it.
  importProgress->setAutoClose(false);
  importProgress->setAutoReset(false);
  importProgress->setMinimumDuration(0);
  // A 0..0 range shows a busy bar until the first progress report gives a total.
  importProgress->setRange(0, 0);
  // The box is the receiver context, so the connection ends if the box is destroyed first.
  connect(import_, &ArchiveImport::progress, importProgress, [box = importProgress](qint64 done, qint64 total) {
    box->setLabelText(QStringLiteral("Importazione: %1 di %2 messaggi").arg(done).arg(total));
    // The bar counts in thousandths, whatever the number of messages.
    box->setRange(0, 1000);
    // With done 1000 of total 4000, 1000 * 1000 / 4000 = 250, a quarter of the bar; qint64 keeps
    // the product from overflowing, and a total of 0 fills the bar.
    box->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 1000);
  });
  // The guard ignores a cancel that arrives after importEnded has cleared import_.
  connect(importProgress, &QProgressDialog::canceled, import_, [this] {
    if (!import_) return;
    import_->cancel();
    importProgress->setLabelText(QStringLiteral("Annullamento dell'importazione in corso\u2026"));
  });
  connect(import_, &ArchiveImport::ended, this,
          [this](ArchiveImport::Outcome outcome, int number, const QString& text) {
            // The outcome travels as an int, and importEnded casts it back.
            importEnded(static_cast<int>(outcome), number, text);
          });
  importProgress->show();
  // The import starts only after the box is shown and every connection is made, so no early report
  // is missed.
  import_->start();
}

// Both pointers are cleared so the check in importa_Click lets a new import start.
void settings::importEnded(int outcome, int number, const QString& text) {
  delete import_;
  import_ = nullptr;
  importProgress->hide();
  importProgress->deleteLater();
  importProgress = nullptr;
  switch (static_cast<ArchiveImport::Outcome>(outcome)) {
    case ArchiveImport::Outcome::Imported:
      main_.dialogs().messageBox(QStringLiteral("I messaggi sono stati importati correttamente."),
                                 QStringLiteral("Nomenta"), Dialogs::Icon::Information);
      // clear() empties the box, but fileMessaggi_Change never disables on empty text, so the next
      // line is what turns the button off.
      fileMessaggi->clear();
      importa->setEnabled(false);
      break;
    case ArchiveImport::Outcome::Cancelled:
      main_.dialogs().messageBox(QStringLiteral("Importazione annullata: nessun messaggio è stato importato."),
                                 QStringLiteral("Nomenta"), Dialogs::Icon::Information);
      importa->setEnabled(true);
      break;
    case ArchiveImport::Outcome::Failed:
      main_.dialogs().messageBox(QStringLiteral("Importazione non riuscita."), QStringLiteral("Nomenta"),
                                 Dialogs::Icon::Critical, Dialogs::Buttons::Ok,
                                 text.isEmpty() ? QString::number(number) : text);
      importa->setEnabled(true);
      break;
  }
}

// Each failed check appends one CRLF-ended line, so an empty result means the save may go ahead.
QString settings::problems() const {
  QString list;
  const QString nl = QStringLiteral("\r\n");
  // The text "NOME-REG" counts as no registrar entered.
  if (registrar->text().isEmpty() || registrar->text() == QLatin1String("NOME-REG"))
    list += QStringLiteral("Inserire il registrar.") + nl;
  if (lingua->text().isEmpty()) list += QStringLiteral("Inserire la lingua.") + nl;
  if (password->text().isEmpty()) list += QStringLiteral("Inserire la passwword.") + nl;
  if (eppurl->text().isEmpty()) list += QStringLiteral("Inserire l'eppurl.") + nl;
  // The e-mail fields are checked only when forwarding is on.
  if (inoltra->isChecked()) {
    if (!isEmailValid(not_mittente->text()))
      list += QStringLiteral("Inserire l'indirizzo e-mail del mittente correttamente.") + nl;
    if (!isEmailValid(not_destinatario->text()))
      list += QStringLiteral("Inserire l'indirizzo e-mail del destinatario correttamente.") + nl;
    if (not_smtp->text().isEmpty()) list += QStringLiteral("Inserire l'indirizzo del server smtp.") + nl;
    if (not_porta->text().isEmpty()) list += QStringLiteral("Inserire la porta del server smtp.") + nl;
  }
  // Always checked: toInt on an empty box gives 0, which is rejected; "0090" gives 90, which is
  // accepted.
  const int days = giornale_giorni->text().toInt();
  if (days < 1 || days > 3650)
    list += QStringLiteral("Inserire i giorni di conservazione del giornale (da 1 a 3650).") + nl;
  if (archivio_condiviso->isChecked()) {
    if (pg_host->text().trimmed().isEmpty()) list += QStringLiteral("Inserire il server dell'archivio condiviso.") + nl;
    // The box allows five digits, so "70000" passes the validator but fails this range check; an
    // empty box gives 0 and fails too.
    const int port = pg_porta->text().toInt();
    if (port < 1 || port > 65535)
      list += QStringLiteral("Inserire la porta dell'archivio condiviso (da 1 a 65535).") + nl;
    if (pg_database->text().trimmed().isEmpty())
      list += QStringLiteral("Inserire il database dell'archivio condiviso.") + nl;
    if (pg_utente->text().trimmed().isEmpty())
      list += QStringLiteral("Inserire l'utente dell'archivio condiviso.") + nl;
  }
  return list;
}

// Validation comes first and the main window is updated only after the row is written, so a failed
// save leaves the running program as it was.
void settings::Command1_Click() {
  const QString list = problems();
  if (!list.isEmpty()) {
    main_.dialogs().messageBox(list, QStringLiteral("Nomenta"), Dialogs::Icon::Exclamation);
    return;
  }
  try {
    std::vector<std::pair<QString, QVariant>> row;
    // Every column of the table goes into the one UPDATE, each value taken from its own control.
    for (const settingsrow::Column& c : settingsrow::columns())
      row.emplace_back(QString::fromLatin1(c.name), settingsrow::stored(c, settingsrow::control(this, c.control)));
    storage::Connection conn(main_.context().appPath);
    conn.updateSettings(row);
  } catch (const storage::DbError& e) {
    // Nothing was written: the window stays open with the operator's entries.
    main_.databaseError(e);
    return;
  }

  // The running main window takes the new values at once.
  for (const settingsrow::Column& c : settingsrow::columns())
    if (c.field)
      settingsrow::show(settingsrow::control(&main_, c.field),
                        settingsrow::held(settingsrow::control(this, c.control)));
  // The poll timer follows Check2 at once, without waiting for a restart.
  if (Check2->isChecked())
    main_.start_timer();
  else
    main_.ferma_timer();
  // The archive is opened again as the settings now say; a shared one that
  // cannot be reached is told now rather than at the first poll.
  main_.forgetArchive();
  if (archivio_condiviso->isChecked()) {
    try {
      main_.archive();
    } catch (const storage::DbError& e) {
      main_.dialogs().messageBox(QStringLiteral("Impostazioni salvate, ma l'archivio condiviso non è raggiungibile."),
                                 QStringLiteral("Nomenta"), Dialogs::Icon::Exclamation, Dialogs::Buttons::Ok,
                                 e.description());
      // The settings stay saved; only the archive is forgotten again after the warning that shows
      // the engine's text.
      main_.forgetArchive();
    }
  }
  // Reached only after a save; a failed validation or a failed write returns earlier and keeps the
  // window open.
  close();
}

// Only key presses in the SMTP port box are filtered; every other event goes on to QWidget.
bool settings::eventFilter(QObject* watched, QEvent* event) {
  if (watched == not_porta && event->type() == QEvent::KeyPress) {
    const QString t = static_cast<QKeyEvent*>(event)->text();
    if (!t.isEmpty()) {
      const QChar c = t.at(0);
      // Control characters below 32, such as Backspace or Enter, and digits pass; any other
      // printable first character, e.g. "a", is consumed. Keys with no text, such as the arrows,
      // are never blocked.
      if (c.unicode() >= 32 && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'))) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
