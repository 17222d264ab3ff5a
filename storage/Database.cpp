#include "storage/Database.h"

#include <QAtomicInt>
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <algorithm>

namespace storage {
namespace {

QAtomicInt g_counter;

int errorNumber(const QSqlError& e) {
  bool ok = false;
  const int n = e.nativeErrorCode().toInt(&ok);
  return ok ? n : 1;
}

QString errorText(const QSqlError& e) {
  QString t = e.databaseText();
  if (t.isEmpty()) t = e.driverText();
  if (t.isEmpty()) t = e.text();
  return t;
}

[[noreturn]] void fail(const QSqlError& e) { throw DbError(errorNumber(e), errorText(e)); }

QSqlQuery prepared(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.prepare(sql)) fail(q.lastError());
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) fail(q.lastError());
  return q;
}

}  // namespace

QString databasePath(const QString& appPath) {
  return appPath + QStringLiteral("database") + QDir::separator() + QStringLiteral("database.db");
}

Connection::Connection(const QString& appPath)
    : name_(QStringLiteral("nomenta-%1").arg(g_counter.fetchAndAddRelaxed(1))) {
  db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
  // mode=rw: open read-write, never create.
  const QString uri =
      QUrl::fromLocalFile(databasePath(appPath)).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw");
  db_.setDatabaseName(uri);
  db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
  if (!db_.open()) {
    const QSqlError e = db_.lastError();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
    fail(e);
  }
  // A commit is on the disk when it returns: a message is acknowledged to the
  // registry only after its row is committed.
  QSqlQuery(db_).exec(QStringLiteral("PRAGMA synchronous = FULL;"));
}

Connection::~Connection() {
  db_.close();
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(name_);
}

void Connection::exec(const QString& sql, const QVariantList& values) { prepared(db_, sql, values); }

std::vector<QSqlRecord> Connection::select(const QString& sql, const QVariantList& values) {
  QSqlQuery q = prepared(db_, sql, values);
  std::vector<QSqlRecord> rows;
  while (q.next()) rows.push_back(q.record());
  if (q.lastError().isValid()) fail(q.lastError());
  return rows;
}

QSqlRecord Connection::settingsRow() {
  QSqlQuery q = prepared(db_, QString::fromLatin1(kSelectSettings), {});
  if (!q.next()) {
    if (q.lastError().isValid()) fail(q.lastError());
    throw DbError(1, QStringLiteral("La tabella T_setting non contiene la riga delle impostazioni."));
  }
  QSqlRecord r = q.record();
  q.finish();
  return r;
}

void Connection::updateSettings(const std::vector<std::pair<QString, QVariant>>& columns) {
  QString sql = QStringLiteral("UPDATE T_setting SET ");
  QVariantList values;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) sql += QStringLiteral(", ");
    sql += columns[i].first + QStringLiteral(" = ?");
    values << columns[i].second;
  }
  sql += QStringLiteral(" WHERE rowid = (SELECT rowid FROM T_setting LIMIT 1);");
  QSqlQuery q = prepared(db_, sql, values);
  if (q.numRowsAffected() != 1)
    throw DbError(1, QStringLiteral("La tabella T_setting non contiene la riga delle impostazioni."));
}

void Connection::storeMessage(const QString& id, const QString& msg, const QString& data, const QString& xml) {
  if (!db_.transaction()) fail(db_.lastError());
  try {
    QSqlQuery q =
        prepared(db_,
                 QStringLiteral("UPDATE T_messaggi SET id = ?, msg = ?, data = ?, xml = ? WHERE KeyMessaggio = "
                                "(SELECT MIN(KeyMessaggio) FROM T_messaggi WHERE id = ?);"),
                 {id, msg, data, xml, id});
    if (q.numRowsAffected() == 0)
      prepared(db_, QStringLiteral("INSERT INTO T_messaggi (id, msg, data, xml) VALUES (?, ?, ?, ?);"),
               {id, msg, data, xml});
    if (!db_.commit()) fail(db_.lastError());
  } catch (const DbError&) {
    db_.rollback();
    throw;
  }
}

void Connection::ensureSearchIndex() {
  QSqlQuery q = prepared(db_, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'T_messaggi_fts';"), {});
  if (q.next() && q.value(0).toInt() > 0) return;
  q.finish();
  if (!db_.transaction()) fail(db_.lastError());
  try {
    for (const char* sql : kSearchIndex) prepared(db_, QString::fromLatin1(sql), {});
    if (!db_.commit()) fail(db_.lastError());
  } catch (const DbError&) {
    db_.rollback();
    throw;
  }
}

void Connection::importMessages(const QString& otherFile) {
  // The other file is attached read-only; its path is a bound value, never SQL.
  const QString uri = QUrl::fromLocalFile(otherFile).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
  prepared(db_, QStringLiteral("ATTACH DATABASE ? AS altro;"), {uri});
  struct Detach {
    QSqlDatabase& db;
    ~Detach() { QSqlQuery(db).exec(QStringLiteral("DETACH DATABASE altro;")); }
  } detach{db_};
  if (!db_.transaction()) fail(db_.lastError());
  try {
    prepared(db_,
             QStringLiteral("INSERT INTO T_messaggi (data, id, msg, rif, xml) "
                            "SELECT data, id, msg, rif, xml FROM altro.T_Messaggi;"),
             {});
    if (!db_.commit()) fail(db_.lastError());
  } catch (const DbError&) {
    db_.rollback();
    throw;
  }
}

ArchivePage Connection::archivePage(const QString& term, int page, int pageSize) {
  QString where;
  QVariantList values;
  if (!term.isEmpty()) {
    const QString pattern = QStringLiteral("%") + term + QStringLiteral("%");
    QSqlQuery has =
        prepared(db_, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'T_messaggi_fts';"), {});
    const bool indexed = has.next() && has.value(0).toInt() > 0;
    has.finish();
    if (indexed && term.size() >= 3) {
      // The index narrows the rows; LIKE on them keeps exactly LIKE's answer.
      where =
          QStringLiteral(" WHERE KeyMessaggio IN (SELECT rowid FROM T_messaggi_fts WHERE xml LIKE ?) AND xml LIKE ?");
      values << pattern << pattern;
    } else {
      where = QStringLiteral(" WHERE xml LIKE ?");
      values << pattern;
    }
  }
  ArchivePage out;
  QSqlQuery count = prepared(db_, QStringLiteral("SELECT COUNT(*) FROM T_messaggi") + where + QLatin1Char(';'), values);
  const qint64 total = count.next() ? count.value(0).toLongLong() : 0;
  count.finish();
  out.pages = static_cast<int>((total + pageSize - 1) / pageSize);
  out.page = std::max(1, std::min(page, std::max(out.pages, 1)));
  QVariantList pageValues = values;
  pageValues << pageSize << static_cast<qint64>(out.page - 1) * pageSize;
  out.rows = select(QStringLiteral("SELECT KeyMessaggio, id, data, msg FROM T_messaggi") + where +
                        QStringLiteral(" ORDER BY id DESC, KeyMessaggio DESC LIMIT ? OFFSET ?;"),
                    pageValues);
  return out;
}

QVariant column(const QSqlRecord& row, const QString& name) {
  const int i = row.indexOf(name);
  if (i < 0) throw DbError(1, QStringLiteral("no such column: %1").arg(name));
  return row.value(i);
}

QString text(const QSqlRecord& row, const QString& name) {
  const QVariant v = column(row, name);
  return v.isNull() ? QString() : v.toString();
}

bool flag(const QSqlRecord& row, const QString& name) {
  const QVariant v = column(row, name);
  if (v.isNull()) return false;
  bool ok = false;
  const double d = v.toDouble(&ok);
  if (ok) return d != 0;
  const QString s = v.toString().trimmed().toLower();
  return s == QLatin1String("true") || s == QLatin1String("vero");
}

}  // namespace storage
