#include "messages/ArchiveLoader.h"

#include <memory>
#include <mutex>

namespace {
std::atomic<int> g_pending{0};
}  // namespace

// Lives on the loader's thread: its connection is opened, used and closed there.
class ArchiveLoader::Worker : public QObject {
 public:
  explicit Worker(QString appPath) : appPath_(std::move(appPath)) {}

  void load(ArchiveLoader* loader, quint64 id, const QString& term, int page, int pageSize, bool newSearch) {
    storage::ArchivePage out;
    bool ok = false;
    int number = 0;
    QString text;
    if (id == newest_.load()) {
      try {
        if (!conn_) {
          std::unique_ptr<storage::Archive> opened = storage::openArchive(appPath_);
          const std::lock_guard<std::mutex> lock(mu_);
          conn_ = std::move(opened);
        }
        if (newSearch) conn_->forgetSearch();
        if (page <= 1) {
          // The first page as soon as it is known; the count after it.
          if (const auto first = conn_->firstPageAhead(term, pageSize))
            QMetaObject::invokeMethod(
                loader, [loader, id, p = *first] { loader->early(id, p); }, Qt::QueuedConnection);
        }
        if (id == newest_.load()) {
          out = conn_->archivePage(term, page, pageSize);
          ok = true;
        }
      } catch (const storage::DbError& e) {
        number = e.number();
        text = e.description();
        // A connection the server closed is opened again at the next request.
        if (conn_ && conn_->shared()) close();
      }
    }
    QMetaObject::invokeMethod(
        loader, [loader, id, ok, out, number, text] { loader->finished(id, ok, out, number, text); },
        Qt::QueuedConnection);
  }

  void close() {
    std::unique_ptr<storage::Archive> gone;
    const std::lock_guard<std::mutex> lock(mu_);
    gone = std::move(conn_);
  }

  // From the window's thread: the newest request, and the end of whatever runs.
  void supersede(quint64 id) {
    newest_ = id;
    const std::lock_guard<std::mutex> lock(mu_);
    if (conn_) conn_->interrupt();
  }

 private:
  QString appPath_;
  // The archive, opened and used on the loader's thread; the window's thread
  // only interrupts it, under the lock, so that it never outlives a call.
  std::unique_ptr<storage::Archive> conn_;
  std::mutex mu_;
  std::atomic<quint64> newest_{0};
};

ArchiveLoader::ArchiveLoader(const QString& appPath, QObject* parent) : QObject(parent), worker_(new Worker(appPath)) {
  worker_->moveToThread(&thread_);
  thread_.setObjectName(QStringLiteral("archivio"));
  thread_.start();
}

ArchiveLoader::~ArchiveLoader() {
  worker_->supersede(latest_ + 1);
  QMetaObject::invokeMethod(
      worker_, [w = worker_] { w->close(); }, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
  delete worker_;
  g_pending -= pending_;
}

int ArchiveLoader::pendingLoads() { return g_pending.load(); }

void ArchiveLoader::request(const QString& term, int page, int pageSize, bool newSearch) {
  const quint64 id = ++latest_;
  ++pending_;
  ++g_pending;
  worker_->supersede(id);
  QMetaObject::invokeMethod(
      worker_,
      [w = worker_, this, id, term, page, pageSize, newSearch] { w->load(this, id, term, page, pageSize, newSearch); },
      Qt::QueuedConnection);
}

void ArchiveLoader::early(quint64 id, const storage::ArchivePage& page) {
  if (id == latest_) emit ahead(page);
}

void ArchiveLoader::finished(quint64 id, bool ok, const storage::ArchivePage& page, int number, const QString& text) {
  --pending_;
  --g_pending;
  if (id != latest_) return;  // a newer request is under way
  if (ok)
    emit loaded(page);
  else
    emit failed(number, text);
}
