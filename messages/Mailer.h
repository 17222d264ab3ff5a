#pragma once
#include "core/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <atomic>

// Where and how a mail goes: the forwarding settings of the main window.
struct MailSettings {
  QString host;
  int port = 25;
  bool ssl = false;   // implicit TLS on port 465, STARTTLS required on any other port
  bool auth = false;  // log in; without it no credentials go out
  QString user, password;
  QString from, to;
};

// Sends one mail over SMTP (libcurl): an HTML body with a plain-text
// alternative. The server's certificate is verified like the registry's. A
// transfer runs off the user-interface thread through the same wait as the
// HTTP client, with a 10 s connect time-out.
class Mailer {
 public:
  explicit Mailer(const QString& extraCaFile = QString());

  // The longest Subject, in characters: a longer one is cut (the whole text
  // is in the body).
  static constexpr qsizetype kMaxSubject = 200;

  // The empty text on success, else what went wrong.
  QString send(const MailSettings& s, const QString& subject, const QString& html, const QString& plain);

  void setBusyDelay(int ms) { busyDelayMs_ = ms; }
  void setTimeouts(long connectMs, long totalMs);

  // The whole message as it goes on the wire (for tests of its form).
  static QByteArray compose(const MailSettings& s, const QString& subject, const QString& html, const QString& plain,
                            const QByteArray& boundary);

 private:
  QString transfer(const MailSettings& s, const QByteArray& message);

  TransferSetup setup_;
  long connectMs_ = 10000;
  long totalMs_ = 60000;
  int busyDelayMs_ = 500;
  std::atomic<bool> abort_{false};
};
