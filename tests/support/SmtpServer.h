#pragma once
#include "tests/support/TestTls.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <vector>

// A real SMTP server (python3-aiosmtpd) on loopback for the mail tests:
// "plain", "starttls" (required) or "smtps" (implicit TLS), offering AUTH for
// "utente" / "segreta", with the given certificate. replyDelay holds back the
// answer to each message's final dot (the message is already received).
class SmtpServer {
 public:
  struct Received {
    QJsonObject meta;  // from, to, login, auth_attempts, tls
    QByteArray message;
  };
  SmtpServer(const QString& mode, const TlsFiles& tls, int port = 0, double replyDelaySeconds = 0);
  ~SmtpServer();
  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  std::vector<Received> received() const;

 private:
  QTemporaryDir dir_;
  QProcess proc_;
  int port_ = 0;
};

// The text of a part of a MIME message: the base64 body of the part with this
// content type, decoded; "" when absent.
QString mimePart(const QByteArray& message, const QByteArray& contentType);
// The decoded Subject of a message, its folded lines and encoded words joined;
// rawSubject, when given, receives the header's lines as they came.
QString mimeSubject(const QByteArray& message, QList<QByteArray>* rawSubject = nullptr);
