#pragma once
#include "storage/Database.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// The archive that several workstations of one registrar share, on a
// PostgreSQL server: the same rows as the local archive plus the registrar,
// one row per (registrar, registry id). Every workstation opens a connection
// of its own; one of them at a time polls the registry.
namespace storage {

// Where the shared archive is and how it is reached.
struct SharedSettings {
  QString host;  // a name, an address, or the folder of a Unix socket
  int port = 5432;
  QString database, user, password;
  // libpq's sslmode: disable, allow, prefer, require, verify-ca, verify-full.
  QString sslMode = QStringLiteral("verify-full");
  QString registrar;  // whose messages this workstation sees and stores
};

// The channel on which a store is announced to the other workstations (its
// payload: the registrar).
inline const char* const kArchiveChannel = "nomenta_archivio";

class SharedArchive : public Archive {
 public:
  // Connects, and on an empty database makes the schema (the pg_trgm
  // extension, the table and its indexes); throws DbError when either fails.
  explicit SharedArchive(const SharedSettings& settings);
  ~SharedArchive() override;
  SharedArchive(const SharedArchive&) = delete;
  SharedArchive& operator=(const SharedArchive&) = delete;

  QSqlDatabase& db() { return db_; }
  const QString& registrar() const { return registrar_; }

  // Stores a registry message for the registrar: a row with the same registry
  // id is overwritten. Committed before this returns, and announced.
  void storeMessage(const QString& id, const QString& msg, const QString& data, const QString& xml) override;
  // The poll of this registrar for this workstation's session: true when no
  // other workstation holds it (then this one does, until released or until
  // its connection ends).
  bool tryPollLock() override;
  void releasePollLock() override;
  std::optional<QSqlRecord> message(qint64 keyMessaggio) override;
  void deleteMessage(qint64 keyMessaggio) override;
  // A page of the registrar's messages in the local archive's order (registry
  // id descending), cut in the database; a term selects as the local search
  // does (LIKE's meaning, "%" and "_" wildcards, ASCII letters in either case).
  ArchivePage archivePage(const QString& term, int page, int pageSize) override;
  // The first page's rows alone (pages -1), read in the list's order until a
  // page is found, before the count; nothing when there are no rows.
  std::optional<ArchivePage> firstPageAhead(const QString& term, int pageSize) override;
  void forgetSearch() override {}
  // A statement under way ends at its time-out; a newer request's answer wins.
  void interrupt() override {}
  bool shared() const override { return true; }
  QSqlDriver* notifications() override;
  void journal(const JournalEntry& entry) override;
  ArchivePage journalPage(const QString& term, int page, int pageSize) override;
  std::optional<QSqlRecord> journalEntry(qint64 key) override;
  qint64 purgeJournal(const QDateTime& before) override;
  // Appends the messages of a local archive file, in one transaction, with
  // the same progress as the local import; false when stopped.
  bool importMessages(const QString& otherFile, const ImportProgress& progress = {}) override;
  // Every message of the registrar (for tests and moves), in list order.
  qint64 count();

 private:
  QString name_;
  QString registrar_;
  QSqlDatabase db_;
  bool pollLocked_ = false;
};

// A registry id as the local archive keys it: an integer written in any
// way ("007", " 7") is the integer.
QString registryIdKey(const QString& id);

}  // namespace storage
