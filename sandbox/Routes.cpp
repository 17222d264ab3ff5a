// The sandbox's paths: the EPP endpoint and the loopback-only control path.
#include <strings.h>
#include "sandbox/SandboxServer.h"
#include "sandbox/ServerImpl.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace sandbox {
namespace {

// Name of the cookie that carries the session id. The EPP route sets it after a login, clears it
// after a logout and reads it back on each request through sessionFromCookies.
const char* const kCookie = "EPPSESSIONID";

// Scans every Cookie header, whose name is matched without regard to case, piece by piece between
// semicolons, skipping leading spaces. It returns the value of the first piece that starts with
// the cookie name and "=". For "a=1; EPPSESSIONID=ab12" the second piece yields "ab12". With no
// such piece the result is empty.
std::string sessionFromCookies(const services::Request& req) {
  const std::string prefix = std::string(kCookie) + "=";
  for (const auto& [name, v] : req.headers) {
    if (strcasecmp(name.c_str(), "Cookie") != 0) continue;
    std::size_t pos = 0;
    while (pos < v.size()) {
      std::size_t end = v.find(';', pos);
      if (end == std::string::npos) end = v.size();
      // When a piece is all spaces, b is npos or lies past end, so the comparison is skipped and
      // the piece is passed over.
      const std::size_t b = v.find_first_not_of(' ', pos);
      if (b < end && v.compare(b, prefix.size(), prefix) == 0)
        return v.substr(b + prefix.size(), end - b - prefix.size());
      pos = end + 1;
    }
  }
  return {};
}

// A present but non-numeric value gives 0 through atoi, not the fallback: "n=abc" yields 0, while
// a missing n yields the fallback.
int number(const services::Request& req, const char* name, int fallback) {
  return req.hasParam(name) ? std::atoi(req.param(name).c_str()) : fallback;
}

}  // namespace

void SandboxServer::addEppRoute() {
  services::Route r;
  r.path = opt_.path;
  r.methods = {"POST"};
  r.maxBody = kMaxBody;
  r.handler = [this](const services::Request& req, services::Response& res) {
    // The fault is taken before anything else, so every EPP request uses up its share of the
    // fault's skip and count, including one that the fault answers.
    const auto [fault, ms] = impl_->takeFault();
    // Sessions are dropped before the command is read, so the cookie this request carries no
    // longer names a session.
    if (fault == "expire") registry_.expireSessions();
    // When the fault replaces the answer, the registry never sees the body and the command changes
    // no state.
    if (Impl::answerWithFault(fault, res)) {
      if (fault == "stall") res.delayMs = ms;  // not executed; its error comes late
      return;
    }
    std::string newSession;
    bool end = false;
    // Login writes a fresh id into newSession and logout sets end. The session taken from the
    // cookie is empty when the request carries none.
    const std::string answer = registry_.handle(req.body, sessionFromCookies(req), &newSession, &end);
    // A new session takes precedence over end. The Max-Age=0 cookie tells the client to discard
    // its stored id.
    if (!newSession.empty())
      res.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=" + newSession + "; Path=/; Secure; HttpOnly");
    else if (end)
      res.headers.emplace_back("Set-Cookie", std::string(kCookie) + "=; Path=/; Max-Age=0; Secure; HttpOnly");
    res.body = answer;
    res.contentType = "text/xml; charset=UTF-8";
    // A delayed answer waits with its connection set aside: no thread sleeps.
    if (fault == "delay") res.delayMs = ms;
  };
  impl_->server->route(std::move(r));
}

// Every control path takes only POST under /control/. Its handler answers 403 before running fn
// unless the request came over loopback.
void SandboxServer::addControlRoutes() {
  using Req = const services::Request&;
  using Res = services::Response&;
  auto control = [this](const std::string& name, std::function<void(Req, Res)> fn) {
    services::Route r;
    r.path = "/control/" + name;
    r.methods = {"POST"};
    r.maxBody = kMaxBody;
    r.lengthRequired = true;
    // fn is captured by value, so it lives on in the route after control returns.
    r.handler = [fn](Req req, Res res) {
      if (!req.loopback()) {
        res.text(403, "Solo da loopback.\n");
        return;
      }
      fn(req, res);
    };
    impl_->server->route(std::move(r));
  };
  auto said = [](Res res, const std::string& text) {
    res.body = text + "\n";
    res.contentType = "text/plain";
  };
  control("enqueue", [this, said](Req req, Res res) {
    // A negative n is taken as 0. The answer is the size that enqueueSynthetic returns.
    const int n = number(req, "n", 0);
    const std::size_t size = registry_.enqueueSynthetic(req.param("clID"), n < 0 ? 0 : n);
    said(res, std::to_string(size));
  });
  control("queue",
          [this, said](Req req, Res res) { said(res, std::to_string(registry_.queueSize(req.param("clID")))); });
  control("sessions", [this, said](Req, Res res) { said(res, std::to_string(registry_.sessionCount())); });
  control("reset", [this, said](Req, Res res) {
    registry_.reset();
    impl_->clearFault();
    said(res, "ok");
  });
  control("expire", [this, said](Req, Res res) {
    registry_.expireSessions();
    said(res, "ok");
  });
  control("remind", [this, said](Req req, Res res) {
    // days is held between -3650 and 3650 before it reaches the registry.
    registry_.remindPasswords(std::clamp(number(req, "days", 0), -3650, 3650));
    said(res, "ok");
  });
  control("credit", [this, said](Req req, Res res) {
    said(res, registry_.setCredit(req.param("clID"), number(req, "cents", 0)) ? "ok" : "no such account");
  });
  control("expire-password", [this, said](Req req, Res res) {
    said(res, registry_.expirePassword(req.param("clID")) ? "ok" : "no such account");
  });
  // What the registry's DNS check finds: ns=NAME or ds=KEYTAG, result=pass,
  // warn or fail, delay=SECONDS after the command that asks for the check.
  control("dns-check", [this, said](Req req, Res res) {
    // The presence of ds picks which parameter names the object; when both are given, ds wins.
    const bool ds = req.hasParam("ds");
    if (!registry_.setDnsVerdict(ds, req.param(ds ? "ds" : "ns"), req.param("result"), number(req, "delay", 0))) {
      res.text(400, "Esito sconosciuto: pass, warn o fail.\n");
      return;
    }
    said(res, "ok");
  });
  control("complete-transfers", [this, said](Req, Res res) {
    const int n = registry_.completeTransfers();
    said(res, std::to_string(n));
  });
  control("fault", [this, said](Req req, Res res) {
    // The defaults are one request, 1000 ms, and a start at the next request. False for an unknown
    // kind becomes a 400.
    if (!impl_->setFault(req.param("kind"), number(req, "count", 1), number(req, "ms", 1000),
                         number(req, "after", 0))) {
      res.text(400, "Guasto sconosciuto.\n");
      return;
    }
    said(res, "ok");
  });
}

}  // namespace sandbox
