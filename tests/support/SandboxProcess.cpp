/*
 * Starts the sandbox registry and the template service as child processes with TLS files made for
 * the test, and learns each one's port from the first line it prints. SandboxProcess keeps an HTTP
 * client for control requests, rebuilt at every start; restart brings the sandbox back on the port
 * it had. The helpers below read template files and answers as plain text.
 */
#include "tests/support/SandboxProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <pugixml.hpp>

#include <stdexcept>

SandboxProcess::SandboxProcess(const QStringList& extraArgs) : args_(extraArgs) {
  // The TLS files are made in dir_ before start, which hands the sandbox its certificate and key.
  tls_ = makeTls(dir_.path().toStdString());
  start();
}

SandboxProcess::~SandboxProcess() {
  // The control client goes before the process it talks to.
  controlClient_.reset();
  proc_.terminate();
  proc_.waitForFinished(5000);
}

void SandboxProcess::start() {
  QStringList args = {QStringLiteral("--cert"), QString::fromStdString(tls_.serverPem), QStringLiteral("--key"),
                      QString::fromStdString(tls_.serverKey), QStringLiteral("--port"),
                      port_ ? QString::number(port_) : QStringLiteral("0")};
  args << args_;
  proc_.start(QStringLiteral(NOMENTA_BINARY_DIR "/nomenta-sandbox"), args);
  if (!proc_.waitForStarted(5000) || !proc_.waitForReadyRead(5000)) throw std::runtime_error("sandbox did not start");
  const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
  // The port is the number between a colon and a slash in the first line: a line holding ":40123/"
  // gives 40123.
  const auto m = QRegularExpression(QStringLiteral(":(\\d+)/")).match(line);
  if (!m.hasMatch()) throw std::runtime_error("sandbox said: " + line.toStdString());
  port_ = m.captured(1).toInt();
  controlClient_ = client();
}

void SandboxProcess::restart() {
  controlClient_.reset();
  proc_.terminate();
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
  // A POST to base() + "/control/" with the rest appended as given.
  return controlClient_->post(QString::fromStdString(base() + "/control/" + pathAndQuery), {}, {});
}

TemplateServiceProcess::TemplateServiceProcess(const TlsFiles& tls) {
  proc_.start(QStringLiteral(NOMENTA_BINARY_DIR "/nomenta-templates"),
              {QStringLiteral("--cert"), QString::fromStdString(tls.serverPem), QStringLiteral("--key"),
               QString::fromStdString(tls.serverKey), QStringLiteral("--templates"),
               QString::fromStdString(sourceDir() + "/templates"), QStringLiteral("--base"), QStringLiteral("/nomenta/"),
               QStringLiteral("--port"), QStringLiteral("0")});
  if (!proc_.waitForStarted(5000) || !proc_.waitForReadyRead(5000))
    throw std::runtime_error("template service did not start");
  const QString line = QString::fromUtf8(proc_.readLine()).trimmed();
  const auto m = QRegularExpression(QStringLiteral(":(\\d+)/nomenta/getXml\\.asp$")).match(line);
  if (!m.hasMatch()) throw std::runtime_error("template service said: " + line.toStdString());
  base_ = QStringLiteral("https://localhost:") + m.captured(1) + QStringLiteral("/nomenta/");
}

TemplateServiceProcess::~TemplateServiceProcess() {
  proc_.terminate();
  proc_.waitForFinished(5000);
}

std::string fillTemplate(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values) {
  QFile f(QString::fromStdString(sourceDir() + "/templates/" + name + ".xml"));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("no template " + name);
  std::string s = f.readAll().toStdString();
  for (const auto& [from, to] : values) {
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
      s.replace(pos, from.size(), to);
      // The search resumes after the inserted text, so a value holding its own placeholder is not
      // replaced again: "X" to "XX" in "X" gives "XX".
      pos += to.size();
    }
  }
  return s;
}

int resultCode(const std::string& xml) {
  const auto p = xml.find("<result code=\"");
  return p == std::string::npos ? 0 : std::atoi(xml.c_str() + p + 14);
}

std::string elementText(const std::string& xml, const std::string& qname) {
  pugi::xml_document doc;
  if (!doc.load_string(xml.c_str())) return {};
  const pugi::xpath_node n = doc.select_node(("//*[name()='" + qname + "']").c_str());
  return n ? n.node().child_value() : std::string();
}
