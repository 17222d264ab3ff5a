#include "sandbox/SandboxServer.h"

#include "sandbox/ServerImpl.h"
#include "services/ServerGuards.h"

namespace sandbox {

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
  if (!opt_.stateFile.empty() && !openState(error)) return false;
  Impl& im = *impl_;
  im.server = std::make_unique<httplib::SSLServer>(opt_.cert.c_str(), opt_.key.c_str());
  httplib::SSLServer& s = *im.server;
  if (!s.is_valid()) {
    if (error) *error = "certificate or key not usable";
    return false;
  }
  s.set_idle_interval(0, 100000);
  s.set_keep_alive_max_count(1000);
  s.set_tcp_nodelay(true);  // headers and body go out at once, not 40 ms apart
  services::guard(s, services::GuardOptions{kMaxBody});
  addEppRoute();
  addControlRoutes();
  services::refuseOtherBodies(s, kMaxBody);

  im.port = services::bindPort(s, opt_.host, opt_.port, error);
  return im.port > 0;
}

int SandboxServer::port() const { return impl_->port; }

void SandboxServer::listen() {
  if (impl_->server) impl_->server->listen_after_bind();
}

void SandboxServer::stop() {
  if (impl_->server) impl_->server->stop();
}

}  // namespace sandbox
