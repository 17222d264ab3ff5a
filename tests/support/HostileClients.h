#pragma once
#include "tests/support/RawTls.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Clients that misbehave, to prove a service stands up to them.

// TCP connections to a loopback port that say nothing; closed when destroyed.
class SilentConnections {
 public:
  SilentConnections(int port, int count);
  ~SilentConnections();
  int open() const { return static_cast<int>(fds_.size()); }

 protected:
  std::vector<int> fds_;
};

// TCP connections that begin a TLS handshake and never finish it: the first
// bytes of a ClientHello, then nothing.
class StuckHandshakes : public SilentConnections {
 public:
  StuckHandshakes(int port, int count);
};

// TLS connections that send a request's head one byte at a time, a byte per
// connection every `pauseMs`, and never end it.
class Slowloris {
 public:
  Slowloris(int port, const std::string& caPem, int count, const std::string& path, int pauseMs);
  ~Slowloris();
  int open() const { return static_cast<int>(conns_.size()); }
  // How many the server has closed so far.
  int closed();

 private:
  std::vector<std::unique_ptr<TlsConnection>> conns_;
  std::vector<char> gone_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::thread thread_;
};

// TLS connections that ask for `target` and never read the answer.
class SlowReaders {
 public:
  SlowReaders(int port, const std::string& caPem, int count, const std::string& target);
  int open() const { return static_cast<int>(conns_.size()); }

 private:
  std::vector<std::unique_ptr<TlsConnection>> conns_;
};

// POSTs `bytes` bytes of body in chunked transfer encoding (no length given)
// over verified TLS. The HTTP status, or 0 when the exchange broke off.
int postChunked(int port, const std::string& caPem, const std::string& path, std::size_t bytes);

// The resident memory of a process, in kilobytes.
long residentKb(long long pid);
