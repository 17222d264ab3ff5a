#include "messages/Mailer.h"

#include "core/BusyWait.h"
#include "core/HttpClient.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <curl/curl.h>

#include <algorithm>
#include <cstring>

namespace {

struct Upload {
  const QByteArray* data;
  qsizetype sent = 0;
};

size_t readBody(char* buffer, size_t size, size_t nitems, void* userdata) {
  auto* up = static_cast<Upload*>(userdata);
  const qsizetype left = up->data->size() - up->sent;
  const qsizetype n = std::min<qsizetype>(left, static_cast<qsizetype>(size * nitems));
  std::memcpy(buffer, up->data->constData() + up->sent, static_cast<size_t>(n));
  up->sent += n;
  return static_cast<size_t>(n);
}

// A header value on one line: no CR or LF can start a header of its own.
QString oneLine(QString s) {
  s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return s;
}

// An address as SMTP takes it: angle brackets, nothing that could end the command.
QByteArray address(const QString& a) {
  QString s = oneLine(a).trimmed();
  s.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
  return "<" + s.toUtf8() + ">";
}

// The Subject header: the text on one line, cut to a sane length, as RFC 2047
// encoded words of at most 75 characters, one a line, so that no header line
// passes the 998 characters that RFC 5322 allows whatever the text.
QByteArray subjectHeader(const QString& subject) {
  QString text = oneLine(subject);
  if (text.size() > Mailer::kMaxSubject) {
    text.truncate(Mailer::kMaxSubject - 1);
    if (text.back().isHighSurrogate()) text.chop(1);
    text += QChar(0x2026);
  }
  QByteArray out = "Subject:";
  QByteArray chunk;
  auto flush = [&] {
    if (chunk.isEmpty()) return;
    if (out.size() > 8) out += "\r\n";
    out += " =?UTF-8?B?" + chunk.toBase64() + "?=";
    chunk.clear();
  };
  // 42 bytes give 56 characters of base64: with its markers, 68 a word and at
  // most 77 a line, the header's name included. A character is never split
  // between two words.
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray bytes = text.mid(i, n).toUtf8();
    if (chunk.size() + bytes.size() > 42) flush();
    chunk += bytes;
    i += n - 1;
  }
  flush();
  if (out.size() == 8) out += " ";
  return out + "\r\n";
}

// Base64 in lines of 76 characters.
QByteArray base64Lines(const QByteArray& data) {
  const QByteArray b = data.toBase64();
  QByteArray out;
  for (qsizetype i = 0; i < b.size(); i += 76) out += b.mid(i, 76) + "\r\n";
  return out;
}

}  // namespace

Mailer::Mailer(const QString& extraCaFile) : setup_(extraCaFile) {}

void Mailer::setTimeouts(long connectMs, long totalMs) {
  connectMs_ = connectMs;
  totalMs_ = totalMs;
}

QByteArray Mailer::compose(const MailSettings& s, const QString& subject, const QString& html, const QString& plain,
                           const QByteArray& boundary) {
  const QByteArray date = QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1();
  QByteArray m;
  m += "From: " + address(s.from) + "\r\n";
  m += "To: " + address(s.to) + "\r\n";
  m += subjectHeader(subject);
  m += "Date: " + date + "\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/alternative; boundary=\"" + boundary + "\"\r\n\r\n";
  m += "--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  m += base64Lines(plain.toUtf8());
  m += "--" + boundary + "\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  m += base64Lines(html.toUtf8());
  m += "--" + boundary + "--\r\n";
  return m;
}

QString Mailer::send(const MailSettings& s, const QString& subject, const QString& html, const QString& plain) {
  const QByteArray boundary = "=_nomenta_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
  const QByteArray message = compose(s, subject, html, plain, boundary);
  QString error;
  abort_ = false;
  waitOffThread([&] { error = transfer(s, message); }, abort_, busyDelayMs_);
  return error;
}

QString Mailer::transfer(const MailSettings& s, const QByteArray& message) {
  const QByteArray& caBundle = setup_.caBundle();
  CURL* c = curl_easy_init();
  if (!c) return QStringLiteral("libcurl non disponibile");
  const bool implicitTls = s.ssl && s.port == 465;
  const QByteArray url =
      (implicitTls ? "smtps://" : "smtp://") + oneLine(s.host).trimmed().toUtf8() + ":" + QByteArray::number(s.port);
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  if (s.ssl) curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  setTransferBasics(c, caBundle, connectMs_, totalMs_, &abort_);
  // Every wait for a server's reply is bounded, the one for the closing QUIT
  // included (which the total time-out does not cover).
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::clamp((totalMs_ + 999) / 1000, 1L, 10L));
  const QByteArray user = s.user.toUtf8(), password = s.password.toUtf8();
  if (s.auth) {
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
  }
  const QByteArray from = address(s.from), to = address(s.to);
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
  curl_slist* rcpt = curl_slist_append(nullptr, to.constData());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
  Upload up{&message};
  curl_easy_setopt(c, CURLOPT_READFUNCTION, readBody);
  curl_easy_setopt(c, CURLOPT_READDATA, &up);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
  char err[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);
  const CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(rcpt);
  curl_easy_cleanup(c);
  if (rc == CURLE_OK) return QString();
  return QString::fromUtf8(err[0] ? err : curl_easy_strerror(rc));
}
