#pragma once
// What the fuzz targets share: the Qt application (offscreen), a client on a
// temporary program folder with silent dialogs, and the input as text.
#include "bench/BenchSupport.h"
#include "core/AppContext.h"
#include "core/Form1.h"
#include "core/HttpClient.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fuzz {

inline QString text(const uint8_t* data, size_t size) {
  return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A check the target makes on what the code under test did: a failure stops
// the run as a crash, so libFuzzer keeps the input.
inline void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

inline QApplication& application() {
  static int argc = 1;
  static char name[] = "nomenta-fuzz";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// The main window on a program folder of its own, made once for the run.
struct Client {
  QTemporaryDir dir;
  std::unique_ptr<SilentClient> silent;
  Form1* form = nullptr;

  Client() {
    application();
    QDir(dir.path()).mkpath(QStringLiteral("database"));
    require(createDatabase(dir.path() + QStringLiteral("/database/database.db")), "program database");
    silent = std::make_unique<SilentClient>(dir.path());
    form = silent->form.get();
  }
};

inline Client& client() {
  static Client* c = new Client;
  return *c;
}

}  // namespace fuzz
