#pragma once
// A TLS client that sends raw bytes: a request exactly as the fuzzer made it.
// The server's certificate is verified against the run's own CA.
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace fuzz {

class RawTlsClient {
 public:
  explicit RawTlsClient(const std::string& caPem) : ctx_(SSL_CTX_new(TLS_client_method())) {
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_load_verify_locations(ctx_, caPem.c_str(), nullptr);
  }
  ~RawTlsClient() { SSL_CTX_free(ctx_); }

  // Why the last exchange made no TLS session.
  const std::string& why() const { return why_; }

  // Sends the bytes, closes the sending side and reads the answer until the
  // server closes or `seconds` pass. False when no TLS session could be made.
  bool exchange(int port, const std::string& bytes, int seconds, std::string* answer, bool* timedOut) {
    return exchange(port, std::vector<std::string>{bytes}, 0, seconds, answer, timedOut);
  }

  // The same with the request written in pieces, `pauseMs` apart: a slow client.
  bool exchange(int port, const std::vector<std::string>& pieces, int pauseMs, int seconds, std::string* answer,
                bool* timedOut) {
    answer->clear();
    *timedOut = false;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    timeval tv{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    // From a source address of its own in 127/8: thousands of connections a
    // minute would otherwise meet their own earlier ones still in TIME_WAIT
    // on the server's side, and fail for reasons of the test, not the service.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000000u | (1u + static_cast<uint32_t>(std::rand()) % 0xFFFFFEu));
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    why_.clear();
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      why_ = std::string("connect: ") + std::strerror(errno);
    } else {
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      SSL_set_tlsext_host_name(ssl, "localhost");
      SSL_set1_host(ssl, "localhost");
      const int handshake = retrying(ssl, [&] { return SSL_connect(ssl); });
      if (handshake != 1) {
        const int e = SSL_get_error(ssl, handshake);
        char text[256] = "";
        ERR_error_string_n(ERR_peek_error(), text, sizeof text);
        why_ = "handshake: SSL error " + std::to_string(e) + ", errno " + std::strerror(errno) + ", " + text;
      } else {
        ok = true;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
          if (i > 0 && pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
          if (!pieces[i].empty() &&
              retrying(ssl, [&] { return SSL_write(ssl, pieces[i].data(), static_cast<int>(pieces[i].size())); }) <= 0)
            break;
        }
        // close_notify and a TCP half-close: the request ends here, and a
        // server waiting on the socket for a next request sees it at once.
        SSL_shutdown(ssl);
        ::shutdown(fd, SHUT_WR);
        char buf[16384];
        for (;;) {
          const int n = retrying(ssl, [&] { return SSL_read(ssl, buf, sizeof buf); });
          if (n > 0) {
            answer->append(buf, static_cast<size_t>(n));
            continue;
          }
          const int e = SSL_get_error(ssl, n);
          if (e == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK)) *timedOut = true;
          break;
        }
      }
      SSL_free(ssl);
      ERR_clear_error();
    }
    // Reset rather than wait: thousands of connections a minute would
    // otherwise hold every local port in TIME_WAIT.
    linger reset{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(fd);
    return ok;
  }

 private:
  // An operation again when a signal cut its system call short (libFuzzer's
  // own timer ticks every second); a time-out (EAGAIN) is no reason to retry.
  template <typename Op>
  static int retrying(SSL* ssl, Op op) {
    for (;;) {
      errno = 0;
      const int n = op();
      if (n > 0) return n;
      const int e = SSL_get_error(ssl, n);
      if ((e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_SYSCALL) && errno == EINTR) continue;
      return n;
    }
  }

  SSL_CTX* ctx_;
  std::string why_;
};

}  // namespace fuzz
