#include "core/HttpClient.h"

#include "core/Generale.h"
#include "storage/Cp1252.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <curl/curl.h>

#include <memory>
#include <thread>

namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

size_t writeBody(char* ptr, size_t size, size_t nmemb, void* userdata) {
  static_cast<QByteArray*>(userdata)->append(ptr, static_cast<qsizetype>(size * nmemb));
  return size * nmemb;
}

int progress(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<std::atomic<bool>*>(clientp)->load() ? 1 : 0;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// The box shown while an exchange takes longer than a moment.
class BusyBox : public QDialog {
 public:
  explicit BusyBox(std::atomic<bool>* abort) {
    setObjectName(QStringLiteral("busyBox"));
    setWindowTitle(QStringLiteral("Nomenta"));
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Comunicazione con il server in corso…"), this);
    label->setObjectName(QStringLiteral("busyLabel"));
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
    expose(cancel, QStringLiteral("busyCancel"), QStringLiteral("Annulla"));
    layout->addWidget(label);
    layout->addWidget(cancel);
    QObject::connect(cancel, &QPushButton::clicked, this, [this, abort, cancel] {
      abort->store(true);
      cancel->setEnabled(false);
    });
  }

 protected:
  void reject() override {}  // Esc does not hide the box: only "Annulla" abandons
};

}  // namespace

HttpClient::HttpClient(const QString& extraCaFile) {
  static CurlGlobal global;
  curl_ = curl_easy_init();
  curl_easy_setopt(curl_, CURLOPT_COOKIEFILE, "");  // cookie engine on, kept for the run
  for (const char* path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
    const QByteArray system = readFile(QString::fromLatin1(path));
    if (!system.isEmpty()) {
      caBundle_ = system;
      break;
    }
  }
  if (!extraCaFile.isEmpty()) {
    const QByteArray extra = readFile(extraCaFile);
    if (!extra.isEmpty()) caBundle_ += "\n" + extra;
  }
}

HttpClient::~HttpClient() {
  if (curl_) curl_easy_cleanup(curl_);
}

void HttpClient::setTimeouts(long connectMs, long totalMs) {
  connectMs_ = connectMs;
  totalMs_ = totalMs;
}

HttpResponse HttpClient::get(const QString& url) { return perform(url, false, {}, {}); }

HttpResponse HttpClient::post(const QString& url, const QByteArray& body, const QStringList& headers) {
  return perform(url, true, body, headers);
}

HttpResponse HttpClient::transfer(const QByteArray& url, bool isPost, const QByteArray& body,
                                  const QStringList& headers) {
  HttpResponse r;
  CURL* c = curl_;
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caBundle_.isEmpty()) {
    curl_blob blob{const_cast<char*>(caBundle_.constData()), static_cast<size_t>(caBundle_.size()),
                   CURL_BLOB_NOCOPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectMs_);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, totalMs_);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &abort_);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_slist* list = nullptr;
  for (const QString& h : headers) list = curl_slist_append(list, h.toUtf8().constData());
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  if (isPost) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  char err[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);

  const CURLcode rc = curl_easy_perform(c);

  curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, nullptr);
  curl_slist_free_all(list);
  if (rc == CURLE_OK) {
    r.ok = true;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    char* ct = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct);
    if (ct) r.contentType = QString::fromLatin1(ct);
  } else {
    r.aborted = (rc == CURLE_ABORTED_BY_CALLBACK);
    r.error = QString::fromUtf8(err[0] ? err : curl_easy_strerror(rc));
    r.body.clear();
  }
  return r;
}

HttpResponse HttpClient::perform(const QString& url, bool isPost, const QByteArray& body,
                                 const QStringList& headers) {
  if (busy_) {
    HttpResponse r;
    r.error = QStringLiteral("Un'altra comunicazione è in corso.");
    return r;
  }
  busy_ = true;
  abort_ = false;
  const QByteArray u = url.toUtf8();
  HttpResponse result;

  if (!QApplication::instance() || QApplication::instance()->thread() != QThread::currentThread()) {
    result = transfer(u, isPost, body, headers);
  } else {
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker([&] {
      result = transfer(u, isPost, body, headers);
      done = true;
      QMetaObject::invokeMethod(&loop, [] {}, Qt::QueuedConnection);  // wakes the loop
    });
    std::unique_ptr<BusyBox> box;
    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, [&] {
      if (done || !qobject_cast<QApplication*>(QApplication::instance())) return;
      box = std::make_unique<BusyBox>(&abort_);
      box->show();
    });
    delay.start(busyDelayMs_);
    while (!done) {
      // Until the busy box shows, input waits: no second command can start.
      loop.processEvents(box ? QEventLoop::WaitForMoreEvents
                             : QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
    }
    worker.join();
    delay.stop();
    if (box) box->hide();
  }
  if (result.ok) result.text = decode(result.body, result.contentType);
  busy_ = false;
  return result;
}

QString HttpClient::decode(const QByteArray& body, const QString& contentType) {
  QString charset;
  static const QRegularExpression ctRe(QStringLiteral("charset\\s*=\\s*\"?([A-Za-z0-9._:-]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
  const auto m = ctRe.match(contentType);
  if (m.hasMatch()) charset = m.captured(1);
  if (charset.isEmpty()) {
    static const QRegularExpression declRe(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const auto d = declRe.match(QString::fromLatin1(body.left(200)));
    if (d.hasMatch()) charset = d.captured(1);
  }
  const QString cs = charset.toLower().remove(QLatin1Char('_')).remove(QLatin1Char('-'));
  if (cs.isEmpty() || cs == QLatin1String("utf8")) return QString::fromUtf8(body);
  if (cs == QLatin1String("windows1252") || cs == QLatin1String("cp1252"))
    return cp1252::decode(body);
  if (cs == QLatin1String("iso88591") || cs == QLatin1String("latin1") ||
      cs == QLatin1String("usascii") || cs == QLatin1String("ascii") || cs == QLatin1String("l1"))
    return QString::fromLatin1(body);
  QStringDecoder decoder(charset.toLatin1().constData());
  if (decoder.isValid()) return decoder.decode(body);
  return QString::fromUtf8(body);
}
