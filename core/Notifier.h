#pragma once
#include <QString>

#include <functional>

class QSystemTrayIcon;

// Desktop notifications: a seam, so that a test sees what the operator would
// be told and clicks it.
class Notifier {
 public:
  virtual ~Notifier() = default;
  // Tells the operator something beside the program's windows; `clicked`
  // runs when the notification is clicked. False when the desktop cannot show
  // one (it has no tray): then nothing is shown.
  virtual bool notify(const QString& title, const QString& text, std::function<void()> clicked) = 0;
};

// The desktop's tray: a balloon message from the program's tray icon, where
// there is a tray.
class TrayNotifier : public Notifier {
 public:
  TrayNotifier();
  ~TrayNotifier() override;
  bool notify(const QString& title, const QString& text, std::function<void()> clicked) override;

 private:
  QSystemTrayIcon* icon_ = nullptr;
  std::function<void()> clicked_;
};
