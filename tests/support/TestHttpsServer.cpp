/*
 * Wraps services::HttpsServer with two routes on a loopback port chosen at start. GET
 * /nomenta/getXml.asp serves the template named by the comando parameter, taken from an override
 * set by the test or else from that name's .xml file under templatesDir_. POST /epp returns queued
 * answers in order, falling back to a fixed EPP response with result code 1000 once the queue is
 * empty. Both handlers record each request before answering. requests_, answers_ and overrides_
 * are touched only under mu_, by the handlers and by the test's calls alike. The destructor stops
 * the server and waits for it.
 */
#include "tests/support/TestHttpsServer.h"

#include "services/HttpsServer.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Each header pair is inserted separately into the multimap, so a header name that appears more
// than once keeps every value.
TestHttpsServer::Request record(const services::Request& req) {
  TestHttpsServer::Request r;
  r.method = req.method;
  r.path = req.path;
  r.query = req.query;
  r.params = req.params;
  for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
  r.body = req.body;
  r.remotePort = req.remotePort;
  return r;
}

void apply(const TestHttpsServer::Answer& a, services::Response& res) {
  // The delay is passed on in whole milliseconds.
  res.delayMs = static_cast<int>(a.delay.count());
  res.status = a.status;
  res.headers = a.headers;
  res.body = a.body;
  res.contentType = a.contentType;
}

}  // namespace

TestHttpsServer::TestHttpsServer(const TlsFiles& tls, std::string templatesDir)
    : templatesDir_(std::move(templatesDir)) {
  services::HttpsServer::Options o;
  o.certFile = tls.serverPem;
  o.keyFile = tls.serverKey;
  // Kept connections idle for 30 seconds are closed unless setKeepAlive changes it.
  o.idleSeconds = 30;
  server_ = std::make_unique<services::HttpsServer>(o);
  services::Route templates;
  templates.path = "/nomenta/getXml.asp";
  templates.methods = {"GET"};
  templates.maxBody = 16 * 1024;
  templates.handler = [this](const services::Request& req, services::Response& res) {
    // The template file is named after this parameter: comando=foo reads templatesDir_/foo.xml.
    const std::string name = req.param("comando");
    Answer a;
    bool found = false;
    {
      // The lock covers only the recording and the override lookup; the file is read after it is
      // released.
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(record(req));
      auto it = overrides_.find(name);
      if (it != overrides_.end()) {
        a = it->second;
        found = true;
      }
    }
    if (!found) {
      std::ifstream in(templatesDir_ + "/" + name + ".xml");
      // Answers 404 when the file cannot be opened or the name contains a '/'.
      if (!in || name.find('/') != std::string::npos) {
        res.text(404, "not found\n");
        return;
      }
      std::ostringstream s;
      s << in.rdbuf();
      // The answer keeps Answer's defaults: status 200, text/xml content type, no extra headers
      // and no delay.
      a.body = s.str();
    }
    apply(a, res);
  };
  server_->route(std::move(templates));
  services::Route epp;
  epp.path = "/epp";
  epp.methods = {"POST"};
  // Up to 16 MiB per EPP body, against 16 KiB for template requests.
  epp.maxBody = 16u << 20;
  epp.handler = [this](const services::Request& req, services::Response& res) {
    Answer a;
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(record(req));
      // Queued answers are consumed first-in first-out, one per POST.
      if (!answers_.empty()) {
        a = answers_.front();
        answers_.pop_front();
      } else {
        a.body =
            "<?xml version=\"1.0\"?><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><response>"
            "<result code=\"1000\"><msg>Command completed successfully</msg></result>"
            "</response></epp>";
      }
    }
    apply(a, res);
  };
  server_->route(std::move(epp));
  std::string error;
  // A failed start throws with the server's own error text.
  if (!server_->start(&error)) throw std::runtime_error("test server: " + error);
  // Read after start, so it holds the port the server actually bound.
  port_ = server_->port();
}

TestHttpsServer::~TestHttpsServer() {
  server_->stop();
  server_->wait();
}

std::string TestHttpsServer::templateBase() const { return "https://localhost:" + std::to_string(port_) + "/nomenta/"; }

std::string TestHttpsServer::eppUrl() const { return "localhost:" + std::to_string(port_) + "/epp"; }

void TestHttpsServer::setKeepAlive(int idleSeconds, int maxRequests) {
  // Both values are passed to the server converted to unsigned.
  server_->setKeepAlive(static_cast<unsigned>(idleSeconds), static_cast<unsigned>(maxRequests));
}

void TestHttpsServer::queueAnswer(Answer a) {
  std::lock_guard<std::mutex> lock(mu_);
  answers_.push_back(std::move(a));
}

void TestHttpsServer::overrideTemplate(const std::string& name, Answer a) {
  std::lock_guard<std::mutex> lock(mu_);
  overrides_[name] = std::move(a);
}

std::vector<TestHttpsServer::Request> TestHttpsServer::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Returns a copy taken under the lock, so the test can iterate over it while more requests are
  // recorded.
  return requests_;
}

std::vector<TestHttpsServer::Request> TestHttpsServer::posts() const {
  std::vector<Request> out;
  // Filters a snapshot from requests(), keeping the recording order.
  for (auto& r : requests())
    if (r.method == "POST") out.push_back(r);
  return out;
}

std::vector<TestHttpsServer::Request> TestHttpsServer::gets() const {
  std::vector<Request> out;
  for (auto& r : requests())
    if (r.method == "GET") out.push_back(r);
  return out;
}

void TestHttpsServer::clearRequests() {
  std::lock_guard<std::mutex> lock(mu_);
  // Only the recorded requests are cleared; queued answers and template overrides stay.
  requests_.clear();
}
