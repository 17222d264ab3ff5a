#pragma once
#include "storage/Database.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

// Loads the archive's pages on a thread of its own, with a database connection
// of its own, so that a long search never stops the window. A new request
// interrupts the one under way; only the newest request's answer is told.
class ArchiveLoader : public QObject {
  Q_OBJECT

 public:
  explicit ArchiveLoader(const QString& appPath, QObject* parent = nullptr);
  ~ArchiveLoader() override;

  // Asks for a page of the archive (a search when the term is not empty); the
  // answer comes as loaded() or failed(), unless a newer request came first.
  // For the first page, ahead() may come before: its rows, their count still
  // unknown (pages is -1). Another page of the same search reuses its hits
  // while the archive stays as it was; a new search reads them again.
  void request(const QString& term, int page, int pageSize, bool newSearch = false);
  // Whether a request is under way.
  bool busy() const { return pending_ > 0; }
  // Requests under way in every loader of the program.
  static int pendingLoads();

 signals:
  void ahead(const storage::ArchivePage& page);
  void loaded(const storage::ArchivePage& page);
  void failed(int number, const QString& text);

 private:
  class Worker;
  void finished(quint64 id, bool ok, const storage::ArchivePage& page, int number, const QString& text);
  void early(quint64 id, const storage::ArchivePage& page);

  QThread thread_;
  Worker* worker_;
  quint64 latest_ = 0;  // the newest request (used on the window's thread only)
  int pending_ = 0;
};
