#pragma once
#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>

// Builds the archive's search index of a database made before it existed, on
// a thread of its own with a connection of its own, in short steps that each
// commit: the window answers meanwhile, the poll stores its messages between
// two steps, and a program stopped anywhere goes on at its next start from
// the last step. Searches meanwhile give the same rows the slower way.
class SearchIndexBuilder : public QThread {
  Q_OBJECT

 public:
  explicit SearchIndexBuilder(const QString& appPath, QObject* parent = nullptr);
  // Stops the step under way (rolled back) and waits for the thread.
  ~SearchIndexBuilder() override;

  // The time one step aims at: short enough that a writer waiting for the
  // database (the poll storing a message) hardly notices.
  static constexpr int kStepMs = 80;

 signals:
  // Messages indexed so far, of all of them.
  void progress(qint64 done, qint64 total);
  void built();
  void failed(int number, const QString& text);

 protected:
  void run() override;

 private:
  QString appPath_;
  std::atomic<bool> stop_{false};
  std::mutex handleLock_;  // the handle is interrupted only while it is open
  void* handle_ = nullptr;
};
