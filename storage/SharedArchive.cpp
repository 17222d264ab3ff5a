/*
 * Keeps a registrar's messages and journal in a PostgreSQL database shared by several
 * workstations, each SharedArchive holding one named Qt connection of its own. The constructor
 * opens that connection, sets up the session and creates the schema under a transaction-scoped
 * advisory lock. Every later method runs bound statements through the sql helpers and filters by
 * the registrar given at construction. Stores and imports upsert on (registrar, id) and send
 * pg_notify on the archive channel inside the same transaction, so connections subscribed through
 * notifications() hear only of committed rows. A session advisory lock derived from the registrar
 * lets one workstation at a time own the poll.
 */
#include "storage/SharedArchive.h"

#include "storage/Sql.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace storage {
namespace {

using sql::fail;
using sql::inTransaction;
using sql::prepared;
using sql::rowsOf;
using sql::scalar;

// Numbers each instance's connection name, so several archives in one process register distinct Qt
// connections; the atomic fetch-and-add gives each caller a different value even across threads.
QAtomicInt g_counter;

// The schema, made once on an empty database; every statement may run again.
// The search runs over the XML with only its ASCII letters lowered (the "C"
// collation), as the local LIKE folds them; the trigram index stands on the
// same expression.
const char* const kSchema[] = {
    "CREATE EXTENSION IF NOT EXISTS pg_trgm",
    "CREATE TABLE IF NOT EXISTS t_messaggi ("
    " keymessaggio BIGSERIAL PRIMARY KEY,"
    " registrar TEXT NOT NULL,"
    " id TEXT NOT NULL,"
    " idnum BIGINT,"
    " data TEXT, msg TEXT, xml TEXT, rif TEXT,"
    " UNIQUE (registrar, id))",
    "CREATE INDEX IF NOT EXISTS t_messaggi_ordine ON t_messaggi "
    "(registrar, (idnum IS NULL) DESC, idnum DESC, (id COLLATE \"C\") DESC, keymessaggio DESC)",
    "CREATE INDEX IF NOT EXISTS t_messaggi_testo ON t_messaggi USING gin (lower(xml COLLATE \"C\") gin_trgm_ops)",
    "CREATE TABLE IF NOT EXISTS t_giornale ("
    " keygiornale BIGSERIAL PRIMARY KEY,"
    " momento TIMESTAMPTZ NOT NULL,"
    " operatore TEXT, registrar TEXT NOT NULL, comando TEXT, oggetto TEXT, cltrid TEXT, svtrid TEXT,"
    " codice INTEGER, richiesta TEXT, risposta TEXT)",
    "CREATE INDEX IF NOT EXISTS t_giornale_momento ON t_giornale (registrar, momento)",
};

// The list's order: as SQLite orders the local archive's id column, text ids
// above integer ones, then the newest row first.
const char* const kOrder = " ORDER BY (idnum IS NULL) DESC, idnum DESC, (id COLLATE \"C\") DESC, keymessaggio DESC";

// The newest messages a first page is looked for among.
constexpr int kNewest = 5000;

// The term's filter, appended after a WHERE clause and bound to one pattern already wrapped in
// '%'. ESCAPE '' gives LIKE no escape character, so '%' and '_' in the term stay wildcards. Both
// sides are lowered under the "C" collation so the expression is the one the trigram index was
// built on.
const char* const kSearch = " AND lower(xml COLLATE \"C\") LIKE lower(CAST(? AS text) COLLATE \"C\") ESCAPE ''";

// The integer of a registry id, when it is one that fits.
std::optional<qint64> idNumber(const QString& id) {
  // Spaces around the id are ignored, and toLongLong takes a sign and leading zeros: "007" and "
  // 7" give 7, while "7a", "" or a number past the 64-bit range give nothing.
  bool ok = false;
  const qint64 n = id.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

QVariant idNumberValue(const QString& id) {
  const std::optional<qint64> n = idNumber(id);
  // For a text id this is a NULL that keeps the LongLong type, not an invalid QVariant, so idnum
  // is bound as a typed NULL; the list order puts such rows above numeric ones.
  return n ? QVariant(*n) : QVariant(QMetaType(QMetaType::LongLong));
}

}  // namespace

// Numeric ids are rewritten in canonical form, so "007" and "7" reach the same (registrar, id) row
// in the upsert; any other id is kept exactly as given, spaces included.
QString registryIdKey(const QString& id) {
  const std::optional<qint64> n = idNumber(id);
  return n ? QString::number(*n) : id;
}

SharedArchive::SharedArchive(const SharedSettings& s)
    : name_(QStringLiteral("nomenta-pg-%1").arg(g_counter.fetchAndAddRelaxed(1))), registrar_(s.registrar) {
  db_ = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
  // addDatabase returns an invalid connection when the QPSQL plugin cannot be loaded.
  if (!db_.isValid()) throw DbError(1, QStringLiteral("Il driver PostgreSQL (QPSQL) non è installato."));
  db_.setHostName(s.host);
  db_.setPort(s.port);
  db_.setDatabaseName(s.database);
  db_.setUserName(s.user);
  db_.setPassword(s.password);
  // A server that does not answer, or answers nothing, ends the wait.
  db_.setConnectOptions(QStringLiteral("connect_timeout=10;sslmode=%1;keepalives=1;keepalives_idle=30").arg(s.sslMode));
  // fail throws DbError carrying the driver's native code when it is an integer, or 1 otherwise.
  if (!db_.open()) fail(db_.lastError());
  // Each search is planned with its own term, so that the trigram index
  // serves the terms it can narrow.
  sql::run(db_, QStringLiteral("SET client_min_messages = warning"));  // not a notice for every table already there
  sql::run(db_, QStringLiteral("SET plan_cache_mode = force_custom_plan"));
  // Caps every statement of this session at two minutes; interrupt() does nothing and relies on
  // this limit.
  sql::run(db_, QStringLiteral("SET statement_timeout = '120s'"));
  // Two workstations starting on an empty database make the schema once.
  inTransaction(db_, [&] {
    // A second constructor running at the same time waits here until the first one's schema is
    // committed. The lock ends with the commit or rollback, and IF NOT EXISTS then lets the
    // waiting constructor pass through each statement without changing anything.
    prepared(db_, QStringLiteral("SELECT pg_advisory_xact_lock(hashtextextended('nomenta-schema', 0))"), {});
    for (const char* statement : kSchema) sql::run(db_, QString::fromLatin1(statement));
  });
}

SharedArchive::~SharedArchive() {
  db_.close();
  // The handle is dropped before removeDatabase, which warns and leaves the connection in place
  // while any QSqlDatabase copy of it is still alive.
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(name_);
}

void SharedArchive::storeMessage(const QString& id, const QString& msg, const QString& data, const QString& xml) {
  // The upsert and the notification share one transaction, so a failure of either rolls back both.
  // On a repeated id the row keeps its keymessaggio and takes the new idnum, data, msg and xml;
  // rif is left as it was.
  inTransaction(db_, [&] {
    prepared(db_,
             QStringLiteral("INSERT INTO t_messaggi (registrar, id, idnum, data, msg, xml) VALUES (?, ?, ?, ?, ?, "
                            "?) ON CONFLICT (registrar, id) DO UPDATE SET idnum = EXCLUDED.idnum, data = "
                            "EXCLUDED.data, msg = EXCLUDED.msg, xml = EXCLUDED.xml"),
             {registrar_, registryIdKey(id), idNumberValue(id), data, msg, xml});
    // Told to the other workstations when the row is committed, not before.
    prepared(db_, QStringLiteral("SELECT pg_notify(CAST(? AS text), CAST(? AS text))"),
             {QString::fromLatin1(kArchiveChannel), registrar_});
  });
}

bool SharedArchive::tryPollLock() {
  // A lock already held is not requested again: session advisory locks stack, so taking it twice
  // would need two unlocks to free it.
  if (pollLocked_) return true;
  QSqlQuery q = prepared(
      db_, QStringLiteral("SELECT pg_try_advisory_lock(hashtextextended('nomenta-poll:' || CAST(? AS text), 0))"),
      {registrar_});
  // An empty result or false leaves the flag false. The key is derived from the registrar's name,
  // so only workstations of the same registrar compete for it.
  pollLocked_ = q.next() && q.value(0).toBool();
  return pollLocked_;
}

void SharedArchive::releasePollLock() {
  if (!pollLocked_) return;
  // The flag is cleared first, so it is false even when the unlock statement throws.
  pollLocked_ = false;
  prepared(db_, QStringLiteral("SELECT pg_advisory_unlock(hashtextextended('nomenta-poll:' || CAST(? AS text), 0))"),
           {registrar_});
}

std::optional<QSqlRecord> SharedArchive::message(qint64 keyMessaggio) {
  std::vector<QSqlRecord> rows =
      rowsOf(db_, QStringLiteral("SELECT id, data, msg, xml FROM t_messaggi WHERE keymessaggio = ? AND registrar = ?"),
             {keyMessaggio, registrar_});
  // The registrar condition keeps one registrar from reading another's row by key; a key with no
  // row gives nullopt.
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

void SharedArchive::deleteMessage(qint64 keyMessaggio) {
  // A key of another registrar, or one already deleted, removes nothing and raises no error.
  prepared(db_, QStringLiteral("DELETE FROM t_messaggi WHERE keymessaggio = ? AND registrar = ?"),
           {keyMessaggio, registrar_});
}

QSqlDriver* SharedArchive::notifications() {
  QSqlDriver* driver = db_.driver();
  const QString channel = QString::fromLatin1(kArchiveChannel);
  // Subscribes once per connection: a later call finds the channel already in the driver's list
  // and only returns the driver, whose notification signal the caller connects to. Every
  // subscriber hears the stores of all registrars; the payload says whose it was.
  if (!driver->subscribedToNotifications().contains(channel) && !driver->subscribeToNotification(channel))
    fail(driver->lastError());
  return driver;
}

void SharedArchive::journal(const JournalEntry& e) {
  // The time is sent as UTC ISO text with milliseconds and cast on the server, so the session's
  // time zone has no effect on the stored instant.
  prepared(db_,
           QStringLiteral("INSERT INTO t_giornale (momento, operatore, registrar, comando, oggetto, cltrid, svtrid, "
                          "codice, richiesta, risposta) VALUES (CAST(? AS timestamptz), ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {e.at.toUTC().toString(Qt::ISODateWithMs), e.operatorName, registrar_, e.command, e.object, e.clTRID,
            e.svTRID, e.code, e.request, e.answer});
}

ArchivePage SharedArchive::journalPage(const QString& term, int page, int pageSize) {
  ArchivePage out;
  // PostgreSQL text cannot hold a NUL, so such a term matches nothing and the default page comes
  // back without a query.
  if (term.contains(QChar(0))) return out;
  QString where = QStringLiteral(" WHERE registrar = ?");
  QVariantList values = {registrar_};
  if (!term.isEmpty()) {
    const QString like = QStringLiteral("%") + term + QStringLiteral("%");
    where += QStringLiteral(
        " AND (lower(oggetto COLLATE \"C\") LIKE lower(CAST(? AS text) COLLATE \"C\") ESCAPE '' OR "
        "lower(cltrid COLLATE \"C\") LIKE lower(CAST(? AS text) COLLATE \"C\") ESCAPE '' OR "
        "lower(svtrid COLLATE \"C\") LIKE lower(CAST(? AS text) COLLATE \"C\") ESCAPE '' OR "
        "CAST(codice AS text) = CAST(? AS text))");
    // Values follow the placeholders in order: three patterns, then the trimmed term compared with
    // the code as text, so " 2303" matches code 2303.
    values << like << like << like << term.trimmed();
  }
  sql::setPages(out, scalar(db_, QStringLiteral("SELECT count(*) FROM t_giornale") + where, values), page, pageSize);
  // No matching row gives pages 0, and the row query is skipped.
  if (out.pages == 0) return out;
  // LIMIT then OFFSET come after the filter values; the offset is computed in 64 bits, so page 3
  // at 50 a page gives OFFSET 100.
  values << pageSize << static_cast<qint64>(out.page - 1) * pageSize;
  // momento comes back as UTC text in the same millisecond ISO form that journal() sends, newest
  // entry first by key.
  out.rows = rowsOf(db_,
                    QStringLiteral("SELECT keygiornale AS \"KeyGiornale\", to_char(momento AT TIME ZONE 'UTC', "
                                   "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS momento, operatore, registrar, comando, "
                                   "oggetto, codice, cltrid, svtrid FROM t_giornale") +
                        where + QStringLiteral(" ORDER BY keygiornale DESC LIMIT ? OFFSET ?"),
                    values);
  return out;
}

std::optional<QSqlRecord> SharedArchive::journalEntry(qint64 key) {
  std::vector<QSqlRecord> rows =
      rowsOf(db_,
             QStringLiteral("SELECT keygiornale AS \"KeyGiornale\", to_char(momento AT TIME ZONE 'UTC', "
                            "'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS momento, operatore, registrar, comando, oggetto, "
                            "codice, cltrid, svtrid, richiesta, risposta FROM t_giornale WHERE keygiornale = ? AND "
                            "registrar = ?"),
             {key, registrar_});
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

qint64 SharedArchive::purgeJournal(const QDateTime& before) {
  QSqlQuery q =
      prepared(db_, QStringLiteral("DELETE FROM t_giornale WHERE registrar = ? AND momento < CAST(? AS timestamptz)"),
               {registrar_, before.toUTC().toString(Qt::ISODateWithMs)});
  // Only this registrar's entries strictly older than before are removed; the result is how many
  // there were.
  return q.numRowsAffected();
}

qint64 SharedArchive::count() {
  return scalar(db_, QStringLiteral("SELECT count(*) FROM t_messaggi WHERE registrar = ?"), {registrar_});
}

namespace {

// The condition of a page of the registrar's messages, and its values.
QString pageCondition(const QString& registrar, const QString& term, QVariantList* values) {
  *values = {registrar};
  // Fills values with the registrar and, for a non-empty term, its '%'-wrapped pattern, matching
  // the placeholders of the returned clause.
  QString where = QStringLiteral(" WHERE registrar = ?");
  if (!term.isEmpty()) {
    where += QString::fromLatin1(kSearch);
    *values << QStringLiteral("%") + term + QStringLiteral("%");
  }
  return where;
}

// Only the list's columns: xml is left on the server and used only by the search.
const char* const kPageColumns = "SELECT keymessaggio AS \"KeyMessaggio\", id, data, msg FROM t_messaggi";

}  // namespace

std::optional<ArchivePage> SharedArchive::firstPageAhead(const QString& term, int pageSize) {
  if (term.contains(QChar(0))) return std::nullopt;
  ArchivePage out;
  // -1 marks the total as still unknown, so the caller can show this page before archivePage has
  // counted.
  out.pages = -1;
  if (term.isEmpty()) {
    // Without a term the ordering index serves the LIMIT directly, reading no more than a page of
    // rows.
    out.rows = rowsOf(db_,
                      QString::fromLatin1(kPageColumns) + QStringLiteral(" WHERE registrar = ?") +
                          QString::fromLatin1(kOrder) + QStringLiteral(" LIMIT ?"),
                      {registrar_, pageSize});
  } else {
    // The newest messages, walked down the list's index in its order, and
    // the term's hits among them until a page is full: a frequent term's
    // first page costs the rows before its 52nd hit, whatever the archive's
    // size; a rare one's, the newest few thousand. Fewer hits than a page:
    // only the whole search can tell.
    out.rows =
        rowsOf(db_,
               QStringLiteral("SELECT keymessaggio AS \"KeyMessaggio\", id, data, msg FROM (SELECT keymessaggio, "
                              "id, data, msg, xml FROM t_messaggi WHERE registrar = ?") +
                   QString::fromLatin1(kOrder) + QStringLiteral(" LIMIT %1) AS newest WHERE TRUE").arg(kNewest) +
                   QString::fromLatin1(kSearch) + QStringLiteral(" LIMIT ?"),
               {registrar_, QStringLiteral("%") + term + QStringLiteral("%"), pageSize});
  }
  // Fewer rows than a page leave the answer to archivePage: with pageSize 50, 49 hits among the
  // newest 5000 give nullopt even when older hits exist.
  if (static_cast<int>(out.rows.size()) < pageSize) return std::nullopt;
  return out;
}

ArchivePage SharedArchive::archivePage(const QString& term, int page, int pageSize) {
  ArchivePage out;
  // PostgreSQL text holds no NUL: no message holds a term that does.
  if (term.contains(QChar(0))) return out;
  QVariantList values;
  const QString where = pageCondition(registrar_, term, &values);
  // setPages clamps the page: 120 matches at 50 a page give 3 pages, and a request for page 7 is
  // served as page 3 with OFFSET 100.
  sql::setPages(out, scalar(db_, QStringLiteral("SELECT count(*) FROM t_messaggi") + where, values), page, pageSize);
  if (out.pages == 0) return out;
  values << pageSize << static_cast<qint64>(out.page - 1) * pageSize;
  out.rows = rowsOf(
      db_,
      QString::fromLatin1(kPageColumns) + where + QString::fromLatin1(kOrder) + QStringLiteral(" LIMIT ? OFFSET ?"),
      values);
  return out;
}

// Copies every row of a local SQLite archive into this registrar's rows through a read-only second
// connection, inside one PostgreSQL transaction, so either all rows arrive or none do. The insert
// is prepared once and rebound for each row; a repeated id is overwritten, rif included.
bool SharedArchive::importMessages(const QString& otherFile, const ImportProgress& progress) {
  const QString name = name_ + QStringLiteral("-import");
  bool finished = false;
  {
    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    other.setDatabaseName(otherFile);
    other.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    try {
      // A missing path or a directory is refused before the driver tries to open it.
      if (!QFileInfo(otherFile).isFile() || !other.open())
        throw DbError(1, QStringLiteral("Impossibile aprire il file ") + otherFile);
      // The total is counted outside the transaction and is only used for progress.
      const qint64 total = scalar(other, QStringLiteral("SELECT count(*) FROM T_Messaggi"));
      qint64 done = 0;
      inTransaction(db_, [&] {
        QSqlQuery rows = prepared(other, QStringLiteral("SELECT data, id, msg, rif, xml FROM T_Messaggi"), {});
        QSqlQuery insert(db_);
        if (!insert.prepare(QStringLiteral(
                "INSERT INTO t_messaggi (registrar, id, idnum, data, msg, rif, xml) VALUES (?, ?, ?, ?, ?, ?, "
                "?) ON CONFLICT (registrar, id) DO UPDATE SET idnum = EXCLUDED.idnum, data = EXCLUDED.data, msg = "
                "EXCLUDED.msg, rif = EXCLUDED.rif, xml = EXCLUDED.xml")))
          fail(insert.lastError());
        while (rows.next()) {
          const QString id = rows.value(1).toString();
          // Bound by position in the insert's column order; the SQLite row is read by its select
          // positions: 0 data, 1 id, 2 msg, 3 rif, 4 xml.
          const QVariantList v = {registrar_,    registryIdKey(id), idNumberValue(id), rows.value(0),
                                  rows.value(2), rows.value(3),     rows.value(4)};
          for (int i = 0; i < v.size(); ++i) insert.bindValue(i, v[i]);
          if (!insert.exec()) fail(insert.lastError());
          // progress gets the rows done so far and the total after every row; returning false
          // throws DbError 0, which rolls back everything inserted.
          if (progress && !progress(++done, total)) throw DbError(0, QStringLiteral("annullata"));
        }
        // A read that stopped on an error rather than at the end fails the whole import.
        if (rows.lastError().isValid()) fail(rows.lastError());
        // One notification for the whole import, sent only if every row was stored.
        prepared(db_, QStringLiteral("SELECT pg_notify(CAST(? AS text), CAST(? AS text))"),
                 {QString::fromLatin1(kArchiveChannel), registrar_});
      });
      finished = true;
    } catch (const DbError& e) {
      other.close();
      // Any other number is a real failure: the SQLite connection is removed before the error goes
      // on. A cancel falls through with finished still false.
      if (e.number() != 0) {
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw;
      }
    }
    other.close();
  }
  QSqlDatabase::removeDatabase(name);
  return finished;
}

}  // namespace storage
