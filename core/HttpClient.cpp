/*
 * Sends HTTPS requests through libcurl and returns an HttpResponse. get and post both go through
 * perform, which refuses a nested call, clears the abort flag, runs transfer on a worker thread
 * via waitOffThread, and then decodes the body on the caller's thread. transfer builds a fresh
 * easy handle each time and attaches one of two shares made at the first transfer, the CA bundle
 * read once by TransferSetup, and a Sink that caps the body.
 */
#include "core/HttpClient.h"

#include "core/BusyWait.h"
#include "storage/Cp1252.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <curl/curl.h>

#include <mutex>

namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// The body received so far and the most it may grow to.
struct Sink {
  QByteArray* body;
  qsizetype max;
  bool tooLarge = false;
};

// Receives the body already decompressed. With 100 bytes left under max, a 200-byte chunk is
// refused whole: tooLarge is set, and returning 0 fails the transfer, which transfer reports as
// the size limit.
size_t writeBody(char* ptr, size_t size, size_t nmemb, void* userdata) {
  auto* sink = static_cast<Sink*>(userdata);
  const qsizetype n = static_cast<qsizetype>(size * nmemb);
  if (sink->body->size() + n > sink->max) {
    sink->tooLarge = true;
    return 0;  // ends the transfer with a write error
  }
  sink->body->append(ptr, n);
  return size * nmemb;
}

int progress(void* clientp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK. The flag is read on the
  // transfer thread while another thread may set it.
  return static_cast<std::atomic<bool>*>(clientp)->load() ? 1 : 0;
}

// One transfer runs at a time, but on a worker thread of its own: the share's
// data is still guarded, so that no two threads ever touch it at once.
std::mutex& shareLock(curl_lock_data data) {
  // One mutex for each kind of shared data, indexed by curl_lock_data and common to both shares.
  static std::mutex locks[CURL_LOCK_DATA_LAST];
  return locks[data];
}

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) { shareLock(data).lock(); }

void unlockShare(CURL*, curl_lock_data data, void*) { shareLock(data).unlock(); }

// What the transfers of one direction keep between them.
CURLSH* newShare(bool cookies) {
  CURLSH* sh = curl_share_init();
  curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, lockShare);
  curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, unlockShare);
  curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  if (cookies) curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  return sh;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  // A missing or unreadable file yields an empty array, which callers treat as no file.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

}  // namespace

// A function-local static, so curl_global_init runs at most once and concurrent first callers wait
// for it.
void curlGlobalInit() { static CurlGlobal global; }

QString HttpResponse::reason() const {
  // Checked first, because an abandoned transfer is also not ok.
  if (aborted) return QStringLiteral("comunicazione annullata dall'operatore");
  if (!ok) return error;
  if (status < 400) return QString();
  // The page's first line of text, without its markup, cut to a sane length.
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  QString line;
  // Only the first 4096 characters are searched. A 503 page of "<html><body>" and then
  // "<h1>Unavailable</h1>" skips the first line, which is empty once its tags go, and gives "HTTP
  // 503: Unavailable".
  for (const QString& l : text.left(4096).split(QLatin1Char('\n'))) {
    line = QString(l).remove(tag).simplified();
    if (!line.isEmpty()) break;
  }
  QString out = QStringLiteral("HTTP %1").arg(status);
  if (!line.isEmpty()) out += QStringLiteral(": ") + line.left(200);
  return out;
}

void setTransferBasics(CURL* c, const QByteArray& caBundle, long connectMs, long totalMs, std::atomic<bool>* abort) {
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caBundle.isEmpty()) {
    // The bundle outlives the transfer: it belongs to the client.
    curl_blob blob{const_cast<char*>(caBundle.constData()), static_cast<size_t>(caBundle.size()), CURL_BLOB_NOCOPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, totalMs);
  // NOSIGNAL is needed because the transfer runs off the main thread. NOPROGRESS 0 is what makes
  // libcurl call progress at all.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, abort);
}

QByteArray trustedCaBundle(const QString& extraCaFile) {
  QByteArray bundle;
  // The first system bundle that reads non-empty is used. The extra file is appended after a
  // newline so that two PEM blocks never run together.
  for (const char* path : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
    bundle = readFile(QString::fromLatin1(path));
    if (!bundle.isEmpty()) break;
  }
  if (!extraCaFile.isEmpty()) {
    const QByteArray extra = readFile(extraCaFile);
    if (!extra.isEmpty()) bundle += "\n" + extra;
  }
  return bundle;
}

const QByteArray& TransferSetup::caBundle() {
  // The first caller does the set-up while concurrent callers wait; later calls return the cached
  // bundle.
  std::call_once(once_, [this] {
    curlGlobalInit();
    caBundle_ = trustedCaBundle(extraCaFile_);
  });
  return caBundle_;
}

HttpClient::HttpClient(const QString& extraCaFile) : setup_(extraCaFile) {}

HttpClient::~HttpClient() {
  if (epp_) curl_share_cleanup(epp_);
  if (plain_) curl_share_cleanup(plain_);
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
  const QByteArray& caBundle = setup_.caBundle();
  // Both shares are created together, once, on the worker thread of the first transfer.
  std::call_once(sharesOnce_, [this] {
    epp_ = newShare(true);
    plain_ = newShare(false);
  });
  CURL* c = curl_easy_init();
  if (!c) {
    r.error = QStringLiteral("libcurl non disponibile");
    return r;
  }
  curl_easy_setopt(c, CURLOPT_SHARE, isPost ? epp_ : plain_);
  // The registry's cookies: the engine on, its jar in the share for the run.
  if (isPost) curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
  Sink sink{&r.body, maxBody_};
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  setTransferBasics(c, caBundle, connectMs_, totalMs_, &abort_);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  // A declared Content-Length over the limit fails before the body arrives; writeBody catches the
  // rest, counting bodies after decompression.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBody_));
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_slist* list = nullptr;
  for (const QString& h : headers) list = curl_slist_append(list, h.toUtf8().constData());
  // An empty Expect: drops the 100-continue header that libcurl adds to larger POSTs, so the body
  // is sent at once.
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
  if (isPost) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    // libcurl does not copy the body, so it must stay alive until curl_easy_perform returns.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
  } else {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  }
  char err[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, err);

  const CURLcode rc = curl_easy_perform(c);
  curl_slist_free_all(list);
  if (rc == CURLE_OK) {
    r.ok = true;
    // A 4xx or 5xx answer still counts as ok here; answered() tells them apart.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
    char* ct = nullptr;
    curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &ct);
    if (ct) r.contentType = QString::fromLatin1(ct);
  } else {
    r.aborted = (rc == CURLE_ABORTED_BY_CALLBACK);
    r.error = sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED
                  ? QStringLiteral("Risposta oltre il limite di %1 byte.").arg(maxBody_)
                  : QString::fromUtf8(err[0] ? err : curl_easy_strerror(rc));
    r.body.clear();
  }
  curl_easy_cleanup(c);  // its connection stays in the share for the next transfer
  return r;
}

HttpResponse HttpClient::perform(const QString& url, bool isPost, const QByteArray& body, const QStringList& headers) {
  // A second request while one is under way is refused rather than run beside it.
  if (busy_) {
    HttpResponse r;
    r.error = QStringLiteral("Un'altra comunicazione è in corso.");
    return r;
  }
  busy_ = true;
  abort_ = false;
  const QByteArray u = url.toUtf8();
  HttpResponse result;

  waitOffThread([&] { result = transfer(u, isPost, body, headers); }, abort_, busyDelayMs_);
  // Decoding happens here, after the wait, and only for a complete answer.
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
  // Names are compared lower-case without _ or -, so "ISO-8859-1" and "iso_8859_1" both become
  // iso88591 and are read as Latin-1.
  const QString cs = charset.toLower().remove(QLatin1Char('_')).remove(QLatin1Char('-'));
  if (cs.isEmpty() || cs == QLatin1String("utf8")) return QString::fromUtf8(body);
  if (cs == QLatin1String("windows1252") || cs == QLatin1String("cp1252")) return cp1252::decode(body);
  if (cs == QLatin1String("iso88591") || cs == QLatin1String("latin1") || cs == QLatin1String("usascii") ||
      cs == QLatin1String("ascii") || cs == QLatin1String("l1"))
    return QString::fromLatin1(body);
  // Other names go to QStringDecoder; a name it does not know falls back to UTF-8.
  QStringDecoder decoder(charset.toLatin1().constData());
  if (decoder.isValid()) return decoder.decode(body);
  return QString::fromUtf8(body);
}
