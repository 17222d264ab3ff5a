// nomenta-sandbox: a registry to work against, EPP over HTTPS.
#include "sandbox/SandboxServer.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// Set only once bind succeeds, just before SIGINT and SIGTERM are routed to onSignal; a signal
// before then keeps its default action.
sandbox::SandboxServer* g_server = nullptr;

void onSignal(int) {
  if (g_server) g_server->stop();
}

int usage() {
  std::cerr << "usage: nomenta-sandbox --cert FILE --key FILE [--host 127.0.0.1] [--port 8444] [--path /epp]\n"
               "                       [--idle SECONDS] [--account ID:PASSWORD]... [--state FILE]\n"
               "Without --account the accounts are DEMO-REG:Demo-pw-1 and ALTRO-REG:Altro-pw-2.\n";
  return 2;
}

// Accepts only a whole base-10 string within [lo, hi]: "8444" gives 8444, while "", "84x" (end
// stops at 'x') and "70000" for a port fail and leave *out untouched; strtol clamps a value past
// long's range, which then fails the range test.
bool number(const std::string& s, int lo, int hi, int* out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  sandbox::SandboxServer::Options opt;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Every option takes a value, so a last argument with none, such as a trailing "--port", ends
    // in usage.
    if (i + 1 >= argc) return usage();
    const std::string v = argv[++i];
    // --path gains a leading slash when it lacks one: "epp" becomes "/epp", an empty value "/".
    if (a == "--cert")
      opt.cert = v;
    else if (a == "--key")
      opt.key = v;
    else if (a == "--host")
      opt.host = v;
    else if (a == "--path")
      opt.path = v.empty() || v[0] != '/' ? "/" + v : v;
    else if (a == "--state")
      opt.stateFile = v;
    else if (a == "--port") {
      if (!number(v, 0, 65535, &opt.port)) return usage();
    } else if (a == "--idle") {
      if (!number(v, 1, 86400, &opt.idleSeconds)) return usage();
    } else if (a == "--account") {
      // Splits at the first colon, so "ID:a:b" gives the password "a:b"; an empty name or password
      // is refused.
      const auto colon = v.find(':');
      if (colon == std::string::npos || colon == 0 || colon + 1 == v.size()) return usage();
      opt.accounts.emplace_back(v.substr(0, colon), v.substr(colon + 1));
    } else
      return usage();
  }
  if (opt.cert.empty() || opt.key.empty()) return usage();
  sandbox::SandboxServer server(opt);
  std::string error;
  if (!server.bind(&error)) {
    std::cerr << "nomenta-sandbox: " << error << "\n";
    return 1;
  }
  g_server = &server;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGPIPE, SIG_IGN);  // a client that hangs up mid-answer costs one write, not the service
  std::cout << "nomenta-sandbox: https://" << opt.host << ":" << server.port() << opt.path << std::endl;
  server.listen();
  return 0;
}
