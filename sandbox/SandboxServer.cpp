/*
 * Builds the sandbox from its options and runs it. The constructor loads the accounts, or the
 * default ones when none are given, and sets the idle timeout. bind attaches the optional state
 * file, creates the HTTPS server, registers the EPP and control routes and starts the server.
 * port, listen and stop act on that server only after bind has created it, and port gives 0 before
 * then. The destructor drops the server before detaching the state file, so no request is left
 * running against the database.
 */
#include "sandbox/SandboxServer.h"

#include "sandbox/ServerImpl.h"

namespace sandbox {

SandboxServer::SandboxServer(Options options) : opt_(std::move(options)), impl_(std::make_unique<Impl>()) {
  if (opt_.accounts.empty()) opt_.accounts = defaultAccounts();
  for (const auto& [id, pw] : opt_.accounts) registry_.addAccount(id, pw);
  registry_.setIdleTimeout(std::chrono::seconds(opt_.idleSeconds));
}

SandboxServer::~SandboxServer() {
  impl_->server.reset();  // no request runs any more
  registry_.detach();
}

std::vector<std::pair<std::string, std::string>> SandboxServer::defaultAccounts() {
  return {{"DEMO-REG", "Demo-pw-1"}, {"ALTRO-REG", "Altro-pw-2"}};
}

bool SandboxServer::bind(std::string* error) {
  if (!opt_.stateFile.empty() && !registry_.attach(opt_.stateFile, error)) return false;
  services::HttpsServer::Options o;
  o.certFile = opt_.cert;
  o.keyFile = opt_.key;
  o.host = opt_.host;
  o.port = opt_.port;
  impl_->server = std::make_unique<services::HttpsServer>(o);
  addEppRoute();
  addControlRoutes();
  return impl_->server->start(error);
}

int SandboxServer::port() const { return impl_->server ? impl_->server->port() : 0; }

void SandboxServer::listen() {
  if (impl_->server) impl_->server->wait();
}

void SandboxServer::stop() {
  if (impl_->server) impl_->server->stop();
}

}  // namespace sandbox
