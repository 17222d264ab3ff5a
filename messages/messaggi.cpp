#include "messages/messaggi.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/Generale.h"
#include "storage/Database.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <limits>

namespace {

QToolButton* pictureButton(QWidget* parent, const QString& name, const QString& readable, QStyle::StandardPixmap icon) {
  auto* b = new QToolButton(parent);
  expose(b, name, readable);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setIconSize(QSize(24, 24));
  b->setToolTip(readable);
  return b;
}

QLabel* italic(QWidget* parent, const QString& name, const QRect& area) {
  auto* l = new QLabel(parent);
  l->setTextFormat(Qt::PlainText);
  l->setObjectName(name);
  QFont f = l->font();
  f.setItalic(true);
  l->setFont(f);
  l->setGeometry(area);
  return l;
}

}  // namespace

messaggi::messaggi(Form1& main) : QWidget(nullptr), main_(main) {
  expose(this, QStringLiteral("messaggi"), QStringLiteral("Nomenta - Messaggi"));
  setWindowTitle(QStringLiteral(" Nomenta - Messaggi"));
  resize(720, 560);
  dominio = labelledLine(this, QStringLiteral("dominio"), QStringLiteral("Cerca"), QRect(10, 10, 45, 20),
                         QRect(60, 10, 300, 22), &label1);
  Command4 = boldButton(this, QStringLiteral("Command4"), QStringLiteral("cerca"), QRect(370, 9, 90, 24));
  Label2 = italic(this, QStringLiteral("Label2"), QRect(10, 40, 500, 20));
  listInterventi = new QTreeWidget(this);
  expose(listInterventi, QStringLiteral("listInterventi"), QStringLiteral("Messaggi"));
  listInterventi->setRootIsDecorated(false);
  listInterventi->setUniformRowHeights(true);
  listInterventi->setSelectionMode(QAbstractItemView::SingleSelection);
  listInterventi->move(10, 64);
  prevmsg = pictureButton(this, QStringLiteral("prevmsg"), QStringLiteral("Pagina precedente"), QStyle::SP_ArrowBack);
  nextmsg =
      pictureButton(this, QStringLiteral("nextmsg"), QStringLiteral("Pagina successiva"), QStyle::SP_ArrowForward);
  Label3 = italic(this, QStringLiteral("Label3"), QRect(90, 0, 200, 20));
  Command1 = pictureButton(this, QStringLiteral("Command1"), QStringLiteral("Apri il messaggio"),
                           QStyle::SP_FileDialogContentsView);
  elimina =
      pictureButton(this, QStringLiteral("elimina"), QStringLiteral("Elimina il messaggio"), QStyle::SP_TrashIcon);
  prevmsg->move(10, 0);
  nextmsg->move(50, 0);

  connect(Command4, &QPushButton::clicked, this, &messaggi::Command4_Click);
  connect(dominio, &QLineEdit::returnPressed, this, &messaggi::Command4_Click);
  connect(nextmsg, &QToolButton::clicked, this, &messaggi::nextmsg_Click);
  connect(prevmsg, &QToolButton::clicked, this, &messaggi::prevmsg_Click);
  connect(Command1, &QToolButton::clicked, this, &messaggi::Command1_Click);
  connect(elimina, &QToolButton::clicked, this, &messaggi::elimina_Click);
  connect(listInterventi, &QTreeWidget::itemDoubleClicked, this, &messaggi::listInterventi_DblClick);
  connect(listInterventi->header(), &QHeaderView::sectionClicked, this, &messaggi::listInterventi_ColumnClick);
  Form_Load();
}

void messaggi::Form_Load() {
  paginaCorrente = 1;
  listInterventi->clear();
  listInterventi->setHeaderLabels({QStringLiteral("id"), QStringLiteral("data"), QStringLiteral("messaggio")});
  Form_Resize();  // the column widths follow the list's width
  const int w = listInterventi->width();
  listInterventi->setColumnWidth(0, w * 3 / 10);
  listInterventi->setColumnWidth(1, w * 3 / 10);
  listInterventi->setColumnWidth(2, w * 6 / 10);
  listInterventi->header()->setSectionsClickable(true);
  carica();
}

void messaggi::carica() {
  listInterventi->clear();
  int pages = 0;
  try {
    storage::Connection conn(main_.context().appPath);
    const storage::ArchivePage page = conn.archivePage(dominio->text(), paginaCorrente, kPageSize);
    pages = page.pages;
    // A page past the last one (a deletion emptied it) shows the last page there is.
    paginaCorrente = static_cast<qint16>(page.page);
    static const QIcon cust = style()->standardIcon(QStyle::SP_FileIcon);
    for (const QSqlRecord& r : page.rows) {
      auto* item = new QTreeWidgetItem(
          listInterventi, {storage::text(r, QStringLiteral("id")), storage::text(r, QStringLiteral("data")),
                           storage::text(r, QStringLiteral("msg"))});
      item->setIcon(0, cust);
      item->setData(0, Qt::UserRole, QStringLiteral("key_") + storage::text(r, QStringLiteral("KeyMessaggio")));
    }
  } catch (const storage::DbError& e) {
    main_.databaseError(e);
  }
  Label2->setText(listInterventi->topLevelItemCount() > 0 ? QStringLiteral("Lista ordinata per data decrescente")
                                                          : QStringLiteral("Nessun risultato"));
  prevmsg->setEnabled(paginaCorrente > 1);
  nextmsg->setEnabled(pages != 0 && pages != paginaCorrente);
  Label3->setText(QStringLiteral("Pagina n° %1 di %2").arg(paginaCorrente).arg(pages));
}

void messaggi::Command4_Click() {
  paginaCorrente = 1;
  carica();
}

void messaggi::nextmsg_Click() {
  if (paginaCorrente < std::numeric_limits<qint16>::max()) ++paginaCorrente;
  carica();
}

void messaggi::prevmsg_Click() {
  if (paginaCorrente > 1) --paginaCorrente;
  carica();
}

void messaggi::Command1_Click() {
  QTreeWidgetItem* item = listInterventi->currentItem();
  if (!item || !item->isSelected()) {
    main_.dialogs().messageBox(QStringLiteral("Selezionare un elemento dalla lista."), QStringLiteral("Nomenta"),
                               Dialogs::Icon::Information);
    return;
  }
  main_.loadmess(item->data(0, Qt::UserRole).toString());
}

void messaggi::listInterventi_DblClick() {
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
  if (main_.dialogs().messageBox(QStringLiteral("Sicuro di voler cancellare il messaggio?"),
                                 QStringLiteral("Conferma cancellazione?"), Dialogs::Icon::None,
                                 Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
    return;
  delmess(item->data(0, Qt::UserRole).toString());
  carica();
}

void messaggi::delmess(const QString& key) {
  QString k = key;
  k.remove(QStringLiteral("key_"));
  try {
    storage::Connection conn(main_.context().appPath);
    conn.exec(QStringLiteral("DELETE FROM T_messaggi WHERE KeyMessaggio = ?;"), {k.toLongLong()});
  } catch (const storage::DbError& e) {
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
  Label2->setText(QStringLiteral("Lista ordinata per ") + listInterventi->headerItem()->text(column).toLower() +
                  (ascending ? QStringLiteral(" decrescente") : QStringLiteral(" crescente")));
}

void messaggi::Form_Resize() {
  const QRect outer = frameGeometry();
  const int w = outer.width() * 15, h = outer.height() * 15;
  listInterventi->resize(ctrlnum(w - 350) / 15, ctrlnum(h - 2150) / 15);
  const int top = ctrlnum(h - 1350) / 15;
  for (QToolButton* b : {prevmsg, nextmsg, Command1, elimina}) b->move(b->x(), top);
  Label3->move(Label3->x(), top + 6);
  Command1->move(ctrlnum(w - 3500) / 15, top);
  elimina->move(ctrlnum(w - 1750) / 15, top);
}

void messaggi::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Form_Resize();
}
