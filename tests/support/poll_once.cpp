// A workstation that polls once and ends: the program folder given, its
// settings as they are (automatic login on), the CA of the test services
// trusted. Tests run it as a process of its own to stop it at any moment.
// poll_once FOLDER CAFILE TEMPLATEURL
#include "core/AppContext.h"
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/HttpClient.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

class Silent : public Dialogs {
 public:
  Answer messageBox(const QString& text, const QString&, Icon, Buttons, const QString&) override {
    std::fprintf(stderr, "box: %s\n", qPrintable(text));
    return Answer::Ok;
  }
  QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: poll_once FOLDER CAFILE TEMPLATEURL\n");
    return 2;
  }
  Silent dialogs;
  HttpClient http(QString::fromLocal8Bit(argv[2]));
  AppContext ctx;
  ctx.appPath = QString::fromLocal8Bit(argv[1]);
  ctx.dialogs = &dialogs;
  ctx.http = &http;
  ctx.urlTemplate = QString::fromLocal8Bit(argv[3]);
  Form1 f(ctx);
  f.Form_Activate();
  std::printf("polling\n");
  std::fflush(stdout);
  f.Timer1_Timer();
  std::printf("done\n");
  return 0;
}
