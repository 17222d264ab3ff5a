/*
 * Builds the DS record widgets. One is a four-column read-only table, used for the editor's list
 * and for other tables. The other is a group box where a key tag, algorithm, digest type and
 * digest are typed, checked and appended to that list. Each row keeps its three numbers as a
 * QList<int> in the first cell's UserRole data. tableRecords rebuilds records from that data plus
 * the fourth cell's text, so the shown captions are never parsed back. The list is always rebuilt
 * whole: addRow reads every record, appends one and refills the table.
 */
#include "domains/DsEditor.h"

#include "core/Dialogs.h"
#include "core/WindowHelpers.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>

namespace {

// Returns the caption of the choice whose number matches. A number absent from the list is shown
// as its own digits.
QString choiceName(const QList<dnssec::Choice>& list, int number) {
  for (const dnssec::Choice& c : list)
    if (c.number == number) return dnssec::caption(c);
  return QString::number(number);
}

// Each item carries its number as data, which takeTyped reads back with currentData().toInt().
QComboBox* choices(QWidget* parent, const QString& name, const QString& readable, const QList<dnssec::Choice>& list,
                   const QRect& area) {
  auto* box = new QComboBox(parent);
  expose(box, name, readable);
  for (const dnssec::Choice& c : list) box->addItem(dnssec::caption(c), c.number);
  box->setGeometry(area);
  return box;
}

}  // namespace

// Rows are selected whole and several at once, and cells cannot be edited. The digest column
// stretches and long text is cut with an ellipsis instead of a scroll bar.
QTableWidget* dsTable(QWidget* parent, const QString& name, const QString& readable) {
  auto* t = new QTableWidget(0, 4, parent);
  expose(t, name, readable);
  t->setHorizontalHeaderLabels({QStringLiteral("Key tag"), QStringLiteral("Algoritmo"), QStringLiteral("Tipo digest"),
                                QStringLiteral("Digest")});
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::ExtendedSelection);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->verticalHeader()->hide();
  t->verticalHeader()->setDefaultSectionSize(22);
  t->horizontalHeader()->setStretchLastSection(true);
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  t->setWordWrap(false);
  t->setTextElideMode(Qt::ElideRight);
  t->setColumnWidth(0, 55);
  t->setColumnWidth(1, 165);
  t->setColumnWidth(2, 85);
  return t;
}

// Empties the table, then adds one row per record in list order. The tooltip carries each cell's
// full text, since the cells may be cut.
void fillDsTable(QTableWidget* table, const QList<dnssec::Record>& records) {
  table->setRowCount(0);
  for (const dnssec::Record& r : records) {
    const int row = table->rowCount();
    table->insertRow(row);
    const QString cells[] = {QString::number(r.keyTag), choiceName(dnssec::algorithms(), r.alg),
                             choiceName(dnssec::digestTypes(), r.digestType), r.digest};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      item->setToolTip(cells[c]);
      // Only column 0 holds the numbers; tableRecords reads key tag, algorithm and digest type
      // from here.
      if (c == 0) item->setData(Qt::UserRole, QVariant::fromValue(QList<int>{r.keyTag, r.alg, r.digestType}));
      table->setItem(row, c, item);
    }
  }
}

// keyTag takes at most five characters, enough for a 16-bit key tag. nota sits beside aggiungi and
// stays hidden until setAvailable turns the editor off with a reason.
DsEditor::DsEditor(Dialogs& dialogs, const QString& title, QWidget* parent)
    : QGroupBox(title, parent), dialogs_(dialogs) {
  expose(this, QStringLiteral("dsEditor"), title);
  keyTag = labelledLine(this, QStringLiteral("keyTag"), QStringLiteral("Key tag"), QRect(10, 22, 95, 20),
                        QRect(110, 22, 70, 20));
  keyTag->setMaxLength(5);
  auto* typeLabel = new QLabel(QStringLiteral("Tipo digest"), this);
  typeLabel->setGeometry(200, 22, 80, 20);
  digestType = choices(this, QStringLiteral("digestType"), QStringLiteral("Tipo digest"), dnssec::digestTypes(),
                       QRect(280, 21, 130, 22));
  typeLabel->setBuddy(digestType);
  auto* algLabel = new QLabel(QStringLiteral("Algoritmo"), this);
  algLabel->setGeometry(10, 48, 95, 20);
  alg =
      choices(this, QStringLiteral("alg"), QStringLiteral("Algoritmo"), dnssec::algorithms(), QRect(110, 47, 300, 22));
  algLabel->setBuddy(alg);
  digest = labelledLine(this, QStringLiteral("digest"), QStringLiteral("Digest"), QRect(10, 74, 95, 20),
                        QRect(110, 74, 300, 20));
  digest->setMaxLength(200);
  aggiungi = new QPushButton(QStringLiteral("aggiungi record"), this);
  expose(aggiungi, QStringLiteral("aggiungi"), QStringLiteral("aggiungi record"));
  aggiungi->setGeometry(290, 100, 120, 24);
  aggiungi->setAutoDefault(false);
  lista = dsTable(this, QStringLiteral("lista"), QStringLiteral("Record DS"));
  lista->setGeometry(10, 130, 400, 120);
  togli = new QPushButton(QStringLiteral("togli"), this);
  expose(togli, QStringLiteral("togli"), QStringLiteral("togli dalla lista"));
  togli->setGeometry(330, 256, 80, 24);
  togli->setAutoDefault(false);
  nota = new QLabel(this);
  nota->setObjectName(QStringLiteral("nota"));
  nota->setWordWrap(true);
  nota->setGeometry(10, 100, 270, 28);
  nota->hide();
  connect(aggiungi, &QPushButton::clicked, this, &DsEditor::aggiungi_Click);
  connect(togli, &QPushButton::clicked, this, &DsEditor::togli_Click);
  resize(420, 288);
}

// Relies on rows made by fillDsTable, where cells 0 and 3 always exist. A missing number in the
// stored list becomes 0 through value(). Rows come out in table order, and a row counts as
// selected by its first cell.
QList<dnssec::Record> tableRecords(const QTableWidget* table, bool selectedOnly) {
  QList<dnssec::Record> out;
  for (int row = 0; row < table->rowCount(); ++row) {
    if (selectedOnly && !table->item(row, 0)->isSelected()) continue;
    const QList<int> n = table->item(row, 0)->data(Qt::UserRole).value<QList<int>>();
    out.append({n.value(0), n.value(1), n.value(2), table->item(row, 3)->text()});
  }
  return out;
}

QList<dnssec::Record> DsEditor::records() const { return tableRecords(lista, false); }

void DsEditor::setRecords(const QList<dnssec::Record>& records) { fillDsTable(lista, records); }

void DsEditor::addRow(const dnssec::Record& r) {
  QList<dnssec::Record> all = records();
  all.append(r);
  fillDsTable(lista, all);
}

// Boxes holding only spaces count as empty and return true with nothing added. Otherwise the first
// reason found wins, in order: refused by dnssec::refused, already in the list, or list full.
bool DsEditor::takeTyped() {
  if (keyTag->text().trimmed().isEmpty() && digest->text().trimmed().isEmpty()) return true;
  const int a = alg->currentData().toInt(), t = digestType->currentData().toInt();
  QString why = dnssec::refused(keyTag->text(), a, t, digest->text());
  const dnssec::Record r = dnssec::record(keyTag->text(), a, t, digest->text());
  // The duplicate test compares whole records, so the same key tag with another digest is allowed.
  if (why.isEmpty() && records().contains(r)) why = QStringLiteral("Il record è già nell'elenco.");
  // Only the list is counted here; modDS also adds the domain's current records.
  if (why.isEmpty() && records().size() >= dnssec::kMaxRecords)
    why = QStringLiteral("Al massimo %1 record DS per dominio.").arg(dnssec::kMaxRecords);
  if (!why.isEmpty()) {
    dialogs_.messageBox(why, QStringLiteral("Nomenta - Record DS"), Dialogs::Icon::Exclamation);
    (why.startsWith(QLatin1String("Il key tag")) ? keyTag : digest)->setFocus();
    return false;
  }
  addRow(r);
  // Algorithm and digest type keep their choice for the next record; only the typed boxes are
  // cleared.
  keyTag->clear();
  digest->clear();
  keyTag->setFocus();
  return true;
}

// Unlike takeTyped, empty boxes are an error when the button is pressed. takeTyped's result is not
// used because it has already told the operator.
void DsEditor::aggiungi_Click() {
  if (keyTag->text().trimmed().isEmpty() && digest->text().trimmed().isEmpty()) {
    dialogs_.messageBox(QStringLiteral("Inserire key tag e digest del record."), QStringLiteral("Nomenta - Record DS"),
                        Dialogs::Icon::Exclamation);
    keyTag->setFocus();
    return;
  }
  takeTyped();
}

void DsEditor::togli_Click() {
  QList<int> rows;
  for (const QModelIndex& i : lista->selectionModel()->selectedRows()) rows << i.row();
  // Removing from the highest row down keeps the lower indices valid. Example: rows 1 and 3 are
  // removed as 3, then 1; in the other order, the old row 4 would sit at 3.
  std::sort(rows.begin(), rows.end(), std::greater<>());
  for (int r : rows) lista->removeRow(r);
}

void DsEditor::setAvailable(bool on, const QString& why) {
  for (QWidget* w : {static_cast<QWidget*>(keyTag), static_cast<QWidget*>(alg), static_cast<QWidget*>(digestType),
                     static_cast<QWidget*>(digest), static_cast<QWidget*>(aggiungi), static_cast<QWidget*>(lista),
                     static_cast<QWidget*>(togli)})
    w->setEnabled(on);
  nota->setText(why);
  // The note shows only when the editor is off and a reason is given.
  nota->setVisible(!on && !why.isEmpty());
}
