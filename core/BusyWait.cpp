/*
 * Runs the work on a std::thread while the calling thread spins a local QEventLoop until the
 * worker sets done. A single-shot timer creates the busy box only if the work outlasts delayMs.
 * The box's "Annulla" merely sets the shared abandon flag, so the work itself has to watch it.
 */
#include "core/BusyWait.h"

#include "core/WindowHelpers.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <thread>

namespace {

// The box shown while the work takes longer than a moment.
class BusyBox : public QDialog {
 public:
  explicit BusyBox(std::atomic<bool>* abandon) {
    setObjectName(QStringLiteral("busyBox"));
    setWindowTitle(QStringLiteral("Nomenta"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Comunicazione con il server in corso…"), this);
    label->setObjectName(QStringLiteral("busyLabel"));
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
    expose(cancel, QStringLiteral("busyCancel"), QStringLiteral("Annulla"));
    layout->addWidget(label);
    layout->addWidget(cancel);
    // Disabling the button makes a second press do nothing more. The box stays until the work
    // returns.
    QObject::connect(cancel, &QPushButton::clicked, this, [abandon, cancel] {
      abandon->store(true);
      cancel->setEnabled(false);
    });
  }

 protected:
  void reject() override {}  // Esc does not hide the box: only "Annulla" abandons
};

}  // namespace

void waitOffThread(const std::function<void()>& work, std::atomic<bool>& abandon, int delayMs) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  // Without a QApplication, or away from its thread, no local loop can be spun here, so the work
  // runs in place.
  if (!app || app->thread() != QThread::currentThread()) {
    work();
    return;
  }
  std::atomic<bool> done{false};
  QEventLoop loop;
  std::thread worker([&] {
    work();
    done = true;
    // An empty queued call posts an event. That makes processEvents return so the loop re-reads
    // done instead of sleeping.
    QMetaObject::invokeMethod(
        &loop, [] {}, Qt::QueuedConnection);  // wakes the loop
  });
  std::unique_ptr<BusyBox> box;
  QTimer delay;
  delay.setSingleShot(true);
  QObject::connect(&delay, &QTimer::timeout, &loop, [&] {
    // If the work ended just as the timer fired, no box is made.
    if (done) return;
    box = std::make_unique<BusyBox>(&abandon);
    box->show();
  });
  delay.start(delayMs);
  while (!done) {
    // Until the busy box shows, input waits: no second command can start.
    loop.processEvents(box ? QEventLoop::WaitForMoreEvents
                           : QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
  }
  // The worker captured loop, done and work by reference, so it is joined before they leave scope.
  worker.join();
  delay.stop();
  if (box) box->hide();
}
