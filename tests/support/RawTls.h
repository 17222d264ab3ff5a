#pragma once
#include <memory>
#include <string>

// A TLS connection to a loopback service, verified against the test's CA,
// that sends bytes exactly as the test writes them: for requests no proper
// client would send, and for clients that are slow on purpose.
class TlsConnection {
 public:
  // Connects and shakes hands within `seconds`; ok() tells whether it did.
  // The host is "localhost" or an IPv4 address, which the certificate names.
  TlsConnection(int port, const std::string& caPem, int seconds = 10, const std::string& host = "localhost");
  ~TlsConnection();
  TlsConnection(const TlsConnection&) = delete;
  TlsConnection& operator=(const TlsConnection&) = delete;

  bool ok() const;
  // Writes all the bytes; false when the connection broke.
  bool send(const std::string& bytes);

  struct Answer {
    int status = 0;  // 0: no answer came
    std::string head;
    std::string body;
    std::string header(const std::string& name) const;
  };
  // Reads one answer: its head, then its body by Content-Length (or up to
  // the close), within `seconds`.
  Answer read(int seconds);
  // Reads up to `bytes` bytes of whatever comes, within `seconds`.
  std::string readSome(std::size_t bytes, int seconds);
  // Whether the server has closed the connection (waits up to `ms`).
  bool closedByServer(int ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One request on a connection of its own; its answer.
TlsConnection::Answer rawRequest(int port, const std::string& caPem, const std::string& bytes, int seconds = 10,
                                 const std::string& host = "localhost");
