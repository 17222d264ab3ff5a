// A bare Qt Widgets window of a given size: the yardstick of the client's
// start-up. Prints the CPU time spent until the window has painted itself,
// then quits. With "text", the window holds one line of text, so that it
// pays, as every window showing text does, for setting up the fonts.
// bare_window WIDTH HEIGHT [text]
#include "core/StartupProbe.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstdlib>
#include <cstring>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget w;
  w.resize(argc > 2 ? std::atoi(argv[1]) : 800, argc > 2 ? std::atoi(argv[2]) : 600);
  if (argc > 3 && std::strcmp(argv[3], "text") == 0) (new QLabel(QStringLiteral("Nomenta"), &w))->move(10, 10);
  new StartupProbe(&w);
  w.show();
  return app.exec();
}
