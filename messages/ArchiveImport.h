#pragma once
#include <QString>
#include <QThread>

#include <atomic>

// Imports another archive file into the archive on a thread of its own, with
// a connection of its own, in one transaction: the window answers meanwhile,
// hears how far the import has come, and may stop it, which rolls back the
// whole of it.
class ArchiveImport : public QThread {
  Q_OBJECT

 public:
  enum class Outcome { Imported, Cancelled, Failed };
  Q_ENUM(Outcome)

  ArchiveImport(const QString& appPath, const QString& file, QObject* parent = nullptr);
  // Stops the import under way (nothing is imported) and waits for it.
  ~ArchiveImport() override;

  // Asks the import to stop; it ends as Cancelled, unless it was already over.
  void cancel() { cancelled_ = true; }
  // Imports in the whole program, from their creation until they are
  // deleted (by the window, once it has told how they ended).
  static int pending();

 signals:
  // Messages copied so far, of all the file's (counted first).
  void progress(qint64 done, qint64 total);
  // How it ended: for a failure, the engine's error number and its text.
  void ended(ArchiveImport::Outcome outcome, int number, const QString& text);

 protected:
  void run() override;

 private:
  QString appPath_;
  QString file_;
  std::atomic<bool> cancelled_{false};
};
