// The template service reading whatever reaches its port: the input is sent
// as the raw bytes of a request over TLS. The service must answer or close
// promptly, and keep serving a good request.
#include "fuzz/FuzzSupport.h"
#include "fuzz/RawTls.h"
#include "templateservice/TemplateServer.h"

#include <csignal>
#include <thread>

namespace {

struct Service {
  QTemporaryDir dir;
  std::string ca;
  std::unique_ptr<TemplateServer> server;
  std::thread thread;
  int port = 0;

  Service() {
    std::signal(SIGPIPE, SIG_IGN);
    const std::string certs = dir.path().toStdString();
    const std::string cmd = "'" NOMENTA_SOURCE_DIR "/scripts/make-certs.sh' '" + certs + "'";
    fuzz::require(std::system(cmd.c_str()) == 0, "certificates");
    ca = certs + "/ca.pem";
    TemplateServer::Options o;
    o.cert = certs + "/server.pem";
    o.key = certs + "/server.key";
    o.templatesDir = NOMENTA_SOURCE_DIR "/templates";
    o.base = "/nomenta/";
    o.port = 0;
    server = std::make_unique<TemplateServer>(o);
    std::string error;
    fuzz::require(server->bind(&error), "the service binds");
    port = server->port();
    thread = std::thread([this] { server->listen(); });
  }
};

Service& service() {
  static Service* s = new Service;
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::RawTlsClient client(service().ca);
  static unsigned runs = 0;
  std::string answer;
  bool timedOut = false;
  const std::string in(reinterpret_cast<const char*>(data), size);
  fuzz::require(client.exchange(service().port, in, 8, &answer, &timedOut), "TLS session");
  fuzz::require(!timedOut, "the service answers or closes once the request has ended");
  fuzz::require(answer.empty() || answer.rfind("HTTP/1.1 ", 0) == 0, "an HTTP answer or nothing");
  if (++runs % 500 == 0) {
    fuzz::require(client.exchange(service().port,
                                  "GET /nomenta/getXml.asp?comando=hello HTTP/1.1\r\nHost: localhost\r\n"
                                  "Connection: close\r\n\r\n",
                                  8, &answer, &timedOut),
                  "TLS session for a good request");
    fuzz::require(answer.rfind("HTTP/1.1 200", 0) == 0, "a good request is still served");
  }
  return 0;
}
