/*
 * Speaks raw HTTP over a verified TLS socket: the constructor connects and shakes hands, send
 * writes bytes as given, and read, readSome and closedByServer take what comes back. pending
 * carries bytes read past one answer into the next read or readSome; each reader first sets the
 * socket time-outs that end blocking reads.
 */
#include "tests/support/RawTls.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

struct TlsConnection::Impl {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;
  int fd = -1;
  bool ok = false;
  std::string pending;  // read past the last answer

  // Blocking SSL_read and SSL_write then give up after `seconds` with EAGAIN instead of waiting
  // forever.
  void timeouts(int seconds) {
    timeval tv{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  // Some bytes, or 0 at the close, or -1 on a time-out or a failure.
  int readChunk(char* buf, int size) {
    const int n = SSL_read(ssl, buf, size);
    if (n > 0) return n;
    return SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN ? 0 : (errno == EAGAIN ? -1 : 0);
  }
};

TlsConnection::TlsConnection(int port, const std::string& caPem, int seconds, const std::string& host)
    : impl_(std::make_unique<Impl>()) {
  Impl& im = *impl_;
  im.fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (im.fd < 0) return;
  im.timeouts(seconds);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool numeric = host != "localhost";
  if (!numeric)
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  else if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
    return;
  if (::connect(im.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
  im.ctx = SSL_CTX_new(TLS_client_method());
  // With SSL_VERIFY_PEER and only the test CA loaded, the handshake fails unless the server's
  // certificate chains to that CA and names the host.
  SSL_CTX_set_verify(im.ctx, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_load_verify_locations(im.ctx, caPem.c_str(), nullptr);
  im.ssl = SSL_new(im.ctx);
  SSL_set_fd(im.ssl, im.fd);
  if (numeric) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(im.ssl), host.c_str());
  } else {
    SSL_set_tlsext_host_name(im.ssl, "localhost");
    SSL_set1_host(im.ssl, "localhost");
  }
  // Every early return above leaves ok false, and then send and read do nothing.
  im.ok = SSL_connect(im.ssl) == 1;
  ERR_clear_error();
}

TlsConnection::~TlsConnection() {
  if (impl_->ssl) SSL_free(impl_->ssl);
  if (impl_->ctx) SSL_CTX_free(impl_->ctx);
  if (impl_->fd >= 0) {
    linger reset{1, 0};  // no TIME_WAIT for hundreds of test connections
    setsockopt(impl_->fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(impl_->fd);
  }
}

bool TlsConnection::ok() const { return impl_->ok; }

bool TlsConnection::send(const std::string& bytes) {
  if (!impl_->ok) return false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    // SSL_write takes an int length, so each write covers at most 64 KiB, resuming where the last
    // one stopped.
    const int n =
        SSL_write(impl_->ssl, bytes.data() + at, static_cast<int>(std::min<std::size_t>(bytes.size() - at, 1 << 16)));
    if (n <= 0) {
      ERR_clear_error();
      return false;
    }
    at += static_cast<std::size_t>(n);
  }
  return true;
}

std::string TlsConnection::Answer::header(const std::string& name) const {
  // The status line is skipped; a header matches when the text before its first colon equals name
  // at the same length, ignoring case: "content-length" finds "Content-Length: 12" and gives "12".
  std::size_t pos = head.find("\r\n");
  while (pos != std::string::npos && pos + 2 < head.size()) {
    const std::size_t end = head.find("\r\n", pos + 2);
    const std::string line = head.substr(pos + 2, (end == std::string::npos ? head.size() : end) - pos - 2);
    const auto colon = line.find(':');
    if (colon != std::string::npos && strncasecmp(line.c_str(), name.c_str(), colon) == 0 && colon == name.size())
      return line.substr(line.find_first_not_of(' ', colon + 1));
    pos = end;
  }
  return {};
}

TlsConnection::Answer TlsConnection::read(int seconds) {
  Answer a;
  Impl& im = *impl_;
  if (!im.ok) return a;
  im.timeouts(seconds);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::string data = std::move(im.pending);
  im.pending.clear();
  char buf[16384];
  std::size_t headEnd;
  // The head ends at the first blank line; none before the deadline, a time-out or the close gives
  // status 0.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
    if (std::chrono::steady_clock::now() > until) return a;
    const int n = im.readChunk(buf, sizeof buf);
    if (n <= 0) return a;
    data.append(buf, static_cast<std::size_t>(n));
  }
  a.head = data.substr(0, headEnd);
  // The status is the number nine characters in, after "HTTP/1.1 ": "HTTP/1.1 404 Not Found" gives
  // 404.
  if (a.head.size() > 12) a.status = std::atoi(a.head.c_str() + 9);
  data.erase(0, headEnd + 4);
  const std::string length = a.header("Content-Length");
  // Without Content-Length the body runs to the close, a time-out or the deadline, kept as it
  // came.
  const bool toClose = length.empty();
  const std::size_t want = toClose ? std::string::npos : std::strtoull(length.c_str(), nullptr, 10);
  while (data.size() < want && std::chrono::steady_clock::now() <= until) {
    const int n = im.readChunk(buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  // Bytes past Content-Length belong to a next answer on the connection and wait in pending.
  if (!toClose && data.size() > want) {
    im.pending = data.substr(want);
    data.resize(want);
  }
  a.body = std::move(data);
  ERR_clear_error();
  return a;
}

std::string TlsConnection::readSome(std::size_t bytes, int seconds) {
  Impl& im = *impl_;
  // Pending bytes come first, all of them, even past `bytes`.
  std::string out = std::move(im.pending);
  im.pending.clear();
  if (!im.ok) return out;
  im.timeouts(seconds);
  char buf[16384];
  while (out.size() < bytes) {
    const int n = im.readChunk(buf, static_cast<int>(std::min(sizeof buf, bytes - out.size())));
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ERR_clear_error();
  return out;
}

bool TlsConnection::closedByServer(int ms) {
  Impl& im = *impl_;
  if (!im.ok) return true;
  im.timeouts(1);
  char buf[4096];
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Bytes already decrypted inside OpenSSL are read without polling; otherwise poll waits for
    // what is left of `ms`, and silence until then means still open.
    if (SSL_pending(im.ssl) == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{im.fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count()))) <= 0) return false;
    }
    const int n = SSL_read(im.ssl, buf, sizeof buf);
    if (n > 0) continue;  // an answer to a request that never ended: drop it
    // A close_notify or any failure other than the one-second time-out counts as closed; a
    // time-out goes round again.
    const bool timedOut = SSL_get_error(im.ssl, n) != SSL_ERROR_ZERO_RETURN && errno == EAGAIN;
    ERR_clear_error();
    if (!timedOut) return true;
  }
}

TlsConnection::Answer rawRequest(int port, const std::string& caPem, const std::string& bytes, int seconds,
                                 const std::string& host) {
  TlsConnection c(port, caPem, seconds, host);
  // A server may answer (and hang up) before the request is all sent, as it
  // does to a head too large: what it answered is read all the same, as a
  // careful client watches for an early answer while it is sending. A
  // connection never made reads no answer.
  c.send(bytes);
  return c.read(seconds);
}
