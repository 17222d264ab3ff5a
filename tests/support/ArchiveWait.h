#pragma once
#include "messages/ArchiveImport.h"
#include "messages/ArchiveLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

// The archive windows load their pages, and the settings window imports, on
// threads of their own: this lets the events run until no page is being
// loaded and no import is under way any more.
inline void waitForArchives(int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while ((ArchiveLoader::pendingLoads() > 0 || ArchiveImport::pending() > 0) && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
}
