/*
 * Shows desktop messages as balloons from one tray icon, which is made at the first message the
 * tray can show and kept until the notifier is destroyed.
 */
#include "core/Notifier.h"

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>

TrayNotifier::TrayNotifier() = default;

TrayNotifier::~TrayNotifier() { delete icon_; }

bool TrayNotifier::notify(const QString& title, const QString& text, std::function<void()> clicked) {
  if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) return false;
  if (!icon_) {
    icon_ = new QSystemTrayIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
    icon_->setToolTip(QStringLiteral("Nomenta"));
    QObject::connect(icon_, &QSystemTrayIcon::messageClicked, [this] {
      if (clicked_) clicked_();
    });
    icon_->show();
  }
  // Replaced at every message, so a click on an older balloon that is still shown runs the newest
  // message's action.
  clicked_ = std::move(clicked);
  icon_->showMessage(title, text, QSystemTrayIcon::Information, 10000);
  return true;
}
