#include "core/AppContext.h"
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "core/TextHelpers.h"
#include "core/WindowHelpers.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Nomenta"));

  AppContext ctx;
  ctx.appPath = appPath();
  QtDialogs dialogs;
  ctx.dialogs = &dialogs;
  HttpClient http(ctx.appPath + QStringLiteral("certs") + QDir::separator() + QStringLiteral("ca.pem"));
  ctx.http = &http;
  ctx.urlTemplate = defaultTemplateUrl();

  Form1 main(ctx);
  main.show();  // centred, or where it was left
  // For the start-up benchmark: the CPU time spent until the window is on
  // screen, and its size; then the program ends.
  if (qEnvironmentVariableIsSet("NOMENTA_STARTUP_CPU"))
    QTimer::singleShot(0, &app, [&main] {
      rusage u{};
      getrusage(RUSAGE_SELF, &u);
      const double ms = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
      std::printf("cpu_ms %.1f size %d %d\n", ms, main.width(), main.height());
      std::fflush(stdout);
      // Ends there: closing the window would log out of the registry.
      std::_Exit(0);
    });
  return app.exec();
}
