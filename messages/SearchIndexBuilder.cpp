#include "messages/SearchIndexBuilder.h"

#include "storage/Database.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

SearchIndexBuilder::SearchIndexBuilder(const QString& appPath, QObject* parent) : QThread(parent), appPath_(appPath) {
  setObjectName(QStringLiteral("indice"));
}

SearchIndexBuilder::~SearchIndexBuilder() {
  stop_ = true;
  {
    std::lock_guard<std::mutex> lock(handleLock_);
    if (handle_) sqlite3_interrupt(static_cast<sqlite3*>(handle_));
  }
  wait();
}

void SearchIndexBuilder::run() {
  std::unique_ptr<storage::Connection> conn;
  auto close = [&] {
    std::lock_guard<std::mutex> lock(handleLock_);
    handle_ = nullptr;
    conn.reset();
  };
  try {
    conn = std::make_unique<storage::Connection>(appPath_);
    {
      std::lock_guard<std::mutex> lock(handleLock_);
      handle_ = conn->handle();
    }
    // A step lost to a power cut is indexed again at the next start: the
    // write-ahead log need not be synced at every step's commit.
    conn->exec(QStringLiteral("PRAGMA synchronous = NORMAL;"));
    if (stop_ || !conn->startSearchIndex()) {
      close();
      if (!stop_) emit built();
      return;
    }
    const auto [remaining, total] = conn->searchIndexRemaining();
    qint64 done = total - remaining;
    emit progress(done, total);
    int rows = 256;
    int waits = 0;
    while (!stop_) {
      QElapsedTimer t;
      t.start();
      storage::SearchIndexStep step;
      try {
        step = conn->searchIndexStep(rows);
      } catch (const storage::DbError& e) {
        // Another writer held the database past its wait: try again a little
        // later, a few times.
        if ((e.number() == SQLITE_BUSY || e.number() == SQLITE_LOCKED) && ++waits <= 20 && !stop_) {
          QThread::msleep(500);
          continue;
        }
        throw;
      }
      waits = 0;
      done += step.indexed;
      if (step.finished) {
        close();
        emit built();
        return;
      }
      emit progress(std::min(done, total), total);
      // The next step sized to the time aimed at.
      const qint64 ms = std::max<qint64>(1, t.elapsed());
      rows = static_cast<int>(std::clamp<qint64>(rows * kStepMs / ms, 32, 50000));
    }
    close();
  } catch (const storage::DbError& e) {
    close();
    if (!stop_) emit failed(e.number(), e.description());
  }
}
