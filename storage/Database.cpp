#include "storage/Database.h"

#include <QAtomicInt>
#include <QDir>
#include <QRegularExpression>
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
  // A commit is on the disk when it returns (a message is acknowledged to the
  // registry only after its row is committed), at the cost of one write-ahead
  // log sync per commit rather than a rollback journal's several.
  QSqlQuery(db_).exec(QStringLiteral("PRAGMA journal_mode = WAL;"));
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

namespace {

bool exists(QSqlDatabase& db, const char* name) {
  QSqlQuery q =
      prepared(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = ?;"), {QString::fromLatin1(name)});
  return q.next() && q.value(0).toInt() > 0;
}

// The trigrams of the literal runs of a LIKE pattern, folded as the index folds them.
QStringList trigrams(const QString& term) {
  QStringList out;
  static const QRegularExpression wildcards(QStringLiteral("[%_]"));
  for (const QString& run : term.toLower().split(wildcards, Qt::SkipEmptyParts))
    for (qsizetype i = 0; i + 3 <= run.size(); ++i) out << run.mid(i, 3);
  out.removeDuplicates();
  return out;
}

}  // namespace

void Connection::ensureSearchIndex() {
  const bool index = exists(db_, "T_messaggi_fts");
  const bool vocabulary = exists(db_, "T_messaggi_vocab");
  if (index && vocabulary) return;
  if (!db_.transaction()) fail(db_.lastError());
  try {
    if (!index)
      for (const char* sql : kSearchIndex) prepared(db_, QString::fromLatin1(sql), {});
    if (!vocabulary) prepared(db_, QString::fromLatin1(kSearchVocabulary), {});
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
  ArchivePage out;
  QString where;
  QVariantList values;
  qint64 total = -1;  // not yet known
  if (!term.isEmpty()) {
    const QString pattern = QStringLiteral("%") + term + QStringLiteral("%");
    where = QStringLiteral(" WHERE xml LIKE ?");
    values << pattern;
    // The index narrows the rows to those holding the term's two rarest
    // trigrams; LIKE on them keeps exactly LIKE's answer. A trigram the index
    // has never seen (or folds otherwise) leaves the plain LIKE.
    const QStringList grams = trigrams(term);
    if (grams.size() > 0 && exists(db_, "T_messaggi_vocab")) {
      QString in;
      QVariantList gramValues;
      for (const QString& g : grams) {
        in += in.isEmpty() ? QStringLiteral("?") : QStringLiteral(", ?");
        gramValues << g;
      }
      const auto counts = select(QStringLiteral("SELECT term, doc FROM T_messaggi_vocab WHERE term IN (") + in +
                                     QStringLiteral(") ORDER BY doc ASC;"),
                                 gramValues);
      if (counts.size() == static_cast<std::size_t>(grams.size())) {
        QString match;
        for (std::size_t i = 0; i < counts.size() && i < 2; ++i) {
          QString g = counts[i].value(0).toString();
          g.replace(QLatin1Char('"'), QLatin1String("\"\""));
          match += (match.isEmpty() ? QString() : QStringLiteral(" AND ")) + QLatin1Char('"') + g + QLatin1Char('"');
        }
        where = QStringLiteral(
            " WHERE KeyMessaggio IN (SELECT rowid FROM T_messaggi_fts WHERE T_messaggi_fts MATCH ?)"
            " AND xml LIKE ?");
        values = {match, pattern};
      }
    }
    // One pass gives the page and the count of its query.
    QVariantList pageValues = values;
    pageValues << pageSize << static_cast<qint64>(std::max(page, 1) - 1) * pageSize;
    out.rows = select(QStringLiteral("SELECT KeyMessaggio, id, data, msg, COUNT(*) OVER () AS total FROM T_messaggi") +
                          where + QStringLiteral(" ORDER BY id DESC, KeyMessaggio DESC LIMIT ? OFFSET ?;"),
                      pageValues);
    if (!out.rows.empty())
      total = out.rows.front().value(QStringLiteral("total")).toLongLong();
    else if (page <= 1)
      total = 0;  // the first page empty: nothing matches at all
  }
  if (total < 0) {
    QSqlQuery count =
        prepared(db_, QStringLiteral("SELECT COUNT(*) FROM T_messaggi") + where + QLatin1Char(';'), values);
    total = count.next() ? count.value(0).toLongLong() : 0;
  }
  out.pages = static_cast<int>((total + pageSize - 1) / pageSize);
  out.page = std::max(1, std::min(page, std::max(out.pages, 1)));
  // A search has its page already, unless the page asked for lies past the last.
  if (term.isEmpty() || out.page != std::max(page, 1)) {
    QVariantList pageValues = values;
    pageValues << pageSize << static_cast<qint64>(out.page - 1) * pageSize;
    out.rows = select(QStringLiteral("SELECT KeyMessaggio, id, data, msg FROM T_messaggi") + where +
                          QStringLiteral(" ORDER BY id DESC, KeyMessaggio DESC LIMIT ? OFFSET ?;"),
                      pageValues);
  }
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
