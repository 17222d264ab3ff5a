#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The HTTPS server of the project's services, on GNU libmicrohttpd: one
// event-driven thread per core watches every connection, so that a client
// that is slow to shake hands, to send or to read holds a connection and
// never a thread.
//
// What reaches the port is bounded before any handler sees it: the request
// line and headers by the memory of a connection and by a limit of their own
// (414, 431), checked once they are read whole so that the refusal reaches
// the client before the connection closes; the body by
// its route's limit (413), the whole request by a deadline from its first
// byte to the end of its body, an idle connection by a time-out that also
// covers the TLS handshake, and the number of connections. A method that a
// route does not serve gets 405 and a path that none serves 404, both without
// reading the body; a multipart body gets 415. Range headers are ignored.
namespace services {

struct Request {
  std::string method;
  std::string path;
  std::string query;  // the raw target after "?"
  std::map<std::string, std::string> params;
  std::vector<std::pair<std::string, std::string>> headers;  // as sent
  std::string body;
  std::string remoteAddr;
  int remotePort = 0;

  // The first value of a header, its name in any case; empty when absent.
  std::string header(const std::string& name) const;
  std::string param(const std::string& name) const;
  bool hasParam(const std::string& name) const { return params.count(name) != 0; }
  // Whether it came from this machine.
  bool loopback() const;
};

struct Response {
  int status = 200;
  std::string body;
  std::string contentType = "text/plain; charset=UTF-8";
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent this long after the handler returns, the connection set aside
  // meanwhile (no thread waits).
  int delayMs = 0;
  // The headers go out, then the connection closes before the body.
  bool breakOff = false;
  // The connection closes after this answer.
  bool close = false;
  // Instead of `body`: an open file, read as the client reads the answer (so
  // slow readers of a large answer hold no copy of it); closed by the server.
  int file = -1;

  void text(int code, const std::string& t) {
    status = code;
    body = t;
    contentType = "text/plain; charset=UTF-8";
  }
};

using Handler = std::function<void(const Request&, Response&)>;

struct Route {
  std::string path;                  // matched literally
  std::vector<std::string> methods;  // those served (GET also serves HEAD)
  std::size_t maxBody = 0;           // bytes
  bool lengthRequired = false;       // 411 for a body-less POST without a length
  Handler handler;
};

class HttpsServer {
 public:
  struct Options {
    std::string certFile, keyFile;  // PEM
    std::string host = "127.0.0.1";
    int port = 0;  // 0: any free port
    unsigned maxConnections = 1000;
    std::size_t connectionMemory = 128 * 1024;  // what a connection may hold: past it, 431 at once
    std::size_t maxHead = 32 * 1024;            // request line and headers: past it, 431 (414 for the target)
    unsigned idleSeconds = 5;                   // no traffic, TLS handshake included
    unsigned requestSeconds = 10;               // first byte to end of body
    unsigned maxRequestsPerConnection = 0;      // 0: no limit
    unsigned threads = 2;
  };

  explicit HttpsServer(Options options);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // Routes are added before start().
  void route(Route r);
  // Binds and serves on the server's own threads; false with the reason.
  bool start(std::string* error);
  int port() const;
  // Blocks until stop(), then ends the service.
  void wait();
  // Safe to call from a signal handler.
  void stop();
  // For a running server: the idle time-out of new connections and how many
  // requests a connection serves before it closes.
  void setKeepAlive(unsigned idleSeconds, unsigned maxRequests);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace services
