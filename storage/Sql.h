#pragma once
#include "storage/Database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <vector>

// What every database of the program shares: statements run with bound
// values, their failures thrown as DbError, transactions all or nothing.
namespace storage::sql {

[[noreturn]] void fail(const QSqlError& e);
// A statement prepared, its values bound in order, and run.
QSqlQuery prepared(QSqlDatabase& db, const QString& sql, const QVariantList& values);
// A statement without values, run as it is (PostgreSQL prepares no SET and no DDL).
void run(QSqlDatabase& db, const QString& sql);
std::vector<QSqlRecord> rowsOf(QSqlDatabase& db, const QString& sql, const QVariantList& values);
// The first column of the first row; 0 when there is none.
qint64 scalar(QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
// The number of pages of a query giving `total` rows and the page actually
// served: a page past the last one gives the last one.
void setPages(ArchivePage& out, qint64 total, int page, int pageSize);

// Runs work in one transaction: committed when it returns, rolled back when
// it throws DbError (which goes on to the caller).
template <typename Work>
void inTransaction(QSqlDatabase& db, Work work) {
  if (!db.transaction()) fail(db.lastError());
  try {
    work();
    if (!db.commit()) fail(db.lastError());
  } catch (const DbError&) {
    db.rollback();
    throw;
  }
}

}  // namespace storage::sql
