/*
 * Opens misbehaving connections to a loopback service and holds them while the object lives:
 * silent TCP sockets, sockets stuck inside a TLS handshake, TLS connections fed a request head
 * byte by byte from a background thread, or left unread. postChunked sends one large upload, and
 * residentKb reads a process's memory from /proc for comparison.
 */
#include "tests/support/HostileClients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace {

int tcpConnect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  ::close(fd);
  return -1;
}

}  // namespace

SilentConnections::SilentConnections(int port, int count) {
  for (int i = 0; i < count; ++i) {
    const int fd = tcpConnect(port);
    // Failed connects are dropped, so open() can be less than count.
    if (fd >= 0) fds_.push_back(fd);
  }
}

SilentConnections::~SilentConnections() {
  for (int fd : fds_) ::close(fd);
}

StuckHandshakes::StuckHandshakes(int port, int count) : SilentConnections(port, count) {
  // A handshake record of 512 bytes announced, 4 of them sent.
  const unsigned char hello[] = {0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xfc};
  for (int fd : fds_) [[maybe_unused]] const ssize_t n = ::send(fd, hello, sizeof hello, MSG_NOSIGNAL);
}

Slowloris::Slowloris(int port, const std::string& caPem, int count, const std::string& path, int pauseMs) {
  for (int i = 0; i < count; ++i) {
    auto c = std::make_unique<TlsConnection>(port, caPem, 5);
    if (c->ok() && c->send("GET " + path + " HTTP/1.1\r\nHost: localhost\r\n")) conns_.push_back(std::move(c));
  }
  // gone_ is sized once conns_ is final, before the thread starts reading both.
  gone_.assign(conns_.size(), 0);
  thread_ = std::thread([this, pauseMs] {
    const std::string header = "X-Lento: ";
    for (std::size_t step = 0; !stop_; ++step) {
      for (std::size_t i = 0; i < conns_.size() && !stop_; ++i) {
        std::lock_guard<std::mutex> lock(mu_);
        // Each pass gives every live connection the next character of the header, cycling: step 0
        // sends 'X' to each, step 8 the space, step 9 'X' again; a failed send marks it gone for
        // good.
        if (!gone_[i] && !conns_[i]->send(std::string(1, header[step % header.size()]))) gone_[i] = 1;
      }
      // The pause is slept in 20 ms slices so the destructor's stop_ is seen within about 20 ms.
      for (int waited = 0; waited < pauseMs && !stop_; waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

Slowloris::~Slowloris() {
  stop_ = true;
  thread_.join();
}

int Slowloris::closed() {
  // The lock keeps this from reading a connection while the thread sends on it; closedByServer(0)
  // only looks, without waiting.
  std::lock_guard<std::mutex> lock(mu_);
  int n = 0;
  for (std::size_t i = 0; i < conns_.size(); ++i) {
    if (!gone_[i] && conns_[i]->closedByServer(0)) gone_[i] = 1;
    n += gone_[i];
  }
  return n;
}

SlowReaders::SlowReaders(int port, const std::string& caPem, int count, const std::string& target) {
  for (int i = 0; i < count; ++i) {
    auto c = std::make_unique<TlsConnection>(port, caPem, 5);
    if (c->ok() && c->send("GET " + target + " HTTP/1.1\r\nHost: localhost\r\n\r\n")) conns_.push_back(std::move(c));
  }
}

int postChunked(int port, const std::string& caPem, const std::string& path, std::size_t bytes) {
  TlsConnection c(port, caPem, 10);
  if (!c.send("POST " + path +
              " HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/xml\r\n"
              "Transfer-Encoding: chunked\r\n\r\n"))
    return 0;
  const std::string block(64 * 1024, 'x');
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", block.size());
  // Whole 64 KiB chunks go until at least `bytes` were sent: 100000 bytes makes two chunks, 131072
  // bytes; 0 sends none. A failed send stops early, but the last chunk and the read still run.
  for (std::size_t sent = 0; sent < bytes; sent += block.size())
    if (!c.send(size + block + "\r\n")) break;
  c.send("0\r\n\r\n");
  return c.read(10).status;
}

long residentKb(long long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}
