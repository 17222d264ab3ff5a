#include "templateservice/TemplateServer.h"

#include "services/ServerGuards.h"

#include <httplib.h>

#include <fstream>
#include <sstream>

namespace {
constexpr std::size_t kMaxBody = 16 * 1024;
}  // namespace

struct TemplateServer::Impl {
  Options opt;
  std::unique_ptr<httplib::SSLServer> server;
  int port = 0;
};

TemplateServer::TemplateServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->opt = std::move(options);
  if (impl_->opt.base.empty() || impl_->opt.base.front() != '/') impl_->opt.base.insert(0, "/");
  if (impl_->opt.base.back() != '/') impl_->opt.base.push_back('/');
}

TemplateServer::~TemplateServer() { stop(); }

bool TemplateServer::validName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

bool TemplateServer::bind(std::string* error) {
  auto& s = impl_->server;
  s = std::make_unique<httplib::SSLServer>(impl_->opt.cert.c_str(), impl_->opt.key.c_str());
  if (!s->is_valid()) {
    if (error) *error = "certificate or key not usable: " + impl_->opt.cert + ", " + impl_->opt.key;
    return false;
  }
  s->set_idle_interval(0, 100000);  // stop() is seen within a tenth of a second
  s->set_tcp_nodelay(true);
  // Templates are fetched with GET: a request body has no use here, and none
  // larger than a few kilobytes is read.
  services::guard(*s, services::GuardOptions{kMaxBody});
  const std::string dir = impl_->opt.templatesDir;
  s->Get(impl_->opt.base + "getXml.asp", [dir](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.get_param_value("comando");
    if (!validName(name)) {
      res.status = 404;
      res.set_content("Modello sconosciuto.\n", "text/plain; charset=UTF-8");
      return;
    }
    std::ifstream in(dir + "/" + name + ".xml", std::ios::binary);
    if (!in) {
      res.status = 404;
      res.set_content("Modello sconosciuto: " + name + "\n", "text/plain; charset=UTF-8");
      return;
    }
    std::ostringstream body;
    body << in.rdbuf();
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.str(), "text/xml; charset=UTF-8");
  });
  services::refuseOtherBodies(*s, kMaxBody);
  s->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) res.set_content("Risorsa non trovata.\n", "text/plain; charset=UTF-8");
  });
  impl_->port = services::bindPort(*s, impl_->opt.host, impl_->opt.port, error);
  return impl_->port > 0;
}

int TemplateServer::port() const { return impl_->port; }

void TemplateServer::listen() {
  if (impl_->server) impl_->server->listen_after_bind();
}

void TemplateServer::stop() {
  if (impl_->server) impl_->server->stop();
}
