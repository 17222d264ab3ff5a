#pragma once
// What the benchmarks share: the median of timings, boxes nobody answers, and
// a program database made from the project's schema the way the run command
// makes it.
#include "core/AppContext.h"
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/HttpClient.h"

#include <QProcess>
#include <QString>

#include <algorithm>
#include <memory>
#include <vector>

// The median of some timings (the upper one of an even number).
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

class SilentDialogs : public Dialogs {
 public:
  Answer messageBox(const QString&, const QString&, Icon, Buttons, const QString&) override { return Answer::Ok; }
  QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
};

// Creates the database file from storage/schema.sql with sqlite3; false when it could not.
inline bool createDatabase(const QString& file) {
  QProcess p;
  p.setStandardInputFile(QStringLiteral(NOMENTA_SOURCE_DIR "/storage/schema.sql"));
  p.start(QStringLiteral("sqlite3"), {file});
  return p.waitForFinished(60000) && p.exitCode() == 0;
}

// The main window on a program folder (one with database/database.db), its
// boxes answered by nobody.
struct SilentClient {
  SilentDialogs dialogs;
  HttpClient http;
  AppContext ctx;
  std::unique_ptr<Form1> form;

  // caFile: a CA the client trusts besides the system's; urlTemplate: the
  // template service (the built-in one when empty).
  explicit SilentClient(const QString& folder, const QString& caFile = QString(),
                        const QString& urlTemplate = QString())
      : http(caFile) {
    ctx.appPath = folder + QStringLiteral("/");
    ctx.dialogs = &dialogs;
    ctx.http = &http;
    ctx.urlTemplate = urlTemplate;
    form = std::make_unique<Form1>(ctx);
  }
};
