#pragma once
#include <memory>
#include <string>
#include <vector>

// Clients that misbehave, to prove a service stands up to them.

// TCP connections to a loopback port that say nothing; closed when destroyed.
class SilentConnections {
 public:
  SilentConnections(int port, int count);
  ~SilentConnections();
  int open() const { return static_cast<int>(fds_.size()); }

 private:
  std::vector<int> fds_;
};

// POSTs `bytes` bytes of body in chunked transfer encoding (no length given)
// over verified TLS. The HTTP status, or 0 when the exchange broke off.
int postChunked(int port, const std::string& caPem, const std::string& path, std::size_t bytes);
