// The client's start-up against a bare Qt Widgets window of the same size:
// the CPU time each spends until its window is on screen, offscreen, on a
// program folder made for the run (QT_QPA_PLATFORM chooses another platform,
// such as xcb under xvfb-run). Eleven runs of each, alternating; the figures
// are medians.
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString folder = dir.path();
  QDir(folder).mkpath(QStringLiteral("database"));
  if (!createDatabase(folder + QStringLiteral("/database/database.db"))) return 1;
  const QString client = folder + QStringLiteral("/nomenta");
  if (!QFile::copy(QStringLiteral(NOMENTA_BINARY_DIR "/nomenta"), client)) return 1;
  QFile::setPermissions(client, QFile::permissions(client) | QFileDevice::ExeOwner);
  const QString bare = QStringLiteral(NOMENTA_BINARY_DIR "/bare_window");

  int width = 0, height = 0;
  if (cpuOf(client, {}, &width, &height) < 0) {  // a first run, not counted: files into the cache
    std::fprintf(stderr, "the client did not report its start-up\n");
    return 1;
  }
  cpuOf(bare, {QString::number(width), QString::number(height)});
  std::vector<double> clientMs, bareMs;
  for (int i = 0; i < 11; ++i) {
    for (int turn = 0; turn < 2; ++turn) {
      if ((i + turn) % 2 == 0)
        clientMs.push_back(cpuOf(client, {}));
      else
        bareMs.push_back(cpuOf(bare, {QString::number(width), QString::number(height)}));
    }
  }
  const double c = median(clientMs), b = median(bareMs);
  std::printf(
      "start-up CPU time to the first shown window (%dx%d, medians of 11 alternating runs): client %.1f ms, "
      "bare window %.1f ms, ratio %.2f%s\n",
      width, height, c, b, c / b, c / b <= 1.5 ? " (<= 1.5: ok)" : " (OVER 1.5)");
  return 0;
}
