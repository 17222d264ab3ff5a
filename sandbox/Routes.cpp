// The sandbox's paths: the EPP endpoint and the loopback-only control path.
#include "sandbox/SandboxServer.h"
#include "sandbox/ServerImpl.h"
#include "services/ServerGuards.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace sandbox {
namespace {

const char* const kCookie = "EPPSESSIONID";

std::string sessionFromCookies(const httplib::Request& req) {
  const std::string prefix = std::string(kCookie) + "=";
  for (auto it = req.headers.lower_bound("Cookie"); it != req.headers.upper_bound("Cookie"); ++it) {
    const std::string& v = it->second;
    std::size_t pos = 0;
    while (pos < v.size()) {
      std::size_t end = v.find(';', pos);
      if (end == std::string::npos) end = v.size();
      const std::size_t b = v.find_first_not_of(' ', pos);
      if (b < end && v.compare(b, prefix.size(), prefix) == 0)
        return v.substr(b + prefix.size(), end - b - prefix.size());
      pos = end + 1;
    }
  }
  return {};
}

bool loopback(const httplib::Request& req) {
  return req.remote_addr == "127.0.0.1" || req.remote_addr == "::1" || req.remote_addr == "::ffff:127.0.0.1";
}

int number(const httplib::Request& req, const char* name, int fallback) {
  return req.has_param(name) ? std::atoi(req.get_param_value(name).c_str()) : fallback;
}

}  // namespace

void boundedPost(httplib::Server& s, const std::string& path,
                 std::function<void(const httplib::Request&, const std::string&, httplib::Response&)> fn) {
  s.Post(path, [fn](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    std::string body;
    if (!services::readBody(reader, kMaxBody, &body)) {
      services::refuseTooLarge(res);
      return;
    }
    fn(req, body, res);
  });
}

void SandboxServer::addEppRoute() {
  boundedPost(*impl_->server, opt_.path,
              [this](const httplib::Request& req, const std::string& body, httplib::Response& res) {
                const auto [fault, ms] = impl_->takeFault();
                if (fault == "delay") std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                if (fault == "expire") registry_.expireSessions();
                if (Impl::answerWithFault(fault, res)) return;
                std::string newSession;
                bool end = false;
                const std::string answer = registry_.handle(body, sessionFromCookies(req), &newSession, &end);
                if (!newSession.empty())
                  res.set_header("Set-Cookie", std::string(kCookie) + "=" + newSession + "; Path=/; Secure; HttpOnly");
                else if (end)
                  res.set_header("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0; Secure; HttpOnly");
                res.set_content(answer, "text/xml; charset=UTF-8");
                persist();
              });
}

void SandboxServer::addControlRoutes() {
  using Req = const httplib::Request&;
  using Res = httplib::Response&;
  auto control = [this](const std::string& name, std::function<void(Req, Res)> fn) {
    boundedPost(*impl_->server, "/control/" + name, [fn](Req req, const std::string&, Res res) {
      if (!loopback(req)) {
        res.status = 403;
        res.set_content("Solo da loopback.\n", "text/plain; charset=UTF-8");
        return;
      }
      fn(req, res);
    });
  };
  auto said = [](Res res, const std::string& text) { res.set_content(text + "\n", "text/plain"); };
  control("enqueue", [this, said](Req req, Res res) {
    const int n = number(req, "n", 0);
    const std::size_t size = registry_.enqueueSynthetic(req.get_param_value("clID"), n < 0 ? 0 : n);
    persist();
    said(res, std::to_string(size));
  });
  control("queue", [this, said](Req req, Res res) {
    said(res, std::to_string(registry_.queueSize(req.get_param_value("clID"))));
  });
  control("sessions", [this, said](Req, Res res) { said(res, std::to_string(registry_.sessionCount())); });
  control("reset", [this, said](Req, Res res) {
    registry_.reset();
    impl_->clearFault();
    persist();
    said(res, "ok");
  });
  control("expire", [this, said](Req, Res res) {
    registry_.expireSessions();
    said(res, "ok");
  });
  control("remind", [this, said](Req, Res res) {
    registry_.remindPasswords();
    persist();
    said(res, "ok");
  });
  control("complete-transfers", [this, said](Req, Res res) {
    const int n = registry_.completeTransfers();
    persist();
    said(res, std::to_string(n));
  });
  control("fault", [this, said](Req req, Res res) {
    if (!impl_->setFault(req.get_param_value("kind"), number(req, "count", 1), number(req, "ms", 1000),
                         number(req, "after", 0))) {
      res.status = 400;
      res.set_content("Guasto sconosciuto.\n", "text/plain; charset=UTF-8");
      return;
    }
    said(res, "ok");
  });
}

}  // namespace sandbox
