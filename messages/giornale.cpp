/*
 * Lists the journal of exchanges in pages of kPageSize rows, fetched from the main window's
 * archive by the search text. The chosen entry's request and answer show below the list, and the
 * selected entries can be exported. carica is the single loader: every search and page button sets
 * paginaCorrente and calls it, and it takes back the page and page count the archive returns. Each
 * row keeps its journal key in column 0's user data. mostra and esporta_Click fetch the full entry
 * again by that key and format it through entryText.
 */
#include "messages/giornale.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"
#include "storage/Database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The journal's UTC time in the operator's local time.
QString localTime(const QString& utc) {
  // A time that doesn't parse as ISO with milliseconds is shown exactly as stored.
  QDateTime t = QDateTime::fromString(utc, Qt::ISODateWithMs);
  if (!t.isValid()) return utc;
  return t.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// autoDefault is off, so focusing one of these buttons doesn't make it the default button.
QPushButton* plainButton(QWidget* parent, const QString& name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  expose(b, name, caption);
  b->setAutoDefault(false);
  return b;
}

}  // namespace

giornale::giornale(Form1& main) : QWidget(nullptr), main_(main) {
  nameWindow(this, QStringLiteral("giornale"), QStringLiteral(" Nomenta - Giornale degli scambi"));
  resize(900, 600);
  QLabel* label = nullptr;
  cerca = labelledLine(this, QStringLiteral("cerca"), QStringLiteral("Cerca"), QRect(), QRect(), &label);
  cerca->setPlaceholderText(QStringLiteral("dominio, contatto, clTRID, svTRID o codice di risposta"));
  Command1 = boldButton(this, QStringLiteral("Command1"), QStringLiteral("cerca"), QRect());
  risultato = new QLabel(this);
  risultato->setObjectName(QStringLiteral("risultato"));
  risultato->setTextFormat(Qt::PlainText);
  lista = new QTreeWidget(this);
  expose(lista, QStringLiteral("lista"), QStringLiteral("Scambi"));
  lista->setRootIsDecorated(false);
  lista->setUniformRowHeights(true);
  lista->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lista->setHeaderLabels({QStringLiteral("data e ora"), QStringLiteral("operatore"), QStringLiteral("comando"),
                          QStringLiteral("oggetto"), QStringLiteral("codice"), QStringLiteral("clTRID"),
                          QStringLiteral("svTRID")});
  // The last column, svTRID, keeps its default width.
  for (const auto& [column, width] : {std::pair{0, 140}, {1, 80}, {2, 110}, {3, 170}, {4, 55}, {5, 150}})
    lista->setColumnWidth(column, width);
  dettaglio = new QPlainTextEdit(this);
  expose(dettaglio, QStringLiteral("dettaglio"), QStringLiteral("Richiesta e risposta"));
  dettaglio->setReadOnly(true);
  dettaglio->setLineWrapMode(QPlainTextEdit::NoWrap);
  dettaglio->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  prev = plainButton(this, QStringLiteral("prev"), QStringLiteral("< pagina precedente"));
  next = plainButton(this, QStringLiteral("next"), QStringLiteral("pagina successiva >"));
  pagina = new QLabel(this);
  pagina->setObjectName(QStringLiteral("pagina"));
  esporta = plainButton(this, QStringLiteral("esporta"), QStringLiteral("esporta i selezionati"));

  auto* search = new QHBoxLayout;
  search->addWidget(label);
  search->addWidget(cerca, 1);
  search->addWidget(Command1);
  auto* split = new QSplitter(Qt::Vertical, this);
  split->addWidget(lista);
  split->addWidget(dettaglio);
  split->setSizes({330, 170});
  auto* paging = new QHBoxLayout;
  paging->addWidget(prev);
  paging->addWidget(next);
  paging->addWidget(pagina, 1);
  paging->addWidget(esporta);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(search);
  layout->addWidget(risultato);
  layout->addWidget(split, 1);
  layout->addLayout(paging);

  connect(Command1, &QPushButton::clicked, this, &giornale::Command1_Click);
  connect(next, &QPushButton::clicked, this, &giornale::next_Click);
  connect(prev, &QPushButton::clicked, this, &giornale::prev_Click);
  connect(esporta, &QPushButton::clicked, this, &giornale::esporta_Click);
  connect(lista, &QTreeWidget::itemSelectionChanged, this, &giornale::mostra);
  bindKeys(this, {Command1});
  carica();
  rememberGeometry(this, main.windowFile());
}

void giornale::carica() {
  lista->clear();
  dettaglio->clear();
  storage::ArchivePage page;
  try {
    // The archive answers with the page it actually served and the page count; both replace the
    // window's own values below.
    page = main_.archive().journalPage(cerca->text(), paginaCorrente, kPageSize);
  } catch (const storage::DbError& e) {
    // On an archive error page stays default-constructed, and its page, count and empty rows still
    // go into the window.
    main_.forgetArchive();
    main_.databaseError(e);
  }
  paginaCorrente = page.page;
  pagine = page.pages;
  for (const QSqlRecord& r : page.rows) {
    auto* item = new QTreeWidgetItem(lista);
    // A result code of 0 stands for an exchange with no answer and shows as a dash; a missing
    // value also reads as 0.
    const int code = storage::column(r, QStringLiteral("codice")).toInt();
    item->setText(0, localTime(storage::text(r, QStringLiteral("momento"))));
    item->setText(1, storage::text(r, QStringLiteral("operatore")));
    item->setText(2, storage::text(r, QStringLiteral("comando")));
    item->setText(3, storage::text(r, QStringLiteral("oggetto")));
    item->setText(4, code == 0 ? QStringLiteral("-") : QString::number(code));
    item->setText(5, storage::text(r, QStringLiteral("cltrid")));
    item->setText(6, storage::text(r, QStringLiteral("svtrid")));
    // The journal key, read back by mostra and esporta_Click to fetch the full entry.
    item->setData(0, Qt::UserRole, storage::column(r, QStringLiteral("KeyGiornale")));
  }
  risultato->setText(page.rows.empty() ? QStringLiteral("Nessuno scambio") : QStringLiteral("Scambi dal più recente"));
  pagina->setText(QStringLiteral("Pagina n° %1 di %2").arg(paginaCorrente).arg(pagine));
  prev->setEnabled(paginaCorrente > 1);
  // With a page count of 0, next stays off.
  next->setEnabled(paginaCorrente < pagine);
  esporta->setEnabled(!page.rows.empty());
}

void giornale::Command1_Click() {
  // A new search always restarts from the first page.
  paginaCorrente = 1;
  carica();
}

void giornale::next_Click() {
  // The guards repeat the buttons' enabled state, so a stray call never steps past the range.
  if (paginaCorrente >= pagine) return;
  ++paginaCorrente;
  carica();
}

void giornale::prev_Click() {
  if (paginaCorrente <= 1) return;
  --paginaCorrente;
  carica();
}

namespace {

// An entry as the export and the detail write it.
QString entryText(const QSqlRecord& r, bool header) {
  // Every field goes through storage::text by column name.
  auto t = [&](const char* c) { return storage::text(r, QString::fromLatin1(c)); };
  QString out;
  // Only the export writes the header; the detail leaves it out because the list's columns already
  // show those fields. The time appears both in local time and as stored in UTC.
  if (header) {
    const int code = storage::column(r, QStringLiteral("codice")).toInt();
    out += QStringLiteral("Data e ora: %1 (UTC %2)\n").arg(localTime(t("momento")), t("momento"));
    out += QStringLiteral("Operatore: %1\nRegistrar: %2\nComando: %3\nOggetto: %4\n")
               .arg(t("operatore"), t("registrar"), t("comando"), t("oggetto"));
    out += QStringLiteral("clTRID: %1\nsvTRID: %2\nCodice: %3\n")
               .arg(t("cltrid"), t("svtrid"), code == 0 ? QStringLiteral("nessuna risposta") : QString::number(code));
  }
  // Request and answer are always written, under fixed separators.
  out += QStringLiteral("--- Richiesta ---\n") + t("richiesta") + QStringLiteral("\n--- Risposta ---\n") +
         t("risposta") + QStringLiteral("\n");
  return out;
}

}  // namespace

void giornale::mostra() {
  const QList<QTreeWidgetItem*> chosen = lista->selectedItems();
  // With nothing selected the detail is cleared and the archive is not read.
  if (chosen.isEmpty()) {
    dettaglio->clear();
    return;
  }
  try {
    // With several rows selected, only the first item selectedItems returns is shown; an entry no
    // longer in the archive leaves the detail empty.
    const std::optional<QSqlRecord> r =
        main_.archive().journalEntry(chosen.front()->data(0, Qt::UserRole).toLongLong());
    dettaglio->setPlainText(r ? entryText(*r, false) : QString());
  } catch (const storage::DbError& e) {
    main_.forgetArchive();
    main_.databaseError(e);
  }
}

void giornale::esporta_Click() {
  // A copy, since it is sorted below; selectedItems need not follow the list's order.
  QList<QTreeWidgetItem*> chosen = lista->selectedItems();
  if (chosen.isEmpty()) {
    main_.dialogs().messageBox(QStringLiteral("Selezionare gli scambi da esportare."), QStringLiteral("Nomenta"),
                               Dialogs::Icon::Exclamation);
    return;
  }
  // In the list's order, newest first.
  std::sort(chosen.begin(), chosen.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return lista->indexOfTopLevelItem(a) < lista->indexOfTopLevelItem(b);
  });
  // The proposed name sits in the home folder and carries the current local time down to the
  // second; an empty answer means the dialog was cancelled.
  const QString file = main_.dialogs().saveFileName(
      QStringLiteral("Nomenta - Esporta il giornale"),
      QDir::home().filePath(QStringLiteral("nomenta-giornale-%1.txt")
                                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))));
  if (file.isEmpty()) return;
  QString text;
  try {
    // Entries no longer in the archive are skipped, and each written one ends with a line of
    // equals signs. An archive error aborts before any file is touched.
    for (QTreeWidgetItem* item : chosen)
      if (const auto r = main_.archive().journalEntry(item->data(0, Qt::UserRole).toLongLong()))
        text += entryText(*r, true) + QStringLiteral("==========\n");
  } catch (const storage::DbError& e) {
    main_.forgetArchive();
    main_.databaseError(e);
    return;
  }
  // Written whole or not at all.
  QSaveFile out(file);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed open,
  // write or commit leaves any existing file as it was.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Text) || out.write(text.toUtf8()) < 0 || !out.commit()) {
    main_.dialogs().messageBox(QStringLiteral("Impossibile scrivere il file."), QStringLiteral("Nomenta"),
                               Dialogs::Icon::Critical, Dialogs::Buttons::Ok, out.errorString());
    return;
  }
  // The count reported is the number of selected rows.
  main_.dialogs().messageBox(chosen.size() == 1
                                 ? QStringLiteral("Esportato 1 scambio in %1.").arg(file)
                                 : QStringLiteral("Esportati %1 scambi in %2.").arg(chosen.size()).arg(file),
                             QStringLiteral("Nomenta"), Dialogs::Icon::Information);
}
