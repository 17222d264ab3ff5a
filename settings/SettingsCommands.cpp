// The settings routines of the main window: the settings window and the
// switch of automatic polling that its save (and the start-up) throws.
#include "core/Form1.h"
#include "settings/settings.h"

#include <QTimer>

settings* Form1::settingsWindow() const { return settings_; }

void Form1::btnsettings_Click() {
  openWindow(settings_, [](settings& w) { return w.loaded(); });
}

void Form1::start_timer() {
  if (Timer1->isActive()) return;
  Timer1->start(60000);
}

void Form1::ferma_timer() { Timer1->stop(); }
