#pragma once
#include "core/HttpClient.h"
#include "tests/support/TestTls.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <string>

// The real nomenta-sandbox binary on a free loopback port, with a certificate
// made for the test.
class SandboxProcess {
 public:
  explicit SandboxProcess(const QStringList& extraArgs = {});
  ~SandboxProcess();
  void restart();
  // Killed without warning (SIGKILL), then started again.
  void killAndRestart();

  int port() const { return port_; }
  long long pid() const { return proc_.processId(); }
  std::string eppUrl() const { return "localhost:" + std::to_string(port_) + "/epp"; }
  std::string base() const { return "https://localhost:" + std::to_string(port_); }
  const TlsFiles& tls() const { return tls_; }
  // A client that trusts the test CA (each keeps its own cookies).
  std::unique_ptr<HttpClient> client() const;
  // The control path.
  HttpResponse control(const std::string& pathAndQuery);

 private:
  void start();
  QTemporaryDir dir_;
  TlsFiles tls_;
  QStringList args_;
  QProcess proc_;
  int port_ = 0;
  std::unique_ptr<HttpClient> controlClient_;
};

// The real nomenta-templates binary on a free loopback port, serving the
// project's templates with the given certificate.
class TemplateServiceProcess {
 public:
  // Serves the project's templates, or those of `templatesDir`.
  explicit TemplateServiceProcess(const TlsFiles& tls, const std::string& templatesDir = {});
  ~TemplateServiceProcess();
  long long pid() const { return proc_.processId(); }
  // The base address the client puts before "getXml.asp".
  QString base() const { return base_; }
  int port() const { return port_; }

 private:
  QProcess proc_;
  QString base_;
  int port_ = 0;
};
