/*
 * Lists archived messages in pages, searched by the text in dominio, with open, delete, paging and
 * column sorting. carica requests pages from an ArchiveLoader on its own thread. They come back
 * through its ahead and loaded signals to showPage, which rebuilds the list and the paging
 * controls; a failure shows the error and an empty page. A second archive connection, when its
 * driver offers notifications, counts stores for this registrar and schedules one reload after a
 * short quiet spell. Each row keeps its prefixed message key in column 0's user data for opening
 * and deleting.
 */
#include "messages/messaggi.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"
#include "messages/ArchiveLoader.h"
#include "storage/Database.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstring>
#include <limits>

namespace {

// An icon-only button whose readable name is also its tooltip; autoDefault is off.
QPushButton* pictureButton(QWidget* parent, const QString& name, const QString& readable, QStyle::StandardPixmap icon) {
  auto* b = new QPushButton(parent);
  expose(b, name, readable);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setIconSize(QSize(24, 24));
  b->setToolTip(readable);
  b->setAutoDefault(false);
  return b;
}

// A plain-text label in italics, used for the status lines.
QLabel* italic(QWidget* parent, const QString& name) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setObjectName(name);
  QFont f = l->font();
  f.setItalic(true);
  l->setFont(f);
  return l;
}

// A row of the list, sorted by what its column holds: the registry id as a
// number, the date as a date, the text as text.
class MessageRow : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;

  bool operator<(const QTreeWidgetItem& other) const override {
    // Outside a tree the comparison falls back to the first column.
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QString a = text(column), b = other.text(column);
    if (column == 0) {
      bool okA = false, okB = false;
      const qlonglong na = a.toLongLong(&okA), nb = b.toLongLong(&okB);
      // Ids that both parse compare as numbers: 9 comes before 10, though as text 10 would come
      // first.
      if (okA && okB) return na < nb;
      if (okA != okB) return okA;  // numbers before other ids
    } else if (column == 1) {
      const QDateTime da = stored(a), db = stored(b);
      // Two valid dates that differ are ordered by time, and valid dates go before invalid ones;
      // equal dates fall through to text.
      if (da.isValid() && db.isValid() && da != db) return da < db;
      if (da.isValid() != db.isValid()) return da.isValid();
    }
    // Any other column, and any tie left above, compares as plain text.
    return a < b;
  }

 private:
  // A date as the archive stores it: "2012-05-03 10:15:30/000", or without
  // its fraction.
  static QDateTime stored(const QString& d) {
    QString t = d.trimmed();
    // The slash before the fraction becomes a dot so the millisecond format can match.
    t.replace(QLatin1Char('/'), QLatin1Char('.'));
    for (const char* f : {"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
      // Each format is tried, longest first, on the text cut to that format's length: the 23
      // characters of the full form, then shorter prefixes. Trailing extra text therefore doesn't
      // stop a match.
      const QDateTime dt = QDateTime::fromString(t.left(static_cast<qsizetype>(std::strlen(f))), QLatin1String(f));
      if (dt.isValid()) return dt;
    }
    return {};
  }
};

}  // namespace

messaggi::messaggi(Form1& main)
    : QWidget(nullptr), main_(main), loader_(new ArchiveLoader(main.context().appPath, this)) {
  // Both signals go to showPage; whichever comes, the list is rebuilt from its page.
  connect(loader_, &ArchiveLoader::ahead, this, &messaggi::showPage);
  connect(loader_, &ArchiveLoader::loaded, this, &messaggi::showPage);
  // A load error is reported as a DbError, and the list is emptied with a default page.
  connect(loader_, &ArchiveLoader::failed, this, [this](int number, const QString& text) {
    main_.databaseError(storage::DbError(number, text));
    showPage(storage::ArchivePage{});
  });
  nameWindow(this, QStringLiteral("messaggi"), QStringLiteral(" Nomenta - Messaggi"));
  resize(720, 560);
  dominio = labelledLine(this, QStringLiteral("dominio"), QStringLiteral("Cerca"), QRect(), QRect(), &label1);
  Command4 = boldButton(this, QStringLiteral("Command4"), QStringLiteral("cerca"), QRect());
  Label2 = italic(this, QStringLiteral("Label2"));
  // While the search index of an older database is built, a line says so.
  LabelIndice = italic(this, QStringLiteral("LabelIndice"));
  LabelIndice->setWordWrap(true);
  // The line starts from the main window's current text and stays hidden while that text is empty.
  LabelIndice->setText(main.searchIndexLine());
  LabelIndice->setVisible(!main.searchIndexLine().isEmpty());
  connect(&main, &Form1::searchIndexLineChanged, this, [this](const QString& line) {
    LabelIndice->setText(line);
    LabelIndice->setVisible(!line.isEmpty());
  });
  LabelNuovi = italic(this, QStringLiteral("LabelNuovi"));
  LabelNuovi->hide();
  listInterventi = new QTreeWidget(this);
  expose(listInterventi, QStringLiteral("listInterventi"), QStringLiteral("Messaggi"));
  listInterventi->setRootIsDecorated(false);
  listInterventi->setUniformRowHeights(true);
  listInterventi->setSelectionMode(QAbstractItemView::SingleSelection);
  listInterventi->header()->setStretchLastSection(true);
  prevmsg = pictureButton(this, QStringLiteral("prevmsg"), QStringLiteral("Pagina precedente"), QStyle::SP_ArrowBack);
  nextmsg =
      pictureButton(this, QStringLiteral("nextmsg"), QStringLiteral("Pagina successiva"), QStyle::SP_ArrowForward);
  Label3 = italic(this, QStringLiteral("Label3"));
  Command1 = pictureButton(this, QStringLiteral("Command1"), QStringLiteral("Apri il messaggio"),
                           QStyle::SP_FileDialogContentsView);
  elimina =
      pictureButton(this, QStringLiteral("elimina"), QStringLiteral("Elimina il messaggio"), QStyle::SP_TrashIcon);

  auto* search = new QHBoxLayout;
  search->addWidget(label1);
  search->addWidget(dominio, 1);
  search->addWidget(Command4);
  auto* paging = new QHBoxLayout;
  paging->addWidget(prevmsg);
  paging->addWidget(nextmsg);
  paging->addWidget(Label3, 1);
  paging->addWidget(Command1);
  paging->addWidget(elimina);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(search);
  layout->addWidget(Label2);
  layout->addWidget(LabelIndice);
  layout->addWidget(LabelNuovi);
  layout->addWidget(listInterventi, 1);
  layout->addLayout(paging);

  connect(Command4, &QPushButton::clicked, this, &messaggi::Command4_Click);
  connect(nextmsg, &QPushButton::clicked, this, &messaggi::nextmsg_Click);
  connect(prevmsg, &QPushButton::clicked, this, &messaggi::prevmsg_Click);
  connect(Command1, &QPushButton::clicked, this, &messaggi::Command1_Click);
  connect(elimina, &QPushButton::clicked, this, &messaggi::elimina_Click);
  connect(listInterventi, &QTreeWidget::itemDoubleClicked, this, &messaggi::listInterventi_DblClick);
  connect(listInterventi->header(), &QHeaderView::sectionClicked, this, &messaggi::listInterventi_ColumnClick);
  bindKeys(this, {Command4});
  // A shared archive tells of every store: the page follows what the other
  // workstations (and this one's poll) store while the window is open.
  refresh_ = new QTimer(this);
  // Single-shot and restarted by every notification, so a burst of stores less than 300 ms apart
  // gives one reload; that reload is skipped while a load is under way.
  refresh_->setSingleShot(true);
  refresh_->setInterval(300);
  connect(refresh_, &QTimer::timeout, this, [this] {
    if (!loading()) carica();
  });
  try {
    // A connection of the window's own, kept only to receive notifications; without notification
    // support it is dropped at once.
    notices_ = storage::openArchive(main.context().appPath);
    if (QSqlDriver* d = notices_->notifications())
      connect(d, &QSqlDriver::notification, this,
              [this](const QString&, QSqlDriver::NotificationSource, const QVariant& payload) {
                storedElsewhere(payload.toString());
              });
    else
      notices_.reset();
  } catch (const storage::DbError&) {
    notices_.reset();  // the list still loads, without announcements
  }
  Form_Load();
  rememberGeometry(this, main.windowFile());
}

messaggi::~messaggi() = default;

void messaggi::storedElsewhere(const QString& payload) {
  if (payload != main_.registrar->text()) return;  // another registrar's queue
  ++storedSince_;
  // One store gets the singular wording; more than one gets the plural with the count.
  LabelNuovi->setText(storedSince_ == 1
                          ? QStringLiteral("1 nuovo messaggio nell'archivio condiviso")
                          : QStringLiteral("%1 nuovi messaggi nell'archivio condiviso").arg(storedSince_));
  LabelNuovi->show();
  refresh_->start();
}

void messaggi::Form_Load() {
  paginaCorrente = 1;
  listInterventi->clear();
  listInterventi->setHeaderLabels({QStringLiteral("id"), QStringLiteral("data"), QStringLiteral("messaggio")});
  // The id and the date take three tenths of the list each, the text the rest;
  // the list's width is the window's within its margins (its layout sets it
  // only once the window shows).
  const QMargins m = layout()->contentsMargins();
  // For example, 700 pixels inside the margins and frame give 210 each to the id and date.
  const int w = width() - m.left() - m.right() - 2 * listInterventi->frameWidth();
  listInterventi->setColumnWidth(0, w * 3 / 10);
  listInterventi->setColumnWidth(1, w * 3 / 10);
  // Header clicks are what listInterventi_ColumnClick answers to.
  listInterventi->header()->setSectionsClickable(true);
  carica();
}

void messaggi::carica() {
  // The page is loaded on the loader's thread: the window answers meanwhile,
  // and a new request ends the one under way.
  Label2->setText(QStringLiteral("Ricerca in corso\u2026"));
  // The paging buttons stay off until the page arrives, so the page number can't change during a
  // load.
  Label3->setText(QStringLiteral("Pagina n° %1 di \u2026").arg(paginaCorrente));
  prevmsg->setEnabled(false);
  nextmsg->setEnabled(false);
  // newSearch_ goes with this request only and is cleared after it.
  loader_->request(dominio->text(), paginaCorrente, kPageSize, newSearch_);
  newSearch_ = false;
}

bool messaggi::loading() const { return loader_->busy(); }

void messaggi::showPage(const storage::ArchivePage& page) {
  listInterventi->clear();
  const int pages = page.pages;
  // A page past the last one (a deletion emptied it) shows the last page there is.
  paginaCorrente = static_cast<qint16>(page.page);
  // The icon is made once, from the style of the first window that shows a page.
  static const QIcon cust = style()->standardIcon(QStyle::SP_FileIcon);
  for (const QSqlRecord& r : page.rows) {
    auto* item = new MessageRow(listInterventi,
                                {storage::text(r, QStringLiteral("id")), storage::text(r, QStringLiteral("data")),
                                 storage::text(r, QStringLiteral("msg"))});
    item->setIcon(0, cust);
    // The key is stored with a key_ prefix, which delmess removes before deleting.
    item->setData(0, Qt::UserRole, QStringLiteral("key_") + storage::text(r, QStringLiteral("KeyMessaggio")));
  }
  Label2->setText(listInterventi->topLevelItemCount() > 0 ? QStringLiteral("Lista ordinata per data decrescente")
                                                          : QStringLiteral("Nessun risultato"));
  prevmsg->setEnabled(paginaCorrente > 1);
  // The first page may come before its count: "…" until the count is known.
  nextmsg->setEnabled(pages > 0 && pages != paginaCorrente);
  Label3->setText(pages < 0 ? QStringLiteral("Pagina n° %1 di \u2026").arg(paginaCorrente)
                            : QStringLiteral("Pagina n° %1 di %2").arg(paginaCorrente).arg(pages));
}

void messaggi::Command4_Click() {
  paginaCorrente = 1;
  // Only a click on cerca marks the next request as a new search.
  newSearch_ = true;
  carica();
}

void messaggi::nextmsg_Click() {
  // At the qint16 ceiling the page stays put but is requested again.
  if (paginaCorrente < std::numeric_limits<qint16>::max()) ++paginaCorrente;
  carica();
}

void messaggi::prevmsg_Click() {
  if (paginaCorrente > 1) --paginaCorrente;
  carica();
}

void messaggi::Command1_Click() {
  QTreeWidgetItem* item = listInterventi->currentItem();
  // currentItem can be set with nothing selected, so both are checked.
  if (!item || !item->isSelected()) {
    main_.dialogs().messageBox(QStringLiteral("Selezionare un elemento dalla lista."), QStringLiteral("Nomenta"),
                               Dialogs::Icon::Information);
    return;
  }
  // Opening goes to the main window with the prefixed key.
  main_.loadmess(item->data(0, Qt::UserRole).toString());
}

void messaggi::listInterventi_DblClick() {
  // A double click opens the current item without the selection check that Command1_Click makes.
  if (listInterventi->topLevelItemCount() == 0 || !listInterventi->currentItem()) return;
  main_.loadmess(listInterventi->currentItem()->data(0, Qt::UserRole).toString());
}

void messaggi::elimina_Click() {
  QTreeWidgetItem* item = listInterventi->currentItem();
  if (!item || !item->isSelected()) {
    main_.dialogs().messageBox(QStringLiteral("Selezionare un elemento dalla lista."), QStringLiteral("Nomenta"),
                               Dialogs::Icon::Information);
    return;
  }
  // Only an explicit Yes goes on to delete.
  if (main_.dialogs().messageBox(QStringLiteral("Sicuro di voler cancellare il messaggio?"),
                                 QStringLiteral("Conferma cancellazione?"), Dialogs::Icon::None,
                                 Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
    return;
  delmess(item->data(0, Qt::UserRole).toString());
  // The page reloads whether or not the deletion succeeded, and showPage handles a page that is
  // now empty.
  carica();
}

void messaggi::delmess(const QString& key) {
  QString k = key;
  // Every key_ in the string is removed, then the rest is read as a number, or 0 if it isn't one.
  k.remove(QStringLiteral("key_"));
  try {
    main_.archive().deleteMessage(k.toLongLong());
  } catch (const storage::DbError& e) {
    // An archive error is reported through the main window; nothing is thrown to the caller.
    main_.forgetArchive();
    main_.databaseError(e);
  }
}

void messaggi::listInterventi_ColumnClick(int column) {
  QHeaderView* h = listInterventi->header();
  // The order the rows had is reversed; the first click sorts descending.
  const bool ascending = sortedAscending_;
  sortedAscending_ = !ascending;
  const Qt::SortOrder order = ascending ? Qt::DescendingOrder : Qt::AscendingOrder;
  listInterventi->sortItems(column, order);
  h->setSortIndicatorShown(true);
  h->setSortIndicator(column, order);
  // The label names the column in lower case and the direction just applied.
  Label2->setText(QStringLiteral("Lista ordinata per ") + listInterventi->headerItem()->text(column).toLower() +
                  (ascending ? QStringLiteral(" decrescente") : QStringLiteral(" crescente")));
}
