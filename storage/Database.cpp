#include "storage/Database.h"

#include "storage/Sql.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <optional>

namespace storage {
namespace {

using sql::fail;
using sql::inTransaction;
using sql::prepared;
using sql::rowsOf;
using sql::scalar;
using sql::setPages;

QAtomicInt g_counter;

}  // namespace

QString databasePath(const QString& appPath) {
  return appPath + QStringLiteral("database") + QDir::separator() + QStringLiteral("database.db");
}

Connection::Connection(const QString& appPath)
    : name_(QStringLiteral("nomenta-%1").arg(g_counter.fetchAndAddRelaxed(1))), path_(databasePath(appPath)) {
  db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
  // mode=rw: open read-write, never create.
  const QString uri = QUrl::fromLocalFile(path_).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=rw");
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
  // Temporary tables, sorts and statement journals go to a temporary file,
  // through the page cache: a search over every message or a bulk import
  // holds the cache's few megabytes, not its whole working set.
  QSqlQuery(db_).exec(QStringLiteral("PRAGMA temp_store = FILE;"));
  engine_ = handle();
}

Connection::~Connection() {
  repeated_.clear();  // the statements go before their database
  db_.close();
  db_ = QSqlDatabase();
  QSqlDatabase::removeDatabase(name_);
}

void Connection::exec(const QString& sql, const QVariantList& values) {
  kept_.reset();
  prepared(db_, sql, values);
}

void Connection::forgetSearch() { kept_.reset(); }

sqlite3* Connection::handle() {
  const QVariant h = db_.driver()->handle();
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
  return *static_cast<sqlite3* const*>(h.data());
}

std::vector<QSqlRecord> Connection::select(const QString& sql, const QVariantList& values) {
  return rowsOf(db_, sql, values);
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

void Connection::addMissingSettings() {
  // The columns added after the first version, with what an older row means.
  static const std::pair<const char*, const char*> kAdded[] = {
      {"dnssec", "INTEGER DEFAULT 0"},          {"archivio_condiviso", "INTEGER DEFAULT 0"},
      {"pg_host", "TEXT DEFAULT ''"},           {"pg_porta", "TEXT DEFAULT '5432'"},
      {"pg_database", "TEXT DEFAULT ''"},       {"pg_utente", "TEXT DEFAULT ''"},
      {"pg_password", "TEXT DEFAULT ''"},       {"pg_ssl", "TEXT DEFAULT 'verify-full'"},
      {"giornale_giorni", "INTEGER DEFAULT 90"}};
  QSqlQuery q = prepared(db_, QStringLiteral("SELECT name FROM pragma_table_info('T_setting');"), {});
  QStringList present;
  while (q.next()) present << q.value(0).toString().toLower();
  q.finish();
  for (const auto& [name, type] : kAdded)
    if (!present.contains(QLatin1String(name)))
      prepared(db_,
               QStringLiteral("ALTER TABLE T_setting ADD COLUMN %1 %2;").arg(QLatin1String(name), QLatin1String(type)),
               {});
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
  kept_.reset();
  inTransaction(db_, [&] {
    const QSqlQuery& q =
        repeated(QStringLiteral("UPDATE T_messaggi SET id = ?, msg = ?, data = ?, xml = ? WHERE KeyMessaggio = "
                                "(SELECT MIN(KeyMessaggio) FROM T_messaggi WHERE id = ?);"),
                 {id, msg, data, xml, id});
    if (q.numRowsAffected() == 0)
      repeated(QStringLiteral("INSERT INTO T_messaggi (id, msg, data, xml) VALUES (?, ?, ?, ?);"),
               {id, msg, data, xml});
  });
}

namespace {

bool exists(QSqlDatabase& db, const char* name) {
  QSqlQuery q =
      prepared(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = ?;"), {QString::fromLatin1(name)});
  return q.next() && q.value(0).toInt() > 0;
}

// How the search index serves a term. The index folds case over the whole of
// Unicode, LIKE over ASCII only, so what the index finds is a superset of what
// LIKE finds; `recheck` says which of the found messages LIKE must confirm.
struct IndexSearch {
  enum class Recheck { None, Folding, All };
  QString match;  // one quoted phrase per literal run of three or more characters
  Recheck recheck = Recheck::All;
};

// Nothing when the term has no literal run of three characters: then only
// LIKE itself can answer.
std::optional<IndexSearch> indexSearch(const QString& term) {
  static const QRegularExpression wildcards(QStringLiteral("[%_]"));
  const QStringList runs = term.split(wildcards, Qt::SkipEmptyParts);
  IndexSearch s;
  bool shortRun = false;
  for (const QString& run : runs) {
    // Trigrams are of characters, not of UTF-16 units.
    if (run.toUcs4().size() < 3) {
      shortRun = true;
      continue;
    }
    QString phrase = run;
    phrase.replace(QLatin1Char('"'), QLatin1String("\"\""));
    if (!s.match.isEmpty()) s.match += QStringLiteral(" AND ");
    s.match += QLatin1Char('"') + phrase + QLatin1Char('"');
  }
  if (s.match.isEmpty()) return std::nullopt;
  // One literal run with "%" at most around it is a substring search, which a
  // phrase of its trigrams answers exactly: LIKE need only confirm messages
  // holding a character the index folds into an ASCII letter of the term.
  // Other patterns ("_", runs in an order, short runs, letters LIKE does not
  // fold) are confirmed by LIKE message by message.
  if (runs.size() == 1 && !shortRun && !term.contains(QLatin1Char('_'))) {
    const QString& run = runs.front();
    bool ascii = true;
    for (const QChar c : run) ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
      const QString folded = run.toLower();
      s.recheck = folded.contains(QLatin1Char('k')) || folded.contains(QLatin1Char('s')) ? IndexSearch::Recheck::Folding
                                                                                         : IndexSearch::Recheck::None;
    }
  }
  return s;
}

// The messages the index finds for a term, in temp.archive_hits. The index
// folds more than LIKE does; LIKE thins what it found where it must.
void indexHits(QSqlDatabase& db, const IndexSearch& search, const QString& term) {
  const QString pattern = QStringLiteral("%") + term + QStringLiteral("%");
  IndexSearch::Recheck recheck = search.recheck;
  if (recheck == IndexSearch::Recheck::Folding && !exists(db, "T_messaggi_fold")) recheck = IndexSearch::Recheck::All;
  prepared(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS archive_hits (k INTEGER PRIMARY KEY);"), {});
  prepared(db, QStringLiteral("DELETE FROM temp.archive_hits;"), {});
  prepared(
      db,
      QStringLiteral("INSERT INTO temp.archive_hits SELECT rowid FROM T_messaggi_fts WHERE T_messaggi_fts MATCH ?;"),
      {search.match});
  if (recheck == IndexSearch::Recheck::Folding)
    prepared(db,
             QStringLiteral("DELETE FROM temp.archive_hits WHERE k IN (SELECT KeyMessaggio FROM T_messaggi INDEXED BY "
                            "T_messaggi_fold WHERE (") +
                 QString::fromLatin1(kFoldingCondition) + QStringLiteral(") AND NOT xml LIKE ?);"),
             {pattern});
  else if (recheck == IndexSearch::Recheck::All)
    prepared(db,
             QStringLiteral("DELETE FROM temp.archive_hits WHERE NOT EXISTS "
                            "(SELECT 1 FROM T_messaggi WHERE KeyMessaggio = k AND xml LIKE ?);"),
             {pattern});
}

// LIKE's condition for a search term ("1" for none) and its bound value.
// LIKE and the index's phrases both end a text at a NUL: a term holding one is
// looked for as it is written, the NUL a character like any other and the
// case ignored as LIKE ignores it, by a comparison that sees the whole text.
QString likeCondition(const QString& term, QVariantList* values) {
  if (term.isEmpty()) return QStringLiteral("1");
  if (term.contains(QChar(0))) {
    *values << term;
    return QStringLiteral("instr(lower(xml), lower(?)) > 0");
  }
  *values << QStringLiteral("%") + term + QStringLiteral("%");
  return QStringLiteral("xml LIKE ?");
}

// Messages in the list's order: the registry-id index walked, when there is one.
QString byRegistryId(QSqlDatabase& db) {
  return exists(db, "T_messaggi_id") ? QStringLiteral("T_messaggi INDEXED BY T_messaggi_id")
                                     : QStringLiteral("T_messaggi");
}

// Whether the search index is there and built whole (an older database's is
// built step by step, its mark dropped at the end).
bool indexReady(QSqlDatabase& db) { return exists(db, "T_messaggi_fts") && !exists(db, "T_messaggi_fts_build"); }

// The newest messages a search reads first: to show a first page before the
// count, and to tell how often a term matches.
constexpr int kNewest = 5000;

// Numbers the messages a term selects in the list's order, from 1, in
// temp.archive_order; gives how many there are. The list is kept on file (the
// connection's temporary storage), so a page anywhere in it is a range of
// numbers and no page keeps the ones before it in memory.
qint64 orderHits(QSqlDatabase& db, const QString& term) {
  prepared(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS archive_order (pos INTEGER PRIMARY KEY, k INTEGER);"),
           {});
  prepared(db, QStringLiteral("DELETE FROM temp.archive_order;"), {});
  const std::optional<IndexSearch> search = term.contains(QChar(0)) ? std::nullopt : indexSearch(term);
  if (search && indexReady(db)) {
    indexHits(db, *search, term);
    prepared(db,
             QStringLiteral("INSERT INTO temp.archive_order (k) SELECT h.k FROM temp.archive_hits AS h "
                            "CROSS JOIN T_messaggi AS m ON m.KeyMessaggio = h.k "
                            "ORDER BY m.id DESC, m.KeyMessaggio DESC;"),
             {});
    prepared(db, QStringLiteral("DELETE FROM temp.archive_hits;"), {});
  } else {
    // Only LIKE can tell, message by message. Walking the registry-id index
    // gives the order at once but looks each message up; reading the table
    // in its own order is about twice as fast, and then the hits are sorted.
    // The newest messages tell which costs less: the walk when most of them
    // match, else the read and the sort.
    QVariantList values;
    const QString condition = likeCondition(term, &values);
    QVariantList sampleValues = values;
    sampleValues << kNewest;
    QSqlQuery sample = prepared(db,
                                QStringLiteral("SELECT COUNT(*), IFNULL(SUM(") + condition +
                                    QStringLiteral("), 0) FROM (SELECT xml FROM ") + byRegistryId(db) +
                                    QStringLiteral(" ORDER BY id DESC, KeyMessaggio DESC LIMIT ?);"),
                                sampleValues);
    const bool walk = sample.next() && sample.value(1).toLongLong() * 2 >= sample.value(0).toLongLong();
    sample.finish();
    if (walk) {
      prepared(db,
               QStringLiteral("INSERT INTO temp.archive_order (k) SELECT KeyMessaggio FROM ") + byRegistryId(db) +
                   QStringLiteral(" WHERE ") + condition + QStringLiteral(" ORDER BY id DESC, KeyMessaggio DESC;"),
               values);
    } else {
      prepared(db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS archive_found (k INTEGER PRIMARY KEY, id INTEGER);"),
               {});
      prepared(db, QStringLiteral("DELETE FROM temp.archive_found;"), {});
      prepared(db,
               QStringLiteral("INSERT INTO temp.archive_found SELECT KeyMessaggio, id FROM T_messaggi WHERE ") +
                   condition + QLatin1Char(';'),
               values);
      prepared(db,
               QStringLiteral("INSERT INTO temp.archive_order (k) SELECT k FROM temp.archive_found "
                              "ORDER BY id DESC, k DESC;"),
               {});
      prepared(db, QStringLiteral("DELETE FROM temp.archive_found;"), {});
    }
  }
  return scalar(db, QStringLiteral("SELECT IFNULL(MAX(pos), 0) FROM temp.archive_order;"));
}

}  // namespace

bool Connection::startSearchIndex() {
  kept_.reset();
  if (!exists(db_, "T_messaggi_fts")) {
    inTransaction(db_, [&] {
      for (const char* sql : kIndexBuild) prepared(db_, QString::fromLatin1(sql), {});
    });
  }
  return !searchIndexReady() || !exists(db_, "T_messaggi_fold");
}

// The journal: one row per EPP exchange, its time in UTC as ISO 8601 text
// (which sorts as time does).
const char* const kJournalTable =
    "CREATE TABLE IF NOT EXISTS T_giornale (KeyGiornale INTEGER PRIMARY KEY AUTOINCREMENT, momento TEXT NOT NULL, "
    "operatore TEXT, registrar TEXT, comando TEXT, oggetto TEXT, cltrid TEXT, svtrid TEXT, codice INTEGER, "
    "richiesta TEXT, risposta TEXT);";
const char* const kJournalIndex = "CREATE INDEX IF NOT EXISTS T_giornale_momento ON T_giornale (momento);";

QString journalTime(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs); }

void Connection::ensureJournal() {
  if (journalReady_) return;
  prepared(db_, QString::fromLatin1(kJournalTable), {});
  prepared(db_, QString::fromLatin1(kJournalIndex), {});
  journalReady_ = true;
}

QSqlQuery& Connection::repeated(const QString& sql, const QVariantList& values) {
  std::unique_ptr<QSqlQuery>& q = repeated_[sql];
  if (!q) {
    auto made = std::make_unique<QSqlQuery>(db_);
    if (!made->prepare(sql)) fail(made->lastError());
    q = std::move(made);
  }
  for (int i = 0; i < values.size(); ++i) q->bindValue(i, values[i]);
  if (!q->exec()) fail(q->lastError());
  return *q;
}

void Connection::journal(const JournalEntry& e) {
  ensureJournal();
  // A journal entry survives the program's crash without a sync of its own
  // (the write-ahead log's NORMAL level): only a power cut may take the last
  // ones. The archive's stores keep their FULL sync, however the insert ends.
  repeated(QStringLiteral("PRAGMA synchronous = NORMAL;"), {});
  struct Full {
    Connection& c;
    ~Full() {
      try {
        c.repeated(QStringLiteral("PRAGMA synchronous = FULL;"), {});
      } catch (const DbError&) {
        // A connection that cannot set its level fails its next statement too.
      }
    }
  } full{*this};
  repeated(QStringLiteral("INSERT INTO T_giornale (momento, operatore, registrar, comando, oggetto, cltrid, svtrid, "
                          "codice, richiesta, risposta) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"),
           {journalTime(e.at), e.operatorName, e.registrar, e.command, e.object, e.clTRID, e.svTRID, e.code, e.request,
            e.answer});
}

ArchivePage Connection::journalPage(const QString& term, int page, int pageSize) {
  ensureJournal();
  ArchivePage out;
  QString where;
  QVariantList values;
  if (!term.isEmpty()) {
    const QString like = QStringLiteral("%") + term + QStringLiteral("%");
    where = QStringLiteral(" WHERE oggetto LIKE ? OR cltrid LIKE ? OR svtrid LIKE ? OR CAST(codice AS TEXT) = ?");
    values = {like, like, like, term.trimmed()};
  }
  setPages(out, sql::scalar(db_, QStringLiteral("SELECT COUNT(*) FROM T_giornale") + where, values), page, pageSize);
  if (out.pages == 0) return out;
  values << pageSize << static_cast<qint64>(out.page - 1) * pageSize;
  out.rows = rowsOf(db_,
                    QStringLiteral("SELECT KeyGiornale, momento, operatore, registrar, comando, oggetto, codice, "
                                   "cltrid, svtrid FROM T_giornale") +
                        where + QStringLiteral(" ORDER BY KeyGiornale DESC LIMIT ? OFFSET ?;"),
                    values);
  return out;
}

std::optional<QSqlRecord> Connection::journalEntry(qint64 key) {
  ensureJournal();
  std::vector<QSqlRecord> rows = rowsOf(db_, QStringLiteral("SELECT * FROM T_giornale WHERE KeyGiornale = ?;"), {key});
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

qint64 Connection::purgeJournal(const QDateTime& before) {
  ensureJournal();
  QSqlQuery q = prepared(db_, QStringLiteral("DELETE FROM T_giornale WHERE momento < ?;"), {journalTime(before)});
  return q.numRowsAffected();
}

void Connection::interrupt() {
  if (sqlite3* h = engine_.load()) sqlite3_interrupt(h);
}

bool Connection::searchIndexReady() { return indexReady(db_); }

std::pair<qint64, qint64> Connection::searchIndexRemaining() {
  // Counted on the registry-id index, which holds every key and is far
  // smaller than the table.
  const qint64 all = scalar(db_, QStringLiteral("SELECT COUNT(*) FROM T_messaggi;"));
  if (!exists(db_, "T_messaggi_fts_build")) return {0, all};
  QSqlQuery q = prepared(db_,
                         QStringLiteral("SELECT COUNT(*) FROM ") + byRegistryId(db_) +
                             QStringLiteral(" WHERE KeyMessaggio > (SELECT upto FROM T_messaggi_fts_build);"),
                         {});
  return {q.next() ? q.value(0).toLongLong() : 0, all};
}

SearchIndexStep Connection::searchIndexStep(int rows) {
  kept_.reset();
  SearchIndexStep step;
  // IMMEDIATE: the write lock is taken (or waited for) before the mark is
  // read, so that no other writer moves between the two.
  prepared(db_, QStringLiteral("BEGIN IMMEDIATE;"), {});
  try {
    bool building = exists(db_, "T_messaggi_fts_build");
    if (building) {
      const qint64 upto = scalar(db_, QStringLiteral("SELECT upto FROM T_messaggi_fts_build;"));
      QSqlQuery next = prepared(db_,
                                QStringLiteral("SELECT MAX(KeyMessaggio), COUNT(*) FROM (SELECT KeyMessaggio FROM "
                                               "T_messaggi WHERE KeyMessaggio > ? ORDER BY KeyMessaggio LIMIT ?);"),
                                {upto, rows});
      next.next();
      const QVariant last = next.value(0);
      step.indexed = next.value(1).toLongLong();
      next.finish();
      if (!last.isNull()) {
        prepared(db_,
                 QStringLiteral("INSERT INTO T_messaggi_fts (rowid, xml) SELECT KeyMessaggio, xml FROM T_messaggi "
                                "WHERE KeyMessaggio > ? AND KeyMessaggio <= ?;"),
                 {upto, last});
        prepared(db_, QStringLiteral("UPDATE T_messaggi_fts_build SET upto = ?;"), {last});
      } else {
        // Every message is in: the ordinary triggers take over.
        for (const char* name : {"T_messaggi_fts_ai", "T_messaggi_fts_ad", "T_messaggi_fts_au"})
          prepared(db_, QStringLiteral("DROP TRIGGER IF EXISTS %1;").arg(QLatin1String(name)), {});
        for (const char* sql : kSearchTriggers) prepared(db_, QString::fromLatin1(sql), {});
        prepared(db_, QStringLiteral("DROP TABLE T_messaggi_fts_build;"), {});
        building = false;
      }
    }
    if (!building && !exists(db_, "T_messaggi_fold")) {
      prepared(db_, QString::fromLatin1(kFoldingIndex) + QString::fromLatin1(kFoldingCondition) + QLatin1Char(';'), {});
    }
    step.finished = !building;
    prepared(db_, QStringLiteral("COMMIT;"), {});
  } catch (const DbError&) {
    QSqlQuery(db_).exec(QStringLiteral("ROLLBACK;"));
    throw;
  }
  return step;
}

std::optional<QSqlRecord> Connection::message(qint64 keyMessaggio) {
  const auto rows =
      select(QStringLiteral("SELECT id, data, msg, xml FROM T_messaggi WHERE KeyMessaggio = ?;"), {keyMessaggio});
  if (rows.empty()) return std::nullopt;
  return rows.front();
}

void Connection::deleteMessage(qint64 keyMessaggio) {
  exec(QStringLiteral("DELETE FROM T_messaggi WHERE KeyMessaggio = ?;"), {keyMessaggio});
}

namespace {

// What the import's row function reports to: the caller's progress and
// whether it asked to stop.
struct ImportRows {
  const Connection::ImportProgress* progress;
  qint64 done = 0;
  qint64 total = 0;
  bool stopped = false;
};

// nomenta_import_row(): true for every row, counted, until the progress asks
// to stop; then an error that ends the statement.
void importRow(sqlite3_context* context, int, sqlite3_value**) {
  auto* rows = static_cast<ImportRows*>(sqlite3_user_data(context));
  ++rows->done;
  if (*rows->progress && !(*rows->progress)(rows->done, rows->total)) {
    rows->stopped = true;
    sqlite3_result_error(context, "Importazione annullata.", -1);
    return;
  }
  sqlite3_result_int(context, 1);
}

}  // namespace

bool Connection::importMessages(const QString& otherFile, const ImportProgress& progress) {
  kept_.reset();
  // The archive itself would be read while it is written.
  if (QFileInfo(otherFile).canonicalFilePath() == QFileInfo(path_).canonicalFilePath())
    throw DbError(1, QStringLiteral("Il file è l'archivio stesso."));
  // The other file is attached read-only; its path is a bound value, never SQL.
  const QString uri = QUrl::fromLocalFile(otherFile).toString(QUrl::FullyEncoded) + QStringLiteral("?mode=ro");
  prepared(db_, QStringLiteral("ATTACH DATABASE ? AS altro;"), {uri});
  sqlite3* handle = this->handle();
  struct Detach {
    QSqlDatabase& db;
    sqlite3* handle;
    ~Detach() {
      if (handle)
        sqlite3_create_function_v2(handle, "nomenta_import_row", 0, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
      QSqlQuery(db).exec(QStringLiteral("DETACH DATABASE altro;"));
    }
  } detach{db_, handle};
  // Only a table is read: a view of that name could be anything, an endless
  // recursive one included.
  QSqlQuery kind = prepared(
      db_, QStringLiteral("SELECT type FROM altro.sqlite_master WHERE name = 'T_Messaggi' COLLATE NOCASE;"), {});
  const QString type = kind.next() ? kind.value(0).toString() : QString();
  kind.finish();
  if (type != QLatin1String("table"))
    throw DbError(1, type.isEmpty() ? QStringLiteral("Il file non contiene la tabella T_Messaggi.")
                                    : QStringLiteral("Nel file T_Messaggi non è una tabella (%1).").arg(type));
  ImportRows rows{&progress};
  rows.total = scalar(db_, QStringLiteral("SELECT COUNT(*) FROM altro.T_Messaggi;"));
  if (progress && !progress(0, rows.total)) return false;
  if (!handle || sqlite3_create_function_v2(handle, "nomenta_import_row", 0, SQLITE_UTF8, &rows, importRow, nullptr,
                                            nullptr, nullptr) != SQLITE_OK)
    throw DbError(1, QStringLiteral("Impossibile preparare l'importazione."));
  // One statement copies the values as they are stored, whatever their type;
  // the row function counts them on the way.
  try {
    inTransaction(db_, [&] {
      prepared(db_,
               QStringLiteral("INSERT INTO T_messaggi (data, id, msg, rif, xml) "
                              "SELECT data, id, msg, rif, xml FROM altro.T_Messaggi WHERE nomenta_import_row();"),
               {});
    });
  } catch (const DbError&) {
    if (rows.stopped) return false;
    throw;
  }
  return true;
}

ArchivePage Connection::archivePage(const QString& term, int page, int pageSize) {
  ArchivePage out;
  if (term.isEmpty()) {
    // The whole archive: SQLite counts a bare table from its smallest index,
    // and the page walks the registry-id index from the top, passing over the
    // rows before it without reading them.
    setPages(out, scalar(db_, QStringLiteral("SELECT COUNT(*) FROM T_messaggi;")), page, pageSize);
    if (out.pages > 0)
      out.rows = select(QStringLiteral("SELECT KeyMessaggio, id, data, msg FROM ") + byRegistryId(db_) +
                            QStringLiteral(" ORDER BY id DESC, KeyMessaggio DESC LIMIT ? OFFSET ?;"),
                        {pageSize, static_cast<qint64>(out.page - 1) * pageSize});
    return out;
  }
  // A search numbers its hits once; its other pages read the same numbers for
  // as long as no connection has changed the archive (data_version tells of
  // the others, this connection forgets on its own writes).
  try {
    inTransaction(db_, [&] {
      const qint64 version = scalar(db_, QStringLiteral("PRAGMA data_version;"));
      if (!kept_ || kept_->term != term || kept_->version != version) {
        kept_.reset();
        const qint64 total = orderHits(db_, term);
        kept_ = KeptSearch{term, version, total};
      }
      setPages(out, kept_->total, page, pageSize);
      if (out.pages > 0) {
        const qint64 offset = static_cast<qint64>(out.page - 1) * pageSize;
        out.rows = select(QStringLiteral("SELECT m.KeyMessaggio, m.id, m.data, m.msg FROM temp.archive_order AS o "
                                         "CROSS JOIN T_messaggi AS m ON m.KeyMessaggio = o.k "
                                         "WHERE o.pos > ? AND o.pos <= ? ORDER BY o.pos;"),
                          {offset, offset + pageSize});
      }
    });
  } catch (const DbError&) {
    kept_.reset();  // the numbers were rolled back with the rest
    throw;
  }
  return out;
}

std::optional<ArchivePage> Connection::firstPageAhead(const QString& term, int pageSize) {
  // The newest messages read for a first page: a page of hits among them is
  // the first page of the whole search, whatever lies below.
  QVariantList values{kNewest};
  const QString condition = likeCondition(term, &values);
  values << pageSize;
  ArchivePage out;
  out.pages = -1;
  out.rows = select(QStringLiteral("SELECT KeyMessaggio, id, data, msg FROM (SELECT KeyMessaggio, id, data, msg, xml "
                                   "FROM ") +
                        byRegistryId(db_) + QStringLiteral(" ORDER BY id DESC, KeyMessaggio DESC LIMIT ?) WHERE ") +
                        condition + QStringLiteral(" ORDER BY id DESC, KeyMessaggio DESC LIMIT ?;"),
                    values);
  if (static_cast<int>(out.rows.size()) < pageSize) return std::nullopt;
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
