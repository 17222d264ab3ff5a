#pragma once
#include "storage/Archive.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

struct sqlite3;

// The local database: database/database.db below the program folder, SQLite.
// Every user opens a connection of its own for one task (the main window keeps
// one for the run). Values reach SQL only as bound parameters.
namespace storage {

// Statements, one per purpose.
inline const char* const kSelectSettings = "SELECT * FROM T_setting;";
inline const char* const kSelectRespXml = "SELECT * FROM T_respXML LIMIT 1;";

// The archive's search index: an FTS5 trigram index over T_messaggi.xml
// (kIndexBuild's first statement), kept in step by these triggers. The same
// statements stand in schema.sql.
inline const char* const kSearchTriggers[] = {
    "CREATE TRIGGER T_messaggi_fts_ai AFTER INSERT ON T_messaggi BEGIN "
    "INSERT INTO T_messaggi_fts(rowid, xml) VALUES (new.KeyMessaggio, new.xml); END;",
    "CREATE TRIGGER T_messaggi_fts_ad AFTER DELETE ON T_messaggi BEGIN "
    "INSERT INTO T_messaggi_fts(T_messaggi_fts, rowid, xml) VALUES ('delete', old.KeyMessaggio, old.xml); END;",
    "CREATE TRIGGER T_messaggi_fts_au AFTER UPDATE ON T_messaggi BEGIN "
    "INSERT INTO T_messaggi_fts(T_messaggi_fts, rowid, xml) VALUES ('delete', old.KeyMessaggio, old.xml); "
    "INSERT INTO T_messaggi_fts(rowid, xml) VALUES (new.KeyMessaggio, new.xml); END;",
};
// The index folds letter case over the whole of Unicode, LIKE over ASCII only.
// Two characters outside ASCII fold into ASCII letters (U+212A KELVIN SIGN
// into "k", U+017F LATIN SMALL LETTER LONG S into "s"); this partial index
// lists the few messages holding one, which LIKE must confirm when a term
// holds those letters.
inline const char* const kFoldingCondition = "instr(xml, char(8490)) > 0 OR instr(xml, char(383)) > 0";
inline const char* const kFoldingIndex = "CREATE INDEX T_messaggi_fold ON T_messaggi (KeyMessaggio) WHERE ";
// While the index of an older database is built, step by step, this table
// holds the highest key indexed so far, and the triggers keep only the part
// up to it in step; the rest is indexed by the steps to come.
inline const char* const kIndexBuild[] = {
    "CREATE VIRTUAL TABLE T_messaggi_fts USING fts5(xml, content='T_messaggi', content_rowid='KeyMessaggio', "
    "tokenize='trigram');",
    "CREATE TABLE T_messaggi_fts_build (upto INTEGER NOT NULL);",
    "INSERT INTO T_messaggi_fts_build (upto) VALUES (0);",
    "CREATE TRIGGER T_messaggi_fts_ai AFTER INSERT ON T_messaggi BEGIN "
    "INSERT INTO T_messaggi_fts(rowid, xml) SELECT new.KeyMessaggio, new.xml "
    "WHERE new.KeyMessaggio <= (SELECT upto FROM T_messaggi_fts_build); END;",
    "CREATE TRIGGER T_messaggi_fts_ad AFTER DELETE ON T_messaggi BEGIN "
    "INSERT INTO T_messaggi_fts(T_messaggi_fts, rowid, xml) SELECT 'delete', old.KeyMessaggio, old.xml "
    "WHERE old.KeyMessaggio <= (SELECT upto FROM T_messaggi_fts_build); END;",
    "CREATE TRIGGER T_messaggi_fts_au AFTER UPDATE ON T_messaggi BEGIN "
    "INSERT INTO T_messaggi_fts(T_messaggi_fts, rowid, xml) SELECT 'delete', old.KeyMessaggio, old.xml "
    "WHERE old.KeyMessaggio <= (SELECT upto FROM T_messaggi_fts_build); "
    "INSERT INTO T_messaggi_fts(rowid, xml) SELECT new.KeyMessaggio, new.xml "
    "WHERE new.KeyMessaggio <= (SELECT upto FROM T_messaggi_fts_build); END;",
};

// What one step of the search index's build did.
struct SearchIndexStep {
  qint64 indexed = 0;     // messages indexed by the step
  bool finished = false;  // the build is over: the index serves searches
};

// The database file below a program folder (which ends in a separator).
QString databasePath(const QString& appPath);

// One open connection; closed and removed when destroyed. Opening never creates
// the file: a missing database is an error.
class Connection : public Archive {
 public:
  explicit Connection(const QString& appPath);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  QSqlDatabase& db() { return db_; }
  // The engine's own handle (for sqlite3_interrupt from another thread).
  sqlite3* handle();

  // Runs a statement with bound values; throws DbError on failure.
  void exec(const QString& sql, const QVariantList& values = {});
  // The rows a SELECT returns, each as a record.
  std::vector<QSqlRecord> select(const QString& sql, const QVariantList& values = {});
  // The first row of the settings table; throws when the table has none.
  QSqlRecord settingsRow();
  // Adds the settings columns that a database made by an earlier version
  // lacks, with their defaults.
  void addMissingSettings();
  // Writes the given columns of the settings row in one statement, so that the
  // row is either wholly written or not at all.
  void updateSettings(const std::vector<std::pair<QString, QVariant>>& columns);
  // Stores a registry message: the first row with the same registry id is
  // overwritten, else a row is added. The row is committed, durably, before
  // this returns; on failure nothing is written and DbError is thrown.
  void storeMessage(const QString& id, const QString& msg, const QString& data, const QString& xml) override;
  // Readies the search index of a database made before it existed: the index
  // table, triggers that keep its built part in step and the mark of how far
  // the build has come, in one short transaction. Whether a build remains to
  // be done (also when an earlier one was cut short).
  bool startSearchIndex();
  // Indexes the next `rows` messages past the mark, in a transaction of its
  // own, and moves the mark; once none remain, puts the ordinary triggers in
  // place and ends the build. A build cut short anywhere goes on from the
  // last committed step.
  SearchIndexStep searchIndexStep(int rows);
  // The messages still to index, and all of them.
  std::pair<qint64, qint64> searchIndexRemaining();
  // Whether searches may use the index (built whole).
  bool searchIndexReady();
  // One stored message by its key: id, data, msg and xml; nothing when no
  // row has that key.
  std::optional<QSqlRecord> message(qint64 keyMessaggio) override;
  // Deletes the stored message with that key (none: nothing happens).
  void deleteMessage(qint64 keyMessaggio) override;
  // Appends every message of another database file (opened read-only) to the
  // archive, in one transaction: all or nothing. The messages are counted
  // first; progress, when given, hears of every message copied, with the
  // count, and may answer false to stop: then nothing is imported and this
  // returns false.
  bool importMessages(const QString& otherFile, const ImportProgress& progress = {}) override;
  // A page of the archive in descending order of the registry id, cut in the
  // database. A term, when given, selects the messages whose XML holds it with
  // LIKE's meaning ("%" and "_" wildcards, case ignored); terms of three or
  // more characters are served by the search index. A search's hits are
  // numbered once and kept, on file, for its other pages while the archive
  // stays as it was. A page past the last one gives the last one.
  ArchivePage archivePage(const QString& term, int page, int pageSize) override;
  // The rows of the first page alone, before their count is known (pages is
  // -1): the newest messages are read in the list's order until a page of
  // hits is found, so that a frequent term's first page costs a page's worth
  // of reading. Nothing when a page is not found among the newest messages:
  // then only the whole search can tell.
  std::optional<ArchivePage> firstPageAhead(const QString& term, int pageSize) override;
  // Forgets the hits of the last search, so that the next page of it reads
  // the archive again (a new search, where a page of the same search would
  // reuse them).
  void forgetSearch() override;
  // One workstation: it always polls.
  bool tryPollLock() override { return true; }
  void releasePollLock() override {}
  void interrupt() override;
  bool shared() const override { return false; }
  void journal(const JournalEntry& entry) override;
  ArchivePage journalPage(const QString& term, int page, int pageSize) override;
  std::optional<QSqlRecord> journalEntry(qint64 key) override;
  qint64 purgeJournal(const QDateTime& before) override;

 private:
  // The last search's hits, numbered in temp.archive_order: the term, the
  // archive's data_version they were read at and their number.
  struct KeptSearch {
    QString term;
    qint64 version = -1;
    qint64 total = 0;
  };
  QString name_;
  QString path_;
  QSqlDatabase db_;
  std::optional<KeptSearch> kept_;
  std::atomic<sqlite3*> engine_{nullptr};  // the handle, read once, for interrupt() from another thread
  // The journal's table, made once a connection when an older database lacks it.
  void ensureJournal();
  bool journalReady_ = false;
  // A write run again and again (a drain stores each message and journals its
  // two exchanges), prepared once a connection and run with these values.
  QSqlQuery& repeated(const QString& sql, const QVariantList& values);
  std::map<QString, std::unique_ptr<QSqlQuery>> repeated_;
};

// A column of a row by name (case ignored); throws DbError when the row lacks it.
QVariant column(const QSqlRecord& row, const QString& name);
// The column as text, Null as the empty text.
QString text(const QSqlRecord& row, const QString& name);
// A boolean column: true when non-zero; Null is false.
bool flag(const QSqlRecord& row, const QString& name);

}  // namespace storage
