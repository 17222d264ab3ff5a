#include "tests/support/TestHttpsServer.h"

#include <httplib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

TestHttpsServer::Request record(const httplib::Request& req) {
  TestHttpsServer::Request r;
  r.method = req.method;
  r.path = req.path;
  const auto q = req.target.find('?');
  if (q != std::string::npos) r.query = req.target.substr(q + 1);
  for (const auto& [k, v] : req.params) r.params[k] = v;
  for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
  r.body = req.body;
  r.remotePort = req.remote_port;
  return r;
}

void apply(const TestHttpsServer::Answer& a, httplib::Response& res) {
  if (a.delay.count() > 0) std::this_thread::sleep_for(a.delay);
  res.status = a.status;
  for (const auto& [k, v] : a.headers) res.set_header(k, v);
  res.set_content(a.body, a.contentType);
}

}  // namespace

TestHttpsServer::TestHttpsServer(const TlsFiles& tls, std::string templatesDir)
    : templatesDir_(std::move(templatesDir)) {
  server_ = std::make_unique<httplib::SSLServer>(tls.serverPem.c_str(), tls.serverKey.c_str());
  if (!server_->is_valid()) throw std::runtime_error("test server: bad certificate");
  // The listening loop wakes every 50 ms, so that stop() is seen whatever the timing.
  server_->set_idle_interval(0, 50000);
  server_->set_tcp_nodelay(true);
  server_->Get("/nomenta/getXml.asp", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.get_param_value("comando");
    Answer a;
    bool found = false;
    {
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
      if (!in || name.find('/') != std::string::npos) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
      }
      std::ostringstream s;
      s << in.rdbuf();
      a.body = s.str();
    }
    apply(a, res);
  });
  server_->Post("/epp", [this](const httplib::Request& req, httplib::Response& res) {
    Answer a;
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(record(req));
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
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop() before the listening loop runs would be lost: wait for it.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpsServer::~TestHttpsServer() {
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TestHttpsServer::templateBase() const { return "https://localhost:" + std::to_string(port_) + "/nomenta/"; }

std::string TestHttpsServer::eppUrl() const { return "localhost:" + std::to_string(port_) + "/epp"; }

void TestHttpsServer::setKeepAlive(int idleSeconds, int maxRequests) {
  server_->set_keep_alive_timeout(idleSeconds);
  server_->set_keep_alive_max_count(static_cast<size_t>(maxRequests));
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
  return requests_;
}

std::vector<TestHttpsServer::Request> TestHttpsServer::posts() const {
  std::vector<Request> out;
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
  requests_.clear();
}
