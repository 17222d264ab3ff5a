#include "core/AppContext.h"
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "core/StartupProbe.h"
#include "core/TextHelpers.h"
#include "core/WindowHelpers.h"

#include <QApplication>
#include <QDir>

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
  // For the start-up benchmark: the CPU time spent until the window has
  // painted itself, and its size; then the program ends (closing the window
  // would log out of the registry).
  if (qEnvironmentVariableIsSet("NOMENTA_STARTUP_CPU")) new StartupProbe(&main);
  return app.exec();
}
