#pragma once
#include "messages/ArchiveLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

// The archive windows load their pages on a thread of their own: this lets
// the events run until no page is being loaded any more.
inline void waitForArchives(int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (ArchiveLoader::pendingLoads() > 0 && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
}
