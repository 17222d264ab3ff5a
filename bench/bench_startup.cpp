// The client's start-up against a bare Qt Widgets window of the same size:
// the CPU time each spends until its window has painted itself, offscreen, on
// a program folder made for the run (QT_QPA_PLATFORM chooses another
// platform, such as xcb under xvfb-run). The client starts as on a working
// day, its settings filled in (with the first start's settings window too,
// apart). The bare window is measured empty, and with one line of text: the
// fonts are set up by the first text a program shows, whatever the program.
// Eleven runs of each, alternating; the figures are medians.
#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Runs a program and reads its "cpu_ms" line; -1 when it said none.
double cpuOf(const QString& program, const QStringList& args, int* width = nullptr, int* height = nullptr) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("NOMENTA_STARTUP_CPU"), QStringLiteral("1"));
  p.setProcessEnvironment(env);
  p.start(program, args);
  if (!p.waitForFinished(60000)) return -1;
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  const auto m = QRegularExpression(QStringLiteral("cpu_ms ([0-9.]+)(?: size (\\d+) (\\d+))?")).match(out);
  if (!m.hasMatch()) return -1;
  if (width && !m.captured(2).isEmpty()) *width = m.captured(2).toInt();
  if (height && !m.captured(3).isEmpty()) *height = m.captured(3).toInt();
  return m.captured(1).toDouble();
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString folder = dir.path();
  QDir(folder).mkpath(QStringLiteral("database"));
  const QString db = folder + QStringLiteral("/database/database.db");
  if (!createDatabase(db)) return 1;
  const QString client = folder + QStringLiteral("/nomenta");
  if (!QFile::copy(QStringLiteral(NOMENTA_BINARY_DIR "/nomenta"), client)) return 1;
  QFile::setPermissions(client, QFile::permissions(client) | QFileDevice::ExeOwner);
  const QString bare = QStringLiteral(NOMENTA_BINARY_DIR "/bare_window");

  int width = 0, height = 0;
  // The first start: no registrar yet, the settings window opens beside.
  std::vector<double> firstMs;
  for (int i = 0; i < 5; ++i) firstMs.push_back(cpuOf(client, {}, &width, &height));
  if (firstMs.front() < 0) {
    std::fprintf(stderr, "the client did not report its start-up\n");
    return 1;
  }
  QProcess fill;
  fill.start(QStringLiteral("sqlite3"),
             {db, QStringLiteral("UPDATE T_setting SET registrar = 'DEMO-REG', eppurl = 'https://127.0.0.1:1/epp';")});
  if (!fill.waitForFinished(60000) || fill.exitCode() != 0) return 1;
  const QStringList size = {QString::number(width), QString::number(height)};
  cpuOf(client, {});  // a first run, not counted
  std::vector<double> clientMs, bareMs, textMs;
  for (int i = 0; i < 11; ++i) {
    for (int turn = 0; turn < 3; ++turn) {
      switch ((i + turn) % 3) {
        case 0:
          clientMs.push_back(cpuOf(client, {}));
          break;
        case 1:
          bareMs.push_back(cpuOf(bare, size));
          break;
        default:
          textMs.push_back(cpuOf(bare, size + QStringList{QStringLiteral("text")}));
      }
    }
  }
  const double c = median(clientMs), b = median(bareMs), t = median(textMs);
  std::printf(
      "start-up CPU time to the first painted window (%dx%d, medians of 11 alternating runs): client %.1f ms "
      "(first start, with the settings window: %.1f ms); bare window %.1f ms, ratio %.2f%s; bare window with a line "
      "of text %.1f ms, ratio %.2f%s\n",
      width, height, c, median(firstMs), b, c / b, c / b <= 1.5 ? " (<= 1.5: ok)" : " (OVER 1.5)", t, c / t,
      c / t <= 1.5 ? " (<= 1.5: ok)" : " (OVER 1.5)");
  return 0;
}
