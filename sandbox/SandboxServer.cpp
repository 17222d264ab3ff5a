#include "sandbox/SandboxServer.h"

#include <httplib.h>
#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace sandbox {
namespace {

const char* const kCookie = "EPPSESSIONID";

std::string sessionFromCookies(const httplib::Request& req) {
  for (auto it = req.headers.lower_bound("Cookie"); it != req.headers.upper_bound("Cookie"); ++it) {
    const std::string& v = it->second;
    std::size_t pos = 0;
    while (pos < v.size()) {
      std::size_t end = v.find(';', pos);
      if (end == std::string::npos) end = v.size();
      std::string part = v.substr(pos, end - pos);
      const auto b = part.find_first_not_of(' ');
      part = b == std::string::npos ? std::string() : part.substr(b);
      const std::string prefix = std::string(kCookie) + "=";
      if (part.rfind(prefix, 0) == 0) return part.substr(prefix.size());
      pos = end + 1;
    }
  }
  return {};
}

bool loopback(const httplib::Request& req) {
  return req.remote_addr == "127.0.0.1" || req.remote_addr == "::1" || req.remote_addr == "::ffff:127.0.0.1";
}

}  // namespace

struct SandboxServer::Impl {
  std::unique_ptr<httplib::SSLServer> server;
  int port = 0;
  std::mutex faultMu;
  std::string faultKind;
  int faultCount = 0;
  int faultMs = 0;
  sqlite3* db = nullptr;
  std::mutex dbMu;
  std::uint64_t savedVersion = 0;

  // Takes one request's share of the fault in force, if any.
  std::pair<std::string, int> takeFault() {
    std::lock_guard<std::mutex> lock(faultMu);
    if (faultCount <= 0) return {};
    --faultCount;
    return {faultKind, faultMs};
  }
};

SandboxServer::SandboxServer(Options options) : opt_(std::move(options)), impl_(std::make_unique<Impl>()) {
  if (opt_.accounts.empty()) opt_.accounts = defaultAccounts();
  for (const auto& [id, pw] : opt_.accounts) registry_.addAccount(id, pw);
  registry_.setIdleTimeout(std::chrono::seconds(opt_.idleSeconds));
}

SandboxServer::~SandboxServer() {
  stop();
  if (impl_->db) sqlite3_close(impl_->db);
}

std::vector<std::pair<std::string, std::string>> SandboxServer::defaultAccounts() {
  return {{"DEMO-REG", "Demo-pw-1"}, {"ALTRO-REG", "Altro-pw-2"}};
}

bool SandboxServer::bind(std::string* error) {
  Impl& im = *impl_;
  if (!opt_.stateFile.empty()) {
    if (sqlite3_open(opt_.stateFile.c_str(), &im.db) != SQLITE_OK ||
        sqlite3_exec(im.db, "CREATE TABLE IF NOT EXISTS state (id INTEGER PRIMARY KEY, xml TEXT NOT NULL)", nullptr,
                     nullptr, nullptr) != SQLITE_OK) {
      if (error) *error = "cannot open state file " + opt_.stateFile;
      return false;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(im.db, "SELECT xml FROM state WHERE id = 1", -1, &st, nullptr);
    if (sqlite3_step(st) == SQLITE_ROW) {
      const char* xml = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      if (!xml || !registry_.load(xml)) {
        sqlite3_finalize(st);
        if (error) *error = "state file unreadable: " + opt_.stateFile;
        return false;
      }
    }
    sqlite3_finalize(st);
    im.savedVersion = registry_.version();
  }

  im.server = std::make_unique<httplib::SSLServer>(opt_.cert.c_str(), opt_.key.c_str());
  httplib::SSLServer& s = *im.server;
  if (!s.is_valid()) {
    if (error) *error = "certificate or key not usable";
    return false;
  }
  s.set_idle_interval(0, 100000);
  s.set_keep_alive_max_count(1000);
  s.set_tcp_nodelay(true);  // headers and body go out at once, not 40 ms apart
  s.set_read_timeout(30, 0);
  s.set_write_timeout(30, 0);
  s.set_payload_max_length(1 << 20);

  s.Post(opt_.path, [this](const httplib::Request& req, httplib::Response& res) {
    const auto [fault, ms] = impl_->takeFault();
    if (fault == "delay") std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (fault == "expire") registry_.expireSessions();
    if (fault == "drop") {
      // Headers go out, the body never does: the connection closes mid-answer.
      res.set_content_provider(1000, "text/xml; charset=UTF-8",
                               [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    if (fault == "http500") {
      res.status = 500;
      res.set_content("<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>"
                      "<body><h1>Internal Server Error</h1><p>The server encountered an error.<br></p></body></html>\n",
                      "text/html; charset=UTF-8");
      return;
    }
    if (fault == "garbage") {
      res.set_content(std::string("\x00\x01garbage \xff\xfe <<<not xml", 24), "text/xml; charset=UTF-8");
      return;
    }
    std::string newSession;
    bool end = false;
    const std::string answer = registry_.handle(req.body, sessionFromCookies(req), &newSession, &end);
    if (!newSession.empty())
      res.set_header("Set-Cookie", std::string(kCookie) + "=" + newSession + "; Path=/; Secure; HttpOnly");
    else if (end)
      res.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0; Secure; HttpOnly");
    res.set_content(answer, "text/xml; charset=UTF-8");
    persist();
  });

  auto control = [this](const std::string& name, auto fn) {
    impl_->server->Post("/control/" + name, [fn](const httplib::Request& req, httplib::Response& res) {
      if (!loopback(req)) {
        res.status = 403;
        res.set_content("Solo da loopback.\n", "text/plain; charset=UTF-8");
        return;
      }
      fn(req, res);
    });
  };
  control("enqueue", [this](const httplib::Request& req, httplib::Response& res) {
    const int n = std::atoi(req.get_param_value("n").c_str());
    const std::size_t size = registry_.enqueueSynthetic(req.get_param_value("clID"), n < 0 ? 0 : n);
    persist();
    res.set_content(std::to_string(size) + "\n", "text/plain");
  });
  control("queue", [this](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::to_string(registry_.queueSize(req.get_param_value("clID"))) + "\n", "text/plain");
  });
  control("reset", [this](const httplib::Request&, httplib::Response& res) {
    registry_.reset();
    {
      std::lock_guard<std::mutex> lock(impl_->faultMu);
      impl_->faultCount = 0;
    }
    persist();
    res.set_content("ok\n", "text/plain");
  });
  control("expire", [this](const httplib::Request&, httplib::Response& res) {
    registry_.expireSessions();
    res.set_content("ok\n", "text/plain");
  });
  control("remind", [this](const httplib::Request&, httplib::Response& res) {
    registry_.remindPasswords();
    persist();
    res.set_content("ok\n", "text/plain");
  });
  control("complete-transfers", [this](const httplib::Request&, httplib::Response& res) {
    const int n = registry_.completeTransfers();
    persist();
    res.set_content(std::to_string(n) + "\n", "text/plain");
  });
  control("fault", [this](const httplib::Request& req, httplib::Response& res) {
    const std::string kind = req.get_param_value("kind");
    if (kind != "delay" && kind != "drop" && kind != "http500" && kind != "garbage" && kind != "expire") {
      res.status = 400;
      res.set_content("Guasto sconosciuto.\n", "text/plain; charset=UTF-8");
      return;
    }
    std::lock_guard<std::mutex> lock(impl_->faultMu);
    impl_->faultKind = kind;
    impl_->faultCount = req.has_param("count") ? std::atoi(req.get_param_value("count").c_str()) : 1;
    impl_->faultMs = req.has_param("ms") ? std::atoi(req.get_param_value("ms").c_str()) : 1000;
    res.set_content("ok\n", "text/plain");
  });

  if (opt_.port == 0) {
    im.port = s.bind_to_any_port(opt_.host.c_str());
    if (im.port <= 0) {
      if (error) *error = "cannot bind " + opt_.host;
      return false;
    }
  } else {
    if (!s.bind_to_port(opt_.host.c_str(), opt_.port)) {
      if (error) *error = "cannot listen on " + opt_.host + ":" + std::to_string(opt_.port) + " (port in use?)";
      return false;
    }
    im.port = opt_.port;
  }
  return true;
}

void SandboxServer::persist() {
  Impl& im = *impl_;
  if (!im.db) return;
  std::lock_guard<std::mutex> lock(im.dbMu);
  const std::uint64_t v = registry_.version();
  if (v == im.savedVersion) return;
  const std::string xml = registry_.save();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(im.db, "INSERT OR REPLACE INTO state (id, xml) VALUES (1, ?)", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, xml.data(), static_cast<int>(xml.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st) == SQLITE_DONE) im.savedVersion = v;
  sqlite3_finalize(st);
}

int SandboxServer::port() const { return impl_->port; }

void SandboxServer::listen() {
  if (impl_->server) impl_->server->listen_after_bind();
}

void SandboxServer::stop() {
  if (impl_->server) impl_->server->stop();
}

}  // namespace sandbox
