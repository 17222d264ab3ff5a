/*
 * Gives each test a temporary program folder with database and certs subfolders. By default it
 * also creates database/database.db by feeding the project's schema.sql to the sqlite3
 * command-line tool. Each helper opens its own short-lived Qt SQLite connection under a unique
 * name, runs one statement with positional bindings, and removes the connection again, so nothing
 * stays open between calls.
 */
#include "tests/support/TempAppFolder.h"

#include "tests/support/TestTls.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <stdexcept>

namespace {

template <class F>
auto withDb(const QString& file, F&& f) {
  // A fresh UUID name means this connection never collides with others registered in the same
  // process.
  const QString name = QUuid::createUuid().toString();
  // Declared before db, so db is destroyed first and removeDatabase runs after it; this also
  // happens when open or f throws.
  struct Remover {
    QString name;
    ~Remover() { QSqlDatabase::removeDatabase(name); }
  } remover{name};
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  db.setDatabaseName(file);
  if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
  auto result = f(db);
  db.close();
  return result;
}

QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  QSqlQuery q(db);
  // Prepare and execution errors are thrown as runtime_error carrying the driver's message.
  if (!q.prepare(sql)) throw std::runtime_error(q.lastError().text().toStdString());
  for (const QVariant& v : values) q.addBindValue(v);
  if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
  return q;
}

}  // namespace

TempAppFolder::TempAppFolder(bool withDatabase) {
  QDir(dir_.path()).mkpath(QStringLiteral("database"));
  QDir(dir_.path()).mkpath(QStringLiteral("certs"));
  if (withDatabase) {
    QProcess p;
    p.setStandardInputFile(QString::fromStdString(sourceDir() + "/storage/schema.sql"));
    p.start(QStringLiteral("sqlite3"), {dbFile()});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
      throw std::runtime_error("sqlite3 could not create the test database");
  }
}

void TempAppFolder::exec(const QString& sql, const QVariantList& values) const {
  withDb(dbFile(), [&](QSqlDatabase& db) {
    run(db, sql, values);
    // The lambda returns a value because withDb stores the result of f.
    return 0;
  });
}

void TempAppFolder::withoutSearchIndex() const {
  for (const char* sql : {"DROP TRIGGER T_messaggi_fts_ai", "DROP TRIGGER T_messaggi_fts_ad",
                          "DROP TRIGGER T_messaggi_fts_au", "DROP INDEX T_messaggi_fold", "DROP TABLE T_messaggi_fts"})
    exec(QString::fromLatin1(sql));
}

QVariant TempAppFolder::value(const QString& sql, const QVariantList& values) const {
  return withDb(dbFile(), [&](QSqlDatabase& db) {
    QSqlQuery q = run(db, sql, values);
    // The first column of the first row, or an invalid QVariant when the query returns no rows.
    return q.next() ? q.value(0) : QVariant();
  });
}

void TempAppFolder::setSettings(const std::vector<std::pair<QString, QVariant>>& columns) const {
  // The column name is spliced into the SQL text and only the value is bound; with no WHERE
  // clause, every row of T_setting is updated.
  for (const auto& [name, v] : columns) exec(QStringLiteral("UPDATE T_setting SET %1 = ?").arg(name), {v});
}
