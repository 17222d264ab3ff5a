/*
 * Implements the statement helpers, each running on the given connection and turning every Qt SQL
 * failure into a DbError with the driver's native code and the most specific text available;
 * setPages turns a row total into a page count and a clamped page.
 */
#include "storage/Sql.h"

#include <algorithm>
#include <climits>

namespace storage::sql {
namespace {

int errorNumber(const QSqlError& e) {
  bool ok = false;
  const int n = e.nativeErrorCode().toInt(&ok);
  // An empty or non-integer native code gives 1.
  return ok ? n : 1;
}

QString errorText(const QSqlError& e) {
  QString t = e.databaseText();
  if (t.isEmpty()) t = e.driverText();
  // The server's message first, then the driver's, then Qt's combined text.
  if (t.isEmpty()) t = e.text();
  return t;
}

}  // namespace

void fail(const QSqlError& e) { throw DbError(errorNumber(e), errorText(e)); }

QSqlQuery prepared(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  QSqlQuery q(db);
  // Forward-only lets the driver hand rows over without keeping them for scrolling back.
  q.setForwardOnly(true);
  if (!q.prepare(sql)) fail(q.lastError());
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) fail(q.lastError());
  return q;
}

void run(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql)) fail(q.lastError());
}

std::vector<QSqlRecord> rowsOf(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  QSqlQuery q = prepared(db, sql, values);
  std::vector<QSqlRecord> rows;
  while (q.next()) rows.push_back(q.record());
  // An error met while stepping ends the loop like the last row; it is checked so a partial result
  // is not returned.
  if (q.lastError().isValid()) fail(q.lastError());
  return rows;
}

qint64 scalar(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  QSqlQuery q = prepared(db, sql, values);
  return q.next() ? q.value(0).toLongLong() : 0;
}

void setPages(ArchivePage& out, qint64 total, int page, int pageSize) {
  // Rounds up: 101 rows at 50 a page give 3 pages, 0 rows give 0. The page is then clamped to
  // 1..pages, or to 1 when there are none.
  out.pages = static_cast<int>(std::min<qint64>((total + pageSize - 1) / pageSize, INT_MAX));
  out.page = std::max(1, std::min(page, std::max(out.pages, 1)));
}

}  // namespace storage::sql
