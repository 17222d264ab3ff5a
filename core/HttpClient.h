#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

typedef void CURL;
class QWidget;

// The outcome of one exchange.
struct HttpResponse {
  bool ok = false;       // a complete answer arrived (whatever its HTTP status)
  bool aborted = false;  // the operator abandoned the exchange
  long status = 0;       // HTTP status
  QByteArray body;
  QString contentType;
  QString text;          // the body decoded by its charset
  QString error;         // what went wrong when !ok
};

// The one HTTP client of a run (libcurl). It keeps the cookies the servers set
// for the whole run, always verifies TLS (system CAs plus an optional extra CA
// file), and has connect and total time-outs. A request runs off the user
// interface thread while the caller waits in a local event loop; after a short
// delay an application-modal busy box lets the operator abandon it.
class HttpClient {
 public:
  // extraCaFile: a PEM file of further trusted CAs; ignored when absent.
  explicit HttpClient(const QString& extraCaFile = QString());
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpResponse get(const QString& url);
  HttpResponse post(const QString& url, const QByteArray& body, const QStringList& headers);

  void setTimeouts(long connectMs, long totalMs);
  void setBusyDelay(int ms) { busyDelayMs_ = ms; }
  // True while an exchange is under way (a nested call is refused).
  bool busy() const { return busy_; }

  // The body as text: the charset of the Content-Type, else the XML
  // declaration's encoding, else UTF-8.
  static QString decode(const QByteArray& body, const QString& contentType);

 private:
  HttpResponse perform(const QString& url, bool isPost, const QByteArray& body,
                       const QStringList& headers);
  HttpResponse transfer(const QByteArray& url, bool isPost, const QByteArray& body,
                        const QStringList& headers);

  CURL* curl_ = nullptr;
  QByteArray caBundle_;
  long connectMs_ = 20000;
  long totalMs_ = 120000;
  int busyDelayMs_ = 500;
  bool busy_ = false;
  std::atomic<bool> abort_{false};
};
