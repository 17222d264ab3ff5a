#include "messages/ArchiveImport.h"

#include "storage/Database.h"

#include <QElapsedTimer>

namespace {
std::atomic<int> g_pending{0};
}  // namespace

ArchiveImport::ArchiveImport(const QString& appPath, const QString& file, QObject* parent)
    : QThread(parent), appPath_(appPath), file_(file) {
  setObjectName(QStringLiteral("importazione"));
  ++g_pending;  // until the window that heard of its end lets it go
}

ArchiveImport::~ArchiveImport() {
  cancelled_ = true;
  wait();
  --g_pending;
}

int ArchiveImport::pending() { return g_pending.load(); }

void ArchiveImport::run() {
  Outcome outcome = Outcome::Failed;
  int number = 0;
  QString text;
  try {
    const std::unique_ptr<storage::Archive> archive = storage::openArchive(appPath_);
    QElapsedTimer told;
    told.start();
    // Progress is told a few times a second, not for every message.
    const bool imported = archive->importMessages(file_, [this, &told](qint64 done, qint64 total) {
      if (done == 0 || done == total || told.elapsed() >= 100) {
        told.restart();
        emit progress(done, total);
      }
      return !cancelled_.load();
    });
    outcome = imported ? Outcome::Imported : Outcome::Cancelled;
  } catch (const storage::DbError& e) {
    number = e.number();
    text = e.description();
  }
  emit ended(outcome, number, text);
}
