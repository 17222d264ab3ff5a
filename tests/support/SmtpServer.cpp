#include "tests/support/SmtpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

SmtpServer::SmtpServer(const QString& mode, const TlsFiles& tls, int port) {
  proc_.start(QStringLiteral("/usr/bin/python3"),
              {QString::fromStdString(sourceDir() + "/tests/support/smtp_server.py"), mode, dir_.path(),
               QString::fromStdString(tls.serverPem), QString::fromStdString(tls.serverKey), QString::number(port)});
  if (!proc_.waitForStarted(5000)) return;
  for (int i = 0; i < 100 && port_ == 0; ++i) {
    if (!proc_.waitForReadyRead(200)) {
      if (proc_.state() != QProcess::Running) return;
      continue;
    }
    const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
    if (line.startsWith(QStringLiteral("ready "))) port_ = line.mid(6).toInt();
  }
}

SmtpServer::~SmtpServer() {
  proc_.kill();
  proc_.waitForFinished(5000);
}

std::vector<SmtpServer::Received> SmtpServer::received() const {
  std::vector<Received> out;
  for (int n = 1;; ++n) {
    QFile meta(dir_.filePath(QStringLiteral("%1.json").arg(n)));
    QFile eml(dir_.filePath(QStringLiteral("%1.eml").arg(n)));
    if (!meta.open(QIODevice::ReadOnly) || !eml.open(QIODevice::ReadOnly)) break;
    out.push_back({QJsonDocument::fromJson(meta.readAll()).object(), eml.readAll()});
  }
  return out;
}

QString mimePart(const QByteArray& message, const QByteArray& contentType) {
  const qsizetype at = message.indexOf("Content-Type: " + contentType);
  if (at < 0) return QString();
  const qsizetype body = message.indexOf("\r\n\r\n", at);
  const qsizetype end = message.indexOf("\r\n--", body);
  QByteArray b64 = message.mid(body + 4, end - body - 4);
  b64.replace("\r\n", "");
  return QString::fromUtf8(QByteArray::fromBase64(b64));
}

QString mimeSubject(const QByteArray& message) {
  const auto m = QRegularExpression(QStringLiteral("\\nSubject: =\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?=\\r\\n"))
                     .match(QString::fromLatin1(message));
  return m.hasMatch() ? QString::fromUtf8(QByteArray::fromBase64(m.captured(1).toLatin1())) : QString();
}
