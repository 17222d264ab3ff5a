// The message archive at scale: an archive file of realistic poll answers
// (about 1 KB each, mixed kinds, about 2% mentioning one domain), then the
// opening page, a search for a 3+ character term and a search for a
// 2-character term, each through the real `messaggi` window offscreen, against
// the naive way (the whole query materialised, the first 52 rows kept).
//
// bench_archive [MESSAGES] [FILE]: FILE is kept and reused when it holds the
// same number of messages, since making a million rows takes a while.
#include "bench/BenchSupport.h"
#include "core/AppContext.h"
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "messages/messaggi.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char* const kTerm = "dominio-ricercato.it";

// A poll answer of one of five kinds, about 1 KB.
QString pollAnswer(int i) {
  const QString domain = i % 50 == 0 ? QString::fromLatin1(kTerm) : QStringLiteral("esempio-%1.it").arg(i);
  QString body;
  switch (i % 5) {
    case 0:
      body = QStringLiteral(
                 "<extension><extdom:chgStatusMsgData xmlns:extdom=\"http://www.nic.it/ITNIC-EPP/extdom-2.0\">"
                 "<extdom:name>%1</extdom:name><extdom:targetStatus><domain:status s=\"pendingDelete\"/>"
                 "<rgp:rgpStatus s=\"redemptionPeriod\"/></extdom:targetStatus></extdom:chgStatusMsgData></extension>")
                 .arg(domain);
      break;
    case 1:
      body = QStringLiteral(
                 "<resData><domain:trnData><domain:name>%1</domain:name><domain:trStatus>pending</domain:trStatus>"
                 "<domain:reID>ALTRO-REG</domain:reID><domain:reDate>2024-03-01T10:20:00.000+01:00</domain:reDate>"
                 "<domain:acID>DEMO-REG</domain:acID><domain:acDate>2024-03-06T10:20:00.000+01:00</domain:acDate>"
                 "</domain:trnData></resData>")
                 .arg(domain);
      break;
    case 2:
      body = QStringLiteral(
          "<extension><extepp:passwdReminder xmlns:extepp=\"http://www.nic.it/ITNIC-EPP/extepp-2.0\">"
          "<extepp:exDate>2024-09-01T00:00:00.000+02:00</extepp:exDate></extepp:passwdReminder></extension>");
      break;
    case 3:
      body = QStringLiteral(
                 "<extension><extdom:dnsErrorMsgData xmlns:extdom=\"http://www.nic.it/ITNIC-EPP/extdom-2.0\">"
                 "<extdom:domain>%1</extdom:domain><extdom:status>FAILED</extdom:status>"
                 "<extdom:test status=\"FAILED\" name=\"NameserversResolvable\"/></extdom:dnsErrorMsgData></extension>")
                 .arg(domain);
      break;
    default:
      body = QStringLiteral(
                 "<extension><extdom:simpleMsgData xmlns:extdom=\"http://www.nic.it/ITNIC-EPP/extdom-2.0\">"
                 "<extdom:name>%1</extdom:name></extdom:simpleMsgData></extension>")
                 .arg(domain);
  }
  QString xml = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><epp "
                    "xmlns=\"urn:ietf:params:xml:ns:epp-1.0\" xmlns:domain=\"urn:ietf:params:xml:ns:domain-1.0\" "
                    "xmlns:rgp=\"urn:ietf:params:xml:ns:rgp-1.0\"><response><result code=\"1301\"><msg>Command "
                    "completed successfully; ack to dequeue</msg></result><msgQ count=\"%1\" id=\"%2\"><qDate>"
                    "2024-03-01T10:20:00.000+01:00</qDate><msg>Messaggio di servizio numero %2</msg></msgQ>")
                    .arg(1000000 - i)
                    .arg(i) +
                body +
                QStringLiteral(
                    "<trID><clTRID>NOM-%1-AB12CD34EF</clTRID><svTRID>RSV-%1-0000000000</svTRID></trID>"
                    "</response></epp>")
                    .arg(i);
  while (xml.size() < 1000) xml.insert(xml.size() - 17, QLatin1Char(' '));
  return xml;
}

void makeArchive(const QString& file, int n) {
  QFile::remove(file);
  createDatabase(file);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
  db.setDatabaseName(file);
  db.open();
  QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = WAL;"));
  const int chunk = 20000;
  for (int start = 1; start <= n; start += chunk) {
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO T_messaggi (id, data, msg, xml) VALUES (?, ?, ?, ?)"));
    for (int i = start; i < start + chunk && i <= n; ++i) {
      q.addBindValue(i);
      q.addBindValue(QStringLiteral("2024-03-01 10:20:00/000"));
      q.addBindValue(QStringLiteral("Messaggio di servizio numero %1").arg(i));
      q.addBindValue(pollAnswer(i));
      q.exec();
    }
    db.commit();
    std::fprintf(stderr, "\r%d/%d", std::min(start + chunk - 1, n), n);
  }
  std::fprintf(stderr, "\n");
  QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
  QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = DELETE;"));
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("make"));
}

// The naive page: the whole query read, the 52 rows from `offset` kept.
std::vector<QString> naive(const QString& file, const QString& term, double* ms, long long* count,
                           long long offset = 0) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("naive"));
  db.setDatabaseName(file);
  db.open();
  std::vector<QString> ids;
  *count = 0;
  QElapsedTimer t;
  t.start();
  {
    QSqlQuery q(db);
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
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("naive"));
  return ids;
}

// The simple page: a COUNT, then LIKE with LIMIT and OFFSET.
std::vector<QString> simple(const QString& file, const QString& term, double* ms, long long offset) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("simple"));
  db.setDatabaseName(file);
  db.open();
  std::vector<QString> ids;
  QElapsedTimer t;
  t.start();
  {
    const QString where = term.isEmpty() ? QString() : QStringLiteral(" WHERE xml LIKE ?");
    QSqlQuery c(db);
    c.prepare(QStringLiteral("SELECT COUNT(*) FROM T_messaggi") + where);
    if (!term.isEmpty()) c.addBindValue(QStringLiteral("%") + term + QStringLiteral("%"));
    c.exec();
    c.next();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id FROM T_messaggi") + where +
              QStringLiteral(" ORDER BY id DESC, KeyMessaggio DESC LIMIT 52 OFFSET ?"));
    if (!term.isEmpty()) q.addBindValue(QStringLiteral("%") + term + QStringLiteral("%"));
    q.addBindValue(offset);
    q.exec();
    while (q.next()) ids.push_back(q.value(0).toString());
  }
  *ms = t.nsecsElapsed() / 1e6;
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("simple"));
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

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const QString cached =
      argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath() + QStringLiteral("/nomenta-archive-%1.db").arg(n);
  QTemporaryDir dir;
  QDir(dir.path()).mkpath(QStringLiteral("database"));
  const QString file = dir.path() + QStringLiteral("/database/database.db");
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(cached);
    int have = -1;
    if (QFileInfo::exists(cached) && db.open()) {
      QSqlQuery q(db);
      if (q.exec(QStringLiteral("SELECT COUNT(*) FROM T_messaggi")) && q.next()) have = q.value(0).toInt();
      db.close();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    if (have != n) {
      QElapsedTimer t;
      t.start();
      makeArchive(cached, n);
      std::printf("archive made: %d messages in %.0f s\n", n, t.elapsed() / 1000.0);
    }
  }
  QFile::link(cached, file);
  long long indexBytes = 0;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("size"));
    db.setDatabaseName(cached);
    db.open();
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'T_messaggi_fts%'")) && q.next())
      indexBytes = q.value(0).toLongLong();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("size"));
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
    QElapsedTimer gap;
    gap.start();
    while (form.messaggiWindow() && form.messaggiWindow()->loading()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
      stallMs = std::max(stallMs, gap.nsecsElapsed() / 1e6);
      gap.restart();
      messaggi* w = form.messaggiWindow();
      if (t && shownMs < 0 && w && w->listInterventi->topLevelItemCount() > 0 &&
          !w->Label2->text().startsWith(QStringLiteral("Ricerca")))
        shownMs = t->nsecsElapsed() / 1e6;
    }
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
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const std::vector<Run> runs = {
      {"opening page", QString()},
      {"search, 3+ characters", QString::fromLatin1(kTerm)},
      {"search, 2 characters", QStringLiteral("zz")},
      {"term in 60%, page 1", QStringLiteral("extdom")},
      {"term in 60%, last page", QStringLiteral("extdom"), true},
      {"2 chars in all, page 1", QStringLiteral("it")},
      {"2 chars in all, last", QStringLiteral("it"), true},
      {"wildcard only \".\"", QStringLiteral(".")},
      {"wildcard only \"%%%\"", QStringLiteral("%%%")},
  };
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
  std::printf("peak memory: %.1f MB\n", peakKb() / 1024.0);
  return 0;
}
