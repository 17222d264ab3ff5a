/*
 * Runs the test SMTP server script under python3 with the mode, a temporary spool folder, the
 * certificate files, a port and a reply delay. It learns the bound port from a "ready N" line the
 * script prints. received reads the spool folder back as numbered pairs of files, N.json with the
 * metadata and N.eml with the raw message. mimePart and mimeSubject pull a decoded base64 part and
 * the decoded Subject out of raw message bytes, for use in assertions.
 */
#include "tests/support/SmtpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

SmtpServer::SmtpServer(const QString& mode, const TlsFiles& tls, int port, double replyDelaySeconds) {
  proc_.start(QStringLiteral("/usr/bin/python3"),
              {QString::fromStdString(sourceDir() + "/tests/support/smtp_server.py"), mode, dir_.path(),
               QString::fromStdString(tls.serverPem), QString::fromStdString(tls.serverKey), QString::number(port),
               QString::number(replyDelaySeconds)});
  // If the process fails to start or exits early, the constructor returns with port_ still 0
  // instead of throwing, and started() then reports false.
  if (!proc_.waitForStarted(5000)) return;
  // At most 100 waits of 200 ms, about 20 seconds, skipping any line until one starts with "ready
  // ": "ready 2525" gives port 2525.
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
  // Killed rather than terminated, then waited for up to five seconds.
  proc_.kill();
  proc_.waitForFinished(5000);
}

std::vector<SmtpServer::Received> SmtpServer::received() const {
  std::vector<Received> out;
  // Numbering starts at 1 and stops at the first n whose .json or .eml cannot be opened, so a gap
  // ends the list.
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
  // The part's body begins after the first blank line following its Content-Type header; body + 4
  // skips that CRLF CRLF.
  const qsizetype body = message.indexOf("\r\n\r\n", at);
  // The body ends at the next CRLF followed by the "--" of a boundary line.
  const qsizetype end = message.indexOf("\r\n--", body);
  QByteArray b64 = message.mid(body + 4, end - body - 4);
  // Base64 bodies are broken into lines; the CRLFs are removed before decoding.
  b64.replace("\r\n", "");
  return QString::fromUtf8(QByteArray::fromBase64(b64));
}

QString mimeSubject(const QByteArray& message, QList<QByteArray>* rawSubject) {
  const qsizetype headerEnd = message.indexOf("\r\n\r\n");
  // Only the header block, up to the first blank line, is searched.
  const QList<QByteArray> lines = message.left(headerEnd).split('\n');
  QByteArray value;
  bool in = false;
  for (QByteArray line : lines) {
    if (line.endsWith('\r')) line.chop(1);
    // A line starting with a space or tab continues the Subject; it is appended with its leading
    // blank, which the encoded-word match below ignores.
    if (in && (line.startsWith(' ') || line.startsWith('\t'))) {
      value += line;
      if (rawSubject) rawSubject->append(line);
      continue;
    }
    // The first unindented line after the Subject ends it.
    if (in) break;
    if (line.startsWith("Subject:")) {
      in = true;
      value = line.mid(8);
      if (rawSubject) rawSubject->append(line);
    }
  }
  // Encoded words, the blanks between them dropped.
  QByteArray bytes;
  static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?="));
  // Only UTF-8 B-encoded words are decoded and concatenated; any text between or outside them,
  // including blanks, is dropped.
  auto it = word.globalMatch(QString::fromLatin1(value));
  while (it.hasNext()) bytes += QByteArray::fromBase64(it.next().captured(1).toLatin1());
  return QString::fromUtf8(bytes);
}
