#pragma once
// The project's HTTPS services run in the fuzzing process, on loopback ports
// of their own, with certificates made for the run.
#include "fuzz/FuzzSupport.h"
#include "sandbox/SandboxServer.h"
#include "templateservice/TemplateServer.h"

#include <csignal>
#include <memory>
#include <string>
#include <thread>

namespace fuzz {

struct Certificates {
  QTemporaryDir dir;
  std::string ca, cert, key;
  Certificates() {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string d = dir.path().toStdString();
    const std::string cmd = "'" NOMENTA_SOURCE_DIR "/scripts/make-certs.sh' '" + d + "'";
    require(std::system(cmd.c_str()) == 0, "certificates");
    ca = d + "/ca.pem";
    cert = d + "/server.pem";
    key = d + "/server.key";
  }
};

inline Certificates& certificates() {
  static Certificates* c = new Certificates;
  return *c;
}

// A server that binds on a free port and listens on a thread of its own for the run.
template <typename Server>
struct Running {
  std::unique_ptr<Server> server;
  std::thread thread;
  int port = 0;
  explicit Running(typename Server::Options o) : server(std::make_unique<Server>(o)) {
    std::string error;
    require(server->bind(&error), "the service binds");
    port = server->port();
    thread = std::thread([this] { server->listen(); });
  }
};

inline Running<TemplateServer>& templateService() {
  static Running<TemplateServer>* s = [] {
    TemplateServer::Options o;
    o.cert = certificates().cert;
    o.key = certificates().key;
    o.templatesDir = NOMENTA_SOURCE_DIR "/templates";
    o.base = "/nomenta/";
    o.port = 0;
    return new Running<TemplateServer>(o);
  }();
  return *s;
}

inline Running<sandbox::SandboxServer>& sandboxService() {
  static Running<sandbox::SandboxServer>* s = [] {
    sandbox::SandboxServer::Options o;
    o.cert = certificates().cert;
    o.key = certificates().key;
    o.port = 0;
    return new Running<sandbox::SandboxServer>(o);
  }();
  return *s;
}

}  // namespace fuzz
