// The poll cycle draining 1000 queued messages from the sandbox registry
// (forwarding off, the archive an SQLite file on disk, synchronous FULL),
// against a bare loop that makes the same exchanges with the same HttpClient:
// two template fetches and two EPP posts a message. Twice: on bare loopback,
// and with every EPP answer delayed 10 ms, as across a network; each as five
// pairs of runs in alternating order, the ratio the median of the pairs'.
//
// bench_poll [loopback|delayed|both] [PAIRS]: one of the two, or both (the
// default); PAIRS pairs (5 by default, odd for a true median).
#include "bench/BenchServices.h"
#include "bench/BenchSupport.h"
#include "core/AppContext.h"
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "storage/Cipher.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

void sql(const QString& file, const QString& statement, const QVariantList& values = {}) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
  db.setDatabaseName(file);
  db.open();
  {
    QSqlQuery q(db);
    q.prepare(statement);
    for (const QVariant& v : values) q.addBindValue(v);
    q.exec();
  }
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("bench"));
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("both");
  const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  QTemporaryDir dir;
  BenchServices services(dir.path());
  if (!services.ok()) return 1;
  sandbox::SandboxServer& registry = *services.registry;

  // A program folder on disk, configured for the sandbox.
  QDir(dir.path()).mkpath(QStringLiteral("database"));
  const QString db = dir.path() + QStringLiteral("/database/database.db");
  if (!createDatabase(db)) return 1;
  sql(db, QStringLiteral("UPDATE T_setting SET registrar = 'DEMO-REG', password = ?, eppurl = ?"),
      {EnDeCrypt(QStringLiteral("Demo-pw-1")), services.eppAddress()});

  SilentDialogs dialogs;
  HttpClient http(services.caFile());
  AppContext ctx;
  ctx.appPath = dir.path() + QStringLiteral("/");
  ctx.dialogs = &dialogs;
  ctx.http = &http;
  ctx.urlTemplate = services.templateUrl();
  Form1 form(ctx);
  form.Form_Activate();
  form.login_Click();

  const int n = 1000;
  const QString eppUrl = QStringLiteral("https://localhost:%1/epp").arg(registry.port());
  auto templ = [&](const char* name) {
    return http
        .get(ctx.urlTemplate + QStringLiteral("getXml.asp?comando=") + QLatin1String(name) +
             QStringLiteral("&reg=DEMO-REG&ver=3.2&rnd=1"))
        .text;
  };
  // The same exchanges, bare: template, poll, template, ack.
  auto bareDrain = [&] {
    static const QRegularExpression idRe(QStringLiteral("<msgQ[^>]* id=\"(\\d+)\""));
    for (;;) {
      const QString req = templ("polling-request").replace(QStringLiteral("[CLIENTTRID]"), QStringLiteral("B"));
      const QString answer = http.post(eppUrl, req.toUtf8(), {}).text;
      const auto m = idRe.match(answer);
      if (!m.hasMatch()) return;
      const QString ack = templ("polling-ack")
                              .replace(QStringLiteral("[ID]"), m.captured(1))
                              .replace(QStringLiteral("[CLIENTTRID]"), QStringLiteral("B"));
      http.post(eppUrl, ack.toUtf8(), {});
    }
  };
  for (int delayMs : {0, 10}) {
    if (which != QLatin1String("both") && (which == QLatin1String("delayed")) != (delayMs > 0)) continue;
    if (delayMs) registry.registry().setIdleTimeout(std::chrono::seconds(3600));
    auto fault = [&] {
      if (delayMs)
        http.post(QStringLiteral("https://localhost:%1/control/fault?kind=delay&count=100000&ms=%2")
                      .arg(registry.port())
                      .arg(delayMs),
                  {}, {});
    };
    fault();
    // Five pairs, in one process, each pair's order alternating, so that
    // neither way always runs on a warmer or a busier machine; the ratio
    // reported is the median of the pairs'.
    std::vector<double> ratios, bares, cycles;
    for (int pair = 0; pair < pairs; ++pair) {
      double bareMs = 0, cycleMs = 0;
      for (int turn = 0; turn < 2; ++turn) {
        const bool bareTurn = (pair + turn) % 2 == 0;
        registry.registry().enqueueSynthetic("DEMO-REG", n);
        QElapsedTimer timer;
        timer.start();
        if (bareTurn)
          bareDrain();
        else
          form.pollReq_Click();
        (bareTurn ? bareMs : cycleMs) = timer.nsecsElapsed() / 1e6;
        if (registry.registry().queueSize("DEMO-REG") != 0) {
          std::fprintf(stderr, "messages left in the queue after a drain\n");
          return 1;
        }
      }
      bares.push_back(bareMs);
      cycles.push_back(cycleMs);
      ratios.push_back(cycleMs / bareMs);
    }
    http.post(QStringLiteral("https://localhost:%1/control/fault?kind=delay&count=0").arg(registry.port()), {}, {});
    const double ratio = median(ratios);
    std::printf(
        "%s: poll cycle %d messages in %.0f ms (%.0f messages/s); bare loop %.0f ms (%.0f messages/s); "
        "ratio %.3f, median of %d alternating pairs (",
        delayMs ? "EPP answers delayed 10 ms" : "bare loopback", n, median(cycles), n / (median(cycles) / 1000.0),
        median(bares), n / (median(bares) / 1000.0), ratio, pairs);
    for (std::size_t i = 0; i < ratios.size(); ++i) std::printf("%s%.3f", i ? " " : "", ratios[i]);
    std::printf(")%s\n", delayMs ? (ratio <= 1.10 ? " (<= 1.10: ok)" : " (OVER 1.10)") : "");
  }
  return 0;
}
