#pragma once
// For the start-up benchmark: once a window has painted itself for the first
// time, the CPU time the process has spent so far (and the window's size) is
// printed, and the process ends there, without closing anything.
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

class StartupProbe : public QObject {
 public:
  explicit StartupProbe(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The report waits until the whole first paint (the children's too) is done.
    if (watched == window_ && event->type() == QEvent::Paint && !posted_) {
      posted_ = true;
      QTimer::singleShot(0, this, [w = window_] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        const double ms =
            (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
        std::printf("cpu_ms %.1f size %d %d\n", ms, w->width(), w->height());
        std::fflush(stdout);
        std::_Exit(0);
      });
    }
    return false;
  }

 private:
  QWidget* window_;
  bool posted_ = false;
};
