/*
 * Runs the nomenta-sandbox and nomenta-templates executables from the build folder as child
 * processes. Each is asked for port 0 and reports the port it bound on the first line it prints,
 * which is parsed here. SandboxProcess makes its certificate files in its own temporary folder and
 * opens a control client after every start. It can stop and start the same process again with the
 * same extra arguments, and it releases the control client before each stop. Each destructor
 * terminates its child and waits up to five seconds for it.
 */
#include "tests/support/ServiceProcesses.h"

#include <QRegularExpression>

#include <stdexcept>

SandboxProcess::SandboxProcess(const QStringList& extraArgs) : args_(extraArgs) {
  // The certificate files must exist before start, because the sandbox's command line names the
  // server certificate and key.
  tls_ = makeTls(dir_.path().toStdString());
  start();
}

SandboxProcess::~SandboxProcess() {
  controlClient_.reset();
  proc_.terminate();
  proc_.waitForFinished(5000);
}

void SandboxProcess::start() {
  QStringList args = {QStringLiteral("--cert"), QString::fromStdString(tls_.serverPem),
                      QStringLiteral("--key"),  QString::fromStdString(tls_.serverKey),
                      QStringLiteral("--port"), port_ ? QString::number(port_) : QStringLiteral("0")};
  args << args_;
  proc_.start(QStringLiteral(NOMENTA_BINARY_DIR "/nomenta-sandbox"), args);
  if (!proc_.waitForStarted(5000) || !proc_.waitForReadyRead(5000)) throw std::runtime_error("sandbox did not start");
  const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
  // Takes the digits between a colon and the next slash in the first output line: a line
  // containing ":43127/" gives port 43127.
  const auto m = QRegularExpression(QStringLiteral(":(\\d+)/")).match(line);
  if (!m.hasMatch()) throw std::runtime_error("sandbox said: " + line.toStdString());
  port_ = m.captured(1).toInt();
  // A new control client for each start, since the previous one was reset before the process
  // stopped.
  controlClient_ = client();
}

void SandboxProcess::restart() {
  controlClient_.reset();
  proc_.terminate();
  proc_.waitForFinished(5000);
  start();
}

void SandboxProcess::killAndRestart() {
  controlClient_.reset();
  // Unlike restart, the process gets no chance to shut down cleanly.
  proc_.kill();
  proc_.waitForFinished(5000);
  start();
}

std::unique_ptr<HttpClient> SandboxProcess::client() const {
  auto c = std::make_unique<HttpClient>(QString::fromStdString(tls_.caPem));
  c->setTimeouts(5000, 20000);
  c->setBusyDelay(600000);
  return c;
}

HttpResponse SandboxProcess::control(const std::string& pathAndQuery) {
  // POSTs an empty body to base() + "/control/" + the argument, through the client made at the
  // last successful start.
  return controlClient_->post(QString::fromStdString(base() + "/control/" + pathAndQuery), {}, {});
}

TemplateServiceProcess::TemplateServiceProcess(const TlsFiles& tls, const std::string& templatesDir) {
  proc_.start(QStringLiteral(NOMENTA_BINARY_DIR "/nomenta-templates"),
              {QStringLiteral("--cert"), QString::fromStdString(tls.serverPem), QStringLiteral("--key"),
               QString::fromStdString(tls.serverKey), QStringLiteral("--templates"),
               QString::fromStdString(templatesDir.empty() ? sourceDir() + "/templates" : templatesDir),
               QStringLiteral("--base"), QStringLiteral("/nomenta/"), QStringLiteral("--port"), QStringLiteral("0")});
  if (!proc_.waitForStarted(5000) || !proc_.waitForReadyRead(5000))
    throw std::runtime_error("template service did not start");
  const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
  const auto m = QRegularExpression(QStringLiteral(":(\\d+)/nomenta/getXml\\.asp$")).match(line);
  if (!m.hasMatch()) throw std::runtime_error("template service said: " + line.toStdString());
  port_ = m.captured(1).toInt();
  base_ = QStringLiteral("https://localhost:") + m.captured(1) + QStringLiteral("/nomenta/");
}

TemplateServiceProcess::~TemplateServiceProcess() {
  proc_.terminate();
  proc_.waitForFinished(5000);
}
