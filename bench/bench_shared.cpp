// The shared archive on PostgreSQL 15 (a private server, as the tests start
// it), in two parts:
// - archive: the archive file of bench_archive moved into the shared archive
//   (the trigram index built afterwards), then the opening page and searches
//   shown (the first page ahead of its count) and counted, against reading
//   the whole query, with the rows compared to the local archive's; the
//   table's and the indexes' sizes;
// - poll: two workstations of one registrar draining 1000 queued messages at
//   once (the second one's timer ticking every 10 ms while the first polls),
//   against one workstation alone, every EPP answer delayed 10 ms; five
//   alternating pairs, the ratio the median of the pairs'.
//
// bench_shared [MESSAGES] [FILE] [PARTS]: FILE as bench_archive's; PARTS among
// "archive" and "poll" (both by default).
#include "bench/ArchiveFixture.h"
#include "bench/BenchServices.h"
#include "bench/BenchSupport.h"
#include "core/Form1.h"
#include "storage/Cipher.h"
#include "storage/SharedArchive.h"
#include "tests/support/PgServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

storage::SharedSettings settingsOf(const PgServer& pg, const QString& database = QStringLiteral("bench")) {
  storage::SharedSettings s;
  s.host = pg.host();
  s.port = pg.port();
  s.database = database;
  s.user = pg.user();
  s.sslMode = QStringLiteral("disable");
  s.registrar = QStringLiteral("DEMO-REG");
  return s;
}

double msSince(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

QStringList idsOf(const storage::ArchivePage& p) {
  QStringList out;
  for (const QSqlRecord& r : p.rows) out << storage::text(r, QStringLiteral("id"));
  return out;
}

long long scalarOf(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  return q.exec(sql) && q.next() ? q.value(0).toLongLong() : -1;
}

int archivePart(const PgServer& pg, const QString& file, int n) {
  ensureArchive(file, n);
  storage::SharedArchive shared(settingsOf(pg));
  QSqlDatabase& db = shared.db();
  // The move: rows first, the trigram index after them, as an import into an
  // empty shared archive is best done.
  QSqlQuery(db).exec(QStringLiteral("DROP INDEX t_messaggi_testo"));
  QElapsedTimer t;
  t.start();
  if (!shared.importMessages(file)) return 1;
  std::printf("moved %d messages into the shared archive in %.1f s (%.0f messages/s)\n", n, msSince(t) / 1000,
              n / (msSince(t) / 1000));
  t.restart();
  QSqlQuery(db).exec(
      QStringLiteral("CREATE INDEX t_messaggi_testo ON t_messaggi USING gin (lower(xml COLLATE \"C\") gin_trgm_ops)"));
  QSqlQuery(db).exec(QStringLiteral("VACUUM ANALYZE t_messaggi"));
  std::printf("trigram index built in %.1f s\n", msSince(t) / 1000);
  const auto mb = [&](const char* relation) {
    return scalarOf(db, QStringLiteral("SELECT pg_relation_size('%1')").arg(QLatin1String(relation))) / 1048576.0;
  };
  std::printf(
      "sizes: table %.0f MB (with its TOAST %.0f MB), trigram index %.0f MB, order index %.0f MB, key index "
      "%.0f MB\n",
      mb("t_messaggi"), scalarOf(db, QStringLiteral("SELECT pg_table_size('t_messaggi')")) / 1048576.0,
      mb("t_messaggi_testo"), mb("t_messaggi_ordine"), mb("t_messaggi_registrar_id_key"));

  FileDb local(file, QStringLiteral("locale"));
  for (const QString& term : {QString(), QString::fromLatin1(kTerm), QStringLiteral("extdom:name"),
                              QStringLiteral("esempio-77777"), QStringLiteral("nessuna-traccia.it")}) {
    // The local archive's first page, as LIKE gives it.
    QStringList expected;
    {
      QSqlQuery q(local.db);
      q.prepare(
          QStringLiteral("SELECT id FROM T_messaggi WHERE xml LIKE ? ORDER BY id DESC, KeyMessaggio DESC LIMIT 52"));
      q.addBindValue(QStringLiteral("%") + term + QStringLiteral("%"));
      q.exec();
      while (q.next()) expected << q.value(0).toString();
    }
    // Five runs each, the median kept.
    std::vector<double> shown, counted, whole;
    QStringList got;
    long long hits = 0;
    for (int run = 0; run < 5; ++run) {
      t.restart();
      const std::optional<storage::ArchivePage> ahead = shared.firstPageAhead(term, 52);
      const double aheadMs = msSince(t);
      t.restart();
      const storage::ArchivePage page = shared.archivePage(term, 1, 52);
      const double pageMs = msSince(t);
      shown.push_back(ahead ? aheadMs : aheadMs + pageMs);
      counted.push_back(aheadMs + pageMs);
      got = idsOf(page);
      if (ahead && idsOf(*ahead) != got) std::printf("  the page ahead differs from the counted page!\n");
      // The whole query read, every row whole, 52 kept.
      t.restart();
      QSqlQuery q(db);
      q.setForwardOnly(true);
      q.prepare(
          QStringLiteral("SELECT * FROM t_messaggi WHERE registrar = ? AND lower(xml COLLATE \"C\") LIKE "
                         "lower(CAST(? AS text) COLLATE \"C\") ESCAPE '' ORDER BY (idnum IS NULL) DESC, idnum "
                         "DESC, (id COLLATE \"C\") DESC, keymessaggio DESC"));
      q.addBindValue(QStringLiteral("DEMO-REG"));
      q.addBindValue(QStringLiteral("%") + term + QStringLiteral("%"));
      q.exec();
      hits = 0;
      while (q.next()) {
        if (q.value(QStringLiteral("xml")).toString().isEmpty()) continue;
        ++hits;
      }
      whole.push_back(msSince(t));
    }
    std::printf("%-22s %8lld hits: page shown %8.1f ms, counted %8.1f ms; whole query %9.1f ms (%6.1fx)%s\n",
                term.isEmpty() ? "opening page" : qPrintable(QStringLiteral("\"%1\"").arg(term)), hits, median(shown),
                median(counted), median(whole), median(whole) / median(shown),
                got == expected ? ", same rows as the local archive" : ", ROWS DIFFER FROM THE LOCAL ARCHIVE");
  }
  return 0;
}

int pollPart(PgServer& pg) {
  // A database of its own: the archive part's ids are the synthetic messages' too.
  if (!pg.createDatabase(QStringLiteral("polls"))) return 1;
  QTemporaryDir dir;
  BenchServices services(dir.path());
  if (!services.ok()) return 1;
  sandbox::SandboxServer& registry = *services.registry;
  registry.registry().setIdleTimeout(std::chrono::seconds(3600));

  // Two program folders on disk, both on the shared archive.
  std::vector<std::unique_ptr<SilentClient>> clients;
  for (const char* name : {"a", "b"}) {
    const QString folder = dir.path() + QLatin1Char('/') + QLatin1String(name);
    QDir(folder).mkpath(QStringLiteral("database"));
    const QString db = folder + QStringLiteral("/database/database.db");
    if (!createDatabase(db)) return 1;
    FileDb f(db, QStringLiteral("settings"));
    QSqlQuery q(f.db);
    q.prepare(
        QStringLiteral("UPDATE T_setting SET registrar = 'DEMO-REG', password = ?, eppurl = ?, "
                       "archivio_condiviso = 1, pg_host = ?, pg_porta = ?, pg_database = 'polls', pg_utente = ?, "
                       "pg_ssl = 'disable'"));
    for (const QVariant& v : QVariantList{EnDeCrypt(QStringLiteral("Demo-pw-1")), services.eppAddress(), pg.host(),
                                          QString::number(pg.port()), pg.user()})
      q.addBindValue(v);
    q.exec();
    clients.push_back(std::make_unique<SilentClient>(folder, services.caFile(), services.templateUrl()));
    clients.back()->form->Form_Activate();
    clients.back()->form->login_Click();
  }
  Form1& a = *clients[0]->form;
  Form1& b = *clients[1]->form;
  clients[0]->http.post(
      QStringLiteral("https://localhost:%1/control/fault?kind=delay&count=1000000&ms=10").arg(registry.port()), {}, {});
  storage::SharedArchive check(settingsOf(pg, QStringLiteral("polls")));
  const int n = 1000;
  std::vector<double> alone, together, ratios;
  qint64 expected = check.count();
  for (int pair = 0; pair < 5; ++pair) {
    double aloneMs = 0, togetherMs = 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool both = (pair + turn) % 2 == 0;
      registry.registry().enqueueSynthetic("DEMO-REG", n);
      QTimer tick;
      QObject::connect(&tick, &QTimer::timeout, [&] { b.Timer1_Timer(); });
      QElapsedTimer t;
      t.start();
      if (both) tick.start(10);
      a.pollReq_Click();
      tick.stop();
      (both ? togetherMs : aloneMs) = msSince(t);
      expected += n;
      if (registry.registry().queueSize("DEMO-REG") != 0 || check.count() != expected) {
        std::fprintf(stderr, "after a drain: %zu left queued, %lld rows where %lld were due\n",
                     registry.registry().queueSize("DEMO-REG"), check.count(), expected);
        return 1;
      }
    }
    alone.push_back(aloneMs);
    together.push_back(togetherMs);
    ratios.push_back(togetherMs / aloneMs);
  }
  const double ratio = median(ratios);
  std::printf(
      "two workstations draining %d messages at once: %.0f ms; one alone: %.0f ms; ratio %.3f, median of 5 "
      "alternating pairs (",
      n, median(together), median(alone), ratio);
  for (std::size_t i = 0; i < ratios.size(); ++i) std::printf("%s%.3f", i ? " " : "", ratios[i]);
  std::printf(")%s; every message stored once (%lld rows, all ids distinct)\n",
              ratio <= 1.15 ? " (<= 1.15: ok)" : " (OVER 1.15)", expected);
  clients.clear();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const QString file =
      argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath() + QStringLiteral("/nomenta-archive-%1.db").arg(n);
  const QStringList parts =
      (argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("archive,poll")).split(QLatin1Char(','));
  PgServer pg;
  if (!pg.started() || !pg.createDatabase(QStringLiteral("bench"))) {
    std::fprintf(stderr, "PostgreSQL: %s\n", qPrintable(pg.error()));
    return 1;
  }
  if (parts.contains(QStringLiteral("archive")) && archivePart(pg, file, n) != 0) return 1;
  if (parts.contains(QStringLiteral("poll")) && pollPart(pg) != 0) return 1;
  return 0;
}
