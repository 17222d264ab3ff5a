#pragma once
#include "tests/support/TestTls.h"

#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace services {
class HttpsServer;
}

// A loopback HTTPS server for tests: serves the project's templates at
// /nomenta/getXml.asp, answers POST /epp from a queue of scripted answers,
// and records every request.
class TestHttpsServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string query;  // raw target after "?"
    std::map<std::string, std::string> params;
    std::multimap<std::string, std::string> headers;
    std::string body;
    int remotePort = 0;  // tells one connection from another
  };
  struct Answer {
    std::string body;
    std::string contentType = "text/xml; charset=UTF-8";
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds delay{0};
  };

  TestHttpsServer(const TlsFiles& tls, std::string templatesDir);
  ~TestHttpsServer();

  int port() const { return port_; }
  // The template service base address on this server.
  std::string templateBase() const;
  // The eppurl (without scheme) of the scripted registry.
  std::string eppUrl() const;

  // How long a kept connection may stay idle before the server closes it, and
  // how many requests it serves before closing (1: every answer closes it).
  void setKeepAlive(int idleSeconds, int maxRequests);

  void queueAnswer(Answer a);
  void queueAnswer(const std::string& body) { queueAnswer(Answer{body}); }
  // Answer for a template name, replacing the file's content.
  void overrideTemplate(const std::string& name, Answer a);

  std::vector<Request> requests() const;
  std::vector<Request> posts() const;
  std::vector<Request> gets() const;
  void clearRequests();

 private:
  std::unique_ptr<services::HttpsServer> server_;
  int port_ = 0;
  std::string templatesDir_;
  mutable std::mutex mu_;
  std::vector<Request> requests_;
  std::deque<Answer> answers_;
  std::map<std::string, Answer> overrides_;
};
