#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <utility>

typedef void CURL;
typedef void CURLSH;
class QWidget;

// libcurl's global set-up, once for the run.
void curlGlobalInit();
// The CAs every TLS peer is verified against: the system's, plus the PEM file
// extraCaFile when it exists.
QByteArray trustedCaBundle(const QString& extraCaFile);

// What transfers need before the first one: libcurl's global set-up (which
// loads libcurl and its TLS library) and the trusted CAs, read then rather
// than at start-up. Safe from any thread; the bundle lasts as long as this.
class TransferSetup {
 public:
  explicit TransferSetup(QString extraCaFile) : extraCaFile_(std::move(extraCaFile)) {}
  const QByteArray& caBundle();

 private:
  QString extraCaFile_;
  std::once_flag once_;
  QByteArray caBundle_;
};

// What every transfer of the program sets on its handle: TLS verified against
// caBundle, the connect and total time-outs, no signals, and abort checked
// while it runs (an abandoned transfer ends with CURLE_ABORTED_BY_CALLBACK).
void setTransferBasics(CURL* c, const QByteArray& caBundle, long connectMs, long totalMs, std::atomic<bool>* abort);

// The outcome of one exchange.
struct HttpResponse {
  bool ok = false;       // a complete answer arrived (whatever its HTTP status)
  bool aborted = false;  // the operator abandoned the exchange
  long status = 0;       // HTTP status
  QByteArray body;
  QString contentType;
  QString text;   // the body decoded by its charset
  QString error;  // what went wrong when !ok

  // An answer of the peer: a complete body under an HTTP status below 400. An
  // error page is no answer.
  bool answered() const { return ok && status < 400; }
  // Why there is no answer: the operator abandoned it, libcurl's account, or
  // the HTTP status and the first line of the page.
  QString reason() const;
};

// The one HTTP client of a run (libcurl). POST carries the EPP exchanges and
// keeps the registry's cookies for the whole run; GET fetches templates and
// neither sends nor keeps a cookie, so the registry's session never reaches the
// template service. Every transfer runs on an easy handle of its own; what
// lasts between transfers (open connections, TLS sessions, name look-ups and,
// for POST, the cookies) lives in one share per direction. A kept connection
// that the server has closed is thus replaced by a fresh one every time: no
// count of dead connections builds up over a run. TLS is always verified
// (system CAs plus an optional extra CA file), there are connect and total
// time-outs, and an answer larger than
// maxBody once decompressed fails the exchange. A request runs off the user
// interface thread while the caller waits (waitOffThread); the operator can
// abandon it from the busy box.
class HttpClient {
 public:
  // extraCaFile: a PEM file of further trusted CAs; ignored when absent.
  explicit HttpClient(const QString& extraCaFile = QString());
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpResponse get(const QString& url);
  HttpResponse post(const QString& url, const QByteArray& body, const QStringList& headers);

  // The largest answer accepted, after decompression.
  static constexpr qsizetype kMaxBody = 16 * 1024 * 1024;

  void setTimeouts(long connectMs, long totalMs);
  void setMaxBody(qsizetype bytes) { maxBody_ = bytes; }
  void setBusyDelay(int ms) { busyDelayMs_ = ms; }
  // True while an exchange is under way (a nested call is refused).
  bool busy() const { return busy_; }

  // The body as text: the charset of the Content-Type, else the XML
  // declaration's encoding, else UTF-8.
  static QString decode(const QByteArray& body, const QString& contentType);

 private:
  HttpResponse perform(const QString& url, bool isPost, const QByteArray& body, const QStringList& headers);
  HttpResponse transfer(const QByteArray& url, bool isPost, const QByteArray& body, const QStringList& headers);

  TransferSetup setup_;
  std::once_flag sharesOnce_;  // the shares are made at the first transfer
  CURLSH* epp_ = nullptr;      // POST: connections and the registry's cookies
  CURLSH* plain_ = nullptr;    // GET: connections only
  long connectMs_ = 20000;
  long totalMs_ = 120000;
  int busyDelayMs_ = 500;
  qsizetype maxBody_ = kMaxBody;
  bool busy_ = false;
  std::atomic<bool> abort_{false};
};
