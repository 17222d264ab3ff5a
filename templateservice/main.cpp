// nomenta-templates: the EPP command template service.
#include "templateservice/TemplateServer.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// Lets the signal handler reach the server; it is set only after bind succeeds and before the
// handlers are installed.
TemplateServer* g_server = nullptr;

void onSignal(int) {
  if (g_server) g_server->stop();
}

int usage() {
  std::cerr << "usage: nomenta-templates --cert FILE --key FILE --templates DIR "
               "[--base /nomenta/] [--host 127.0.0.1] [--port 8443]\n";
  return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  TemplateServer::Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value and moves i past it; an option at the end of
    // the line has no value, and the usage is printed.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string port;
    if (a == "--cert") {
      if (!value(opt.cert)) return usage();
    } else if (a == "--key") {
      if (!value(opt.key)) return usage();
    } else if (a == "--templates") {
      if (!value(opt.templatesDir)) return usage();
    } else if (a == "--base") {
      if (!value(opt.base)) return usage();
    } else if (a == "--host") {
      if (!value(opt.host)) return usage();
    } else if (a == "--port") {
      if (!value(port)) return usage();
      char* end = nullptr;
      const long p = std::strtol(port.c_str(), &end, 10);
      // The whole text must be a number from 0 to 65535: "84x" stops at 'x' and fails.
      if (*end != '\0' || p < 0 || p > 65535) return usage();
      opt.port = static_cast<int>(p);
    } else
      return usage();
  }
  // Certificate, key and templates folder have no defaults.
  if (opt.cert.empty() || opt.key.empty() || opt.templatesDir.empty()) return usage();
  TemplateServer server(opt);
  std::string error;
  if (!server.bind(&error)) {
    std::cerr << "nomenta-templates: " << error << "\n";
    return 1;
  }
  g_server = &server;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up mid-answer costs one write, not the service
  // The printed port is the bound one, so --port 0 shows the port actually chosen.
  std::cout << "nomenta-templates: https://" << opt.host << ":" << server.port() << opt.base << "getXml.asp"
            << std::endl;
  // Returns once a signal has called stop(); the server is destroyed as main returns.
  server.listen();
  return 0;
}
