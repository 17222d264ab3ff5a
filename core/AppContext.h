#pragma once
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class Dialogs;
class HttpClient;
class Notifier;

// What a run of the program is given: its folder, the dialog and notification
// seams, the HTTP client, the template service's address, the clock and the
// random source.
struct AppContext {
  QString appPath;               // program folder, ending in a separator
  Dialogs* dialogs = nullptr;    // not owned
  HttpClient* http = nullptr;    // not owned; one for the run
  Notifier* notifier = nullptr;  // not owned; the desktop's tray when none is given
  QString urlTemplate;           // template service base address, ending in "/"
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
  std::function<double()> random;  // [0, 1); seeded from the clock when empty
};

// The template service address the program was built with.
QString defaultTemplateUrl();
