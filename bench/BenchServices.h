#pragma once
// The sandbox registry and the template service in the benchmark's own
// process, on free loopback ports, with certificates made for the run in a
// folder of the caller's; stopped and joined however the benchmark ends.
#include "sandbox/SandboxServer.h"
#include "templateservice/TemplateServer.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

struct BenchServices {
  std::string certs;
  std::unique_ptr<sandbox::SandboxServer> registry;
  std::unique_ptr<TemplateServer> templates;
  std::thread registryThread, templatesThread;

  // folder: where the certificates go (its "certs" subfolder).
  explicit BenchServices(const QString& folder) : certs(folder.toStdString() + "/certs") {
    if (std::system(("'" NOMENTA_SOURCE_DIR "/scripts/make-certs.sh' '" + certs + "' >/dev/null").c_str()) != 0) {
      std::fprintf(stderr, "certificates not made in %s\n", certs.c_str());
      return;
    }
    sandbox::SandboxServer::Options opt;
    opt.cert = certs + "/server.pem";
    opt.key = certs + "/server.key";
    opt.port = 0;
    TemplateServer::Options topt;
    topt.cert = opt.cert;
    topt.key = opt.key;
    topt.templatesDir = NOMENTA_SOURCE_DIR "/templates";
    topt.base = "/nomenta/";
    topt.port = 0;
    auto r = std::make_unique<sandbox::SandboxServer>(opt);
    auto t = std::make_unique<TemplateServer>(topt);
    std::string error;
    if (!r->bind(&error) || !t->bind(&error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    registry = std::move(r);
    templates = std::move(t);
    registryThread = std::thread([this] { registry->listen(); });
    templatesThread = std::thread([this] { templates->listen(); });
  }
  ~BenchServices() {
    if (!ok()) return;
    registry->stop();
    templates->stop();
    registryThread.join();
    templatesThread.join();
  }
  BenchServices(const BenchServices&) = delete;
  BenchServices& operator=(const BenchServices&) = delete;

  bool ok() const { return registry && templates; }
  QString caFile() const { return QString::fromStdString(certs + "/ca.pem"); }
  QString eppAddress() const { return QStringLiteral("localhost:%1/epp").arg(registry->port()); }
  QString templateUrl() const { return QStringLiteral("https://localhost:%1/nomenta/").arg(templates->port()); }
};
