#pragma once
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QString>

#include <stdexcept>
#include <vector>

#include <QSqlRecord>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The archive of the registry's messages, wherever it is: the local database
// file (the default) or the registrar's shared archive on PostgreSQL. The
// windows and the poll use it through this, and never know which one it is.
namespace storage {

// A failure of the database: the engine's error number and its own text.
class DbError : public std::runtime_error {
 public:
  DbError(int number, const QString& description)
      : std::runtime_error(description.toStdString()), number_(number), description_(description) {}
  int number() const { return number_; }
  const QString& description() const { return description_; }

 private:
  int number_;
  QString description_;
};

// One page of the archive: the rows it shows (KeyMessaggio, id, data, msg),
// the page number actually served and the number of pages.
struct ArchivePage {
  int page = 1;
  int pages = 0;
  std::vector<QSqlRecord> rows;
};

// One EPP exchange as the journal keeps it, its secrets already masked.
struct JournalEntry {
  QDateTime at;          // when the answer (or the failure) came
  QString operatorName;  // the system user of the workstation
  QString registrar, command, object, clTRID, svTRID;
  int code = 0;  // the result code; 0 when no answer came
  QString request, answer;
};

class Archive {
 public:
  using ImportProgress = std::function<bool(qint64 done, qint64 total)>;
  virtual ~Archive() = default;

  // Stores a message: a row with the same registry id is overwritten. The row
  // is committed before this returns; on failure nothing is written and
  // DbError is thrown.
  virtual void storeMessage(const QString& id, const QString& msg, const QString& data, const QString& xml) = 0;
  // One stored message by its key (id, data, msg, xml).
  virtual std::optional<QSqlRecord> message(qint64 keyMessaggio) = 0;
  virtual void deleteMessage(qint64 keyMessaggio) = 0;
  // A page of the archive in the list's order; a term selects with LIKE's
  // meaning. See Connection::archivePage.
  virtual ArchivePage archivePage(const QString& term, int page, int pageSize) = 0;
  // The first page before its count, when it can be had cheaply.
  virtual std::optional<ArchivePage> firstPageAhead(const QString& term, int pageSize) = 0;
  virtual void forgetSearch() = 0;
  // Appends the messages of a local archive file, all or nothing.
  virtual bool importMessages(const QString& otherFile, const ImportProgress& progress) = 0;
  // The poll of the registrar's queue: true when this workstation may poll
  // now (always, for a local archive); released at the end of the cycle.
  virtual bool tryPollLock() = 0;
  virtual void releasePollLock() = 0;
  // Stops the statement under way, from another thread, where the database
  // allows it.
  virtual void interrupt() = 0;
  // Whether several workstations share it.
  virtual bool shared() const = 0;
  // The journal of every exchange, beside the archive. A page of entries,
  // newest first (KeyGiornale, momento, operatore, registrar, comando,
  // oggetto, codice, cltrid, svtrid); a term selects the entries whose object,
  // transaction ids or result code hold it (LIKE's meaning).
  virtual void journal(const JournalEntry& entry) = 0;
  virtual ArchivePage journalPage(const QString& term, int page, int pageSize) = 0;
  // One entry whole (with richiesta and risposta); nothing when none has the key.
  virtual std::optional<QSqlRecord> journalEntry(qint64 key) = 0;
  // Removes the entries older than `before`; how many went.
  virtual qint64 purgeJournal(const QDateTime& before) = 0;
  // Where a shared archive announces every store (QSqlDriver::notification,
  // the payload being the registrar), once subscribed; nothing for a local one.
  virtual QSqlDriver* notifications() { return nullptr; }
};

// The archive the settings of a program folder name: its own database file,
// or the shared archive with the settings' server, user and registrar.
// Throws DbError when it cannot be opened.
std::unique_ptr<Archive> openArchive(const QString& appPath);

}  // namespace storage
