// The message archive at scale: an archive file of realistic poll answers
// (about 1 KB each, mixed kinds, about 2% mentioning one domain, another 2%
// of the oldest mentioning another), then:
// - the opening page and searches of every kind (a rare term, a term whose
//   hits are all old, a term in 60% of messages, 2-character terms, terms of
//   wildcards and dots), first and last pages, each through the real
//   `messaggi` window offscreen, against the naive way (the whole query
//   read, 52 rows kept) and against a COUNT plus LIKE with LIMIT and OFFSET;
// - an import of a tenth as many messages through the settings window;
// - the search index built for a copy of the archive made without it.
// For each: the time, the peak memory of the process and the longest the
// window's thread went without running its loop.
//
// bench_archive [MESSAGES] [FILE] [PARTS]: FILE is kept and reused when it
// holds the same number of messages, since making a million rows takes a
// while; PARTS picks among "search", "import" and "index" (all by default,
// comma-separated).
#include "bench/ArchiveFixture.h"
#include "bench/BenchSupport.h"
#include "core/AppContext.h"
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "messages/ArchiveImport.h"
#include "messages/messaggi.h"
#include "settings/settings.h"
#include "storage/Database.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The naive page: the whole query read, the 52 rows from `offset` kept.
std::vector<QString> naive(const QString& file, const QString& term, double* ms, long long* count,
                           long long offset = 0) {
  FileDb f(file, QStringLiteral("naive"));
  std::vector<QString> ids;
  *count = 0;
  QElapsedTimer t;
  t.start();
  {
    QSqlQuery q(f.db);
    q.setForwardOnly(true);
    if (term.isEmpty()) {
      q.exec(QStringLiteral("SELECT * FROM T_messaggi ORDER BY id DESC"));
    } else {
      q.prepare(QStringLiteral("SELECT * FROM T_messaggi WHERE xml LIKE ? ORDER BY id DESC"));
      q.addBindValue(QStringLiteral("%") + term + QStringLiteral("%"));
      q.exec();
    }
    while (q.next()) {
      const QString id = q.value(1).toString();
      const QString xml = q.value(4).toString();  // every row read whole
      if (*count >= offset && ids.size() < 52 && !xml.isEmpty()) ids.push_back(id);
      ++*count;
    }
  }
  *ms = t.nsecsElapsed() / 1e6;
  return ids;
}

// The simple page: a COUNT, then LIKE with LIMIT and OFFSET.
std::vector<QString> simple(const QString& file, const QString& term, double* ms, long long offset) {
  FileDb f(file, QStringLiteral("simple"));
  std::vector<QString> ids;
  QElapsedTimer t;
  t.start();
  {
    const QString where = term.isEmpty() ? QString() : QStringLiteral(" WHERE xml LIKE ?");
    QSqlQuery c(f.db);
    c.prepare(QStringLiteral("SELECT COUNT(*) FROM T_messaggi") + where);
    if (!term.isEmpty()) c.addBindValue(QStringLiteral("%") + term + QStringLiteral("%"));
    c.exec();
    c.next();
    QSqlQuery q(f.db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id FROM T_messaggi") + where +
              QStringLiteral(" ORDER BY id DESC, KeyMessaggio DESC LIMIT 52 OFFSET ?"));
    if (!term.isEmpty()) q.addBindValue(QStringLiteral("%") + term + QStringLiteral("%"));
    q.addBindValue(offset);
    q.exec();
    while (q.next()) ids.push_back(q.value(0).toString());
  }
  *ms = t.nsecsElapsed() / 1e6;
  return ids;
}

// Starts a new peak of resident memory for the process.
void resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

long peakKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Box texts, noted; every box answered "OK".
class NotingDialogs : public SilentDialogs {
 public:
  Answer messageBox(const QString& text, const QString&, Icon, Buttons, const QString&) override {
    texts.push_back(text);
    return Answer::Ok;
  }
  std::vector<QString> texts;
};

// What a main window needs, its boxes noted.
struct NotingClient {
  NotingDialogs dialogs;
  HttpClient http;
  AppContext ctx;
  explicit NotingClient(const QString& folder) {
    ctx.appPath = folder + QStringLiteral("/");
    ctx.dialogs = &dialogs;
    ctx.http = &http;
  }
};

// Runs the events as the program's loop would until done() holds; gives the
// longest the loop went without running (ms), measured by a timer due every
// 5 ms, and calls each() between.
template <typename Done, typename Each>
double runEventsUntil(Done done, Each each) {
  double stall = 0;
  QTimer tick;
  tick.start(5);
  QElapsedTimer gap;
  gap.start();
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    stall = std::max(stall, gap.nsecsElapsed() / 1e6);
    each();  // the benchmark's own work is not the window's
    gap.restart();
  }
  return stall;
}

QString programFolder(QTemporaryDir& dir) {
  QDir(dir.path()).mkpath(QStringLiteral("database"));
  return dir.path() + QStringLiteral("/database/database.db");
}

bool sql(const QString& file, const QStringList& statements) {
  FileDb f(file, QStringLiteral("sql"));
  bool ok = f.open;
  for (const QString& st : statements) {
    QSqlQuery q(f.db);
    if (ok && !q.exec(st)) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(st), qPrintable(q.lastError().text()));
      ok = false;
    }
  }
  return ok;
}

// Imports a tenth as many messages into a copy of the archive, through the
// settings window, as the operator would.
void importCase(const QString& cached, int n) {
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-import-XXXXXX"));
  const QString file = programFolder(dir);
  QElapsedTimer prep;
  prep.start();
  if (!QFile::copy(cached, file)) {
    std::printf("import: the archive could not be copied\n");
    return;
  }
  const QString other = dir.path() + QStringLiteral("/altro.db");
  const int more = n / 10;
  sql(other, {QStringLiteral("CREATE TABLE T_Messaggi (KeyMessaggio INTEGER PRIMARY KEY AUTOINCREMENT, id INTEGER, "
                             "data TEXT, msg TEXT, xml TEXT, rif TEXT)"),
              QStringLiteral("ATTACH DATABASE '%1' AS a").arg(cached),
              QStringLiteral("INSERT INTO T_Messaggi (id, data, msg, xml) SELECT id + %1, data, msg, xml FROM "
                             "a.T_messaggi WHERE KeyMessaggio <= %2")
                  .arg(n)
                  .arg(more)});
  std::printf("import: archive copied and %d messages to import made in %.0f s\n", more, prep.elapsed() / 1000.0);
  NotingClient client(dir.path());
  const AppContext& ctx = client.ctx;
  const NotingDialogs& dialogs = client.dialogs;
  Form1 form(ctx);
  form.btnsettings_Click();
  settings* w = form.settingsWindow();
  w->fileMessaggi->setText(other);
  const QString wal = file + QStringLiteral("-wal");
  long long walPeak = 0;
  resetPeak();
  QElapsedTimer t;
  t.start();
  w->importa->click();
  const double stall = runEventsUntil([] { return ArchiveImport::pending() == 0; },
                                      [&] { walPeak = std::max(walPeak, QFileInfo(wal).size()); });
  const double ms = t.nsecsElapsed() / 1e6;
  long long rows = 0;
  {
    storage::Connection c(ctx.appPath);
    rows = c.select(QStringLiteral("SELECT COUNT(*) FROM T_messaggi"))[0].value(0).toLongLong();
  }
  std::printf(
      "import of %d into %d    %.1f s (%.0f messages/s); \"%s\"; %lld messages after it; window's loop idle at "
      "most %.0f ms apart; write-ahead log at most %.0f MB; peak memory %.1f MB\n",
      more, n, ms / 1000.0, more / (ms / 1000.0), dialogs.texts.empty() ? "" : qPrintable(dialogs.texts.back()), rows,
      stall, walPeak / 1e6, peakKb() / 1024.0);
}

// The archive copied into a database made before the search index existed,
// then the program started on it: when its window shows, how long the index
// takes beside it, and a search while it is built.
void indexCase(const QString& cached, int n) {
  QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-index-XXXXXX"));
  const QString file = programFolder(dir);
  QElapsedTimer prep;
  prep.start();
  QFile schemaFile(QStringLiteral(NOMENTA_SOURCE_DIR "/storage/schema.sql"));
  schemaFile.open(QIODevice::ReadOnly);
  QStringList older;
  for (const QByteArray& line : schemaFile.readAll().split('\n'))
    if (!line.contains("T_messaggi_f") && !line.startsWith("--")) older << QString::fromUtf8(line);
  sql(file, older.join(QLatin1Char('\n'))
                .split(QLatin1Char(';'), Qt::SkipEmptyParts)
                .filter(QRegularExpression(QStringLiteral("\\S"))));
  sql(file, {QStringLiteral("ATTACH DATABASE '%1' AS a").arg(cached),
             QStringLiteral("INSERT INTO T_messaggi SELECT * FROM a.T_messaggi")});
  std::printf("index: an archive of %d messages without the index made in %.0f s\n", n, prep.elapsed() / 1000.0);
  NotingClient client(dir.path());
  const AppContext& ctx = client.ctx;
  resetPeak();
  QElapsedTimer t;
  t.start();
  Form1 form(ctx);
  form.show();
  QCoreApplication::processEvents();
  const double shown = t.nsecsElapsed() / 1e6;
  // A search a while into the build, by the slower way.
  double searchMs = -1;
  bool sameRows = false;
  QElapsedTimer searchTime;
  QString line;
  double builtMs = -1;
  const double stall =
      runEventsUntil([&] { return builtMs >= 0 && (searchMs >= 0 || !searchTime.isValid()); },
                     [&] {
                       if (form.searchIndexBuilding()) {
                         line = form.searchIndexLine();
                       } else if (builtMs < 0 && t.elapsed() > 100) {
                         builtMs = t.nsecsElapsed() / 1e6;
                       }
                       if (searchMs < 0 && !searchTime.isValid() && form.searchIndexBuilding() && t.elapsed() > 2000) {
                         form.Command3_Click();
                         form.messaggiWindow()->dominio->setText(QString::fromLatin1(kTerm));
                         searchTime.start();
                         form.messaggiWindow()->Command4_Click();
                       } else if (searchMs < 0 && searchTime.isValid() && !form.messaggiWindow()->loading()) {
                         searchMs = searchTime.nsecsElapsed() / 1e6;
                         double naiveMs = 0;
                         long long count = 0;
                         std::vector<QString> got;
                         for (int i = 0; i < form.messaggiWindow()->listInterventi->topLevelItemCount(); ++i)
                           got.push_back(form.messaggiWindow()->listInterventi->topLevelItem(i)->text(0));
                         sameRows = got == naive(file, QString::fromLatin1(kTerm), &naiveMs, &count);
                       }
                     });
  long long pending = -1;
  {
    storage::Connection c(ctx.appPath);
    pending = c.searchIndexReady() ? 0 : 1;
  }
  // A small archive is indexed before the search's time comes: then there is none to tell.
  const QString search = searchMs < 0
                             ? QStringLiteral("no search (the index was ready first)")
                             : QStringLiteral("a search while it was built %1 ms, %2")
                                   .arg(searchMs, 0, 'f', 0)
                                   .arg(sameRows ? QStringLiteral("same rows") : QStringLiteral("ROWS DIFFER"));
  std::printf(
      "index of %d, older file   window shown after %.0f ms; index built beside it in %.0f s (%s); %s; last line "
      "\"%s\"; window's loop idle at most %.0f ms apart; peak memory %.1f MB\n",
      n, shown, builtMs / 1000.0, pending == 0 ? "ready" : "NOT READY", qPrintable(search), qPrintable(line), stall,
      peakKb() / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const QString cached =
      argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath() + QStringLiteral("/nomenta-archive-%1.db").arg(n);
  const QStringList parts =
      (argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("search,import,index")).split(QLatin1Char(','));
  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("database"));
  const QString file = dir.path() + QStringLiteral("/database/database.db");
  ensureArchive(cached, n);
  // The oldest 2% mention a domain of their own (kept in the file once done).
  sql(cached, {QStringLiteral("UPDATE T_messaggi SET xml = replace(xml, '</response>', '<!-- %1 --></response>') "
                              "WHERE KeyMessaggio <= %2 AND instr(xml, '%1') = 0")
                   .arg(QString::fromLatin1(kOldTerm))
                   .arg(n / 50)});
  QFile::link(cached, file);
  long long indexBytes = 0;
  {
    FileDb f(cached, QStringLiteral("size"));
    QSqlQuery q(f.db);
    if (q.exec(QStringLiteral("SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'T_messaggi_fts%'")) && q.next())
      indexBytes = q.value(0).toLongLong();
  }
  const long long total = QFileInfo(cached).size();
  std::printf("file: %.1f MB with the index, %.1f MB without it (index %.1f MB)\n", total / 1e6,
              (total - indexBytes) / 1e6, indexBytes / 1e6);

  SilentClient client(dir.path());
  Form1& form = *client.form;

  // The window loads its page on a thread of its own. While it loads, the
  // events run here as in the program's loop: the time the page first shows
  // (its rows on the list, maybe before their count) is noted, and the longest
  // the window's thread went without running its loop.
  double shownMs = -1, stallMs = 0;
  auto settle = [&form, &shownMs, &stallMs](const QElapsedTimer* t) {
    stallMs = std::max(stallMs,
                       runEventsUntil([&form] { return !form.messaggiWindow() || !form.messaggiWindow()->loading(); },
                                      [&] {
                                        messaggi* w = form.messaggiWindow();
                                        if (t && shownMs < 0 && w && w->listInterventi->topLevelItemCount() > 0 &&
                                            !w->Label2->text().startsWith(QStringLiteral("Ricerca")))
                                          shownMs = t->nsecsElapsed() / 1e6;
                                      }));
    if (t && shownMs < 0) shownMs = t->nsecsElapsed() / 1e6;
  };
  auto windowIds = [](messaggi* w) {
    std::vector<QString> ids;
    for (int i = 0; i < w->listInterventi->topLevelItemCount(); ++i)
      ids.push_back(w->listInterventi->topLevelItem(i)->text(0));
    return ids;
  };
  struct Run {
    const char* what;
    QString term;
    bool last = false;  // the last page rather than the first
  };
  // Each way is timed five times, alternating, and the medians are compared:
  // a machine shared with others makes single timings wander.
  const int repeats = 5;
  std::vector<Run> runs = {
      {"opening page", QString()},
      {"search, 3+ characters", QString::fromLatin1(kTerm)},
      {"2% term, all hits old", QString::fromLatin1(kOldTerm)},
      {"search, 2 characters", QStringLiteral("zz")},
      {"term in 60%, page 1", QStringLiteral("extdom")},
      {"term in 60%, last page", QStringLiteral("extdom"), true},
      {"2 chars in all, page 1", QStringLiteral("it")},
      {"2 chars in all, last", QStringLiteral("it"), true},
      {"wildcard only \".\"", QStringLiteral(".")},
      {"wildcard only \"%%%\"", QStringLiteral("%%%")},
  };
  if (!parts.contains(QStringLiteral("search"))) runs.clear();
  for (const Run& r : runs) {
    std::vector<double> windowTimes, shownTimes, naiveTimes, simpleTimes;
    stallMs = 0;
    std::vector<QString> got, want, simpleIds;
    QString label3;
    long long count = 0;
    resetPeak();
    for (int i = 0; i < repeats; ++i) {
      if (r.term.isEmpty() && form.messaggiWindow()) {
        form.messaggiWindow()->close();  // the opening page is the one a new window loads
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      }
      QElapsedTimer t;
      t.start();
      shownMs = -1;
      if (r.term.isEmpty()) {
        form.Command3_Click();
        settle(&t);
      } else {
        if (!form.messaggiWindow()) form.Command3_Click();
        settle(nullptr);
        messaggi* w = form.messaggiWindow();
        w->dominio->setText(r.term);
        if (r.last) {
          w->Command4_Click();  // the search, then its last page
          settle(nullptr);
          t.restart();
          w->paginaCorrente = 32767;
          w->carica();
        } else {
          t.restart();
          w->Command4_Click();
        }
        settle(&t);
      }
      windowTimes.push_back(t.nsecsElapsed() / 1e6);
      shownTimes.push_back(shownMs);
      got = windowIds(form.messaggiWindow());
      label3 = form.messaggiWindow()->Label3->text();
      const long long offset = r.last ? (form.messaggiWindow()->paginaCorrente - 1) * 52LL : 0;
      double naiveMs = 0, simpleMs = 0;
      want = naive(file, r.term, &naiveMs, &count, offset);
      naiveTimes.push_back(naiveMs);
      simpleIds = simple(file, r.term, &simpleMs, offset);
      simpleTimes.push_back(simpleMs);
    }
    const double w = median(shownTimes), counted = median(windowTimes), nv = median(naiveTimes),
                 sm = median(simpleTimes);
    const long long pages = (count + 51) / 52;
    const QString wantLabel = QStringLiteral("Pagina n° %1 di %2").arg(r.last ? pages : 1).arg(pages);
    std::printf(
        "%-24s page shown %7.1f ms, counted %7.1f ms; whole query %7.1f ms (%6.1fx), count+offset %7.1f ms "
        "(%6.1fx); %s, %s (%zu rows of %lld); window's loop idle at most %.0f ms apart; peak memory %.1f MB\n",
        r.what, w, counted, nv, nv / w, sm, sm / w, got == want && got == simpleIds ? "same rows" : "ROWS DIFFER",
        label3 == wantLabel ? "same page count" : "PAGE COUNT DIFFERS", got.size(), count, stallMs, peakKb() / 1024.0);
  }
  if (form.messaggiWindow()) form.messaggiWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (parts.contains(QStringLiteral("import"))) importCase(cached, n);
  if (parts.contains(QStringLiteral("index"))) indexCase(cached, n);
  return 0;
}
