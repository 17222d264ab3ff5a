// A bare Qt Widgets window of a given size: the yardstick of the client's
// start-up. Prints the CPU time spent until the window is on screen, then quits.
// bare_window WIDTH HEIGHT
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget w;
  w.resize(argc > 2 ? std::atoi(argv[1]) : 800, argc > 2 ? std::atoi(argv[2]) : 600);
  w.show();
  QTimer::singleShot(0, &app, [] {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const double ms = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    std::printf("cpu_ms %.1f\n", ms);
    QCoreApplication::quit();
  });
  return app.exec();
}
