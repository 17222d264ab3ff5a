#pragma once
#include "sandbox/Registry.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sandbox {

// The registry over HTTPS: one EPP document per POST on a path, the session in
// a cookie, and a loopback-only control path for tests and benchmarks.
class SandboxServer {
 public:
  struct Options {
    std::string cert, key;
    std::string host = "127.0.0.1";
    int port = 8444;  // 0: any free port
    std::string path = "/epp";
    int idleSeconds = 600;
    std::vector<std::pair<std::string, std::string>> accounts;
    std::string stateFile;  // SQLite file; empty: memory only
  };

  explicit SandboxServer(Options options);
  ~SandboxServer();

  bool bind(std::string* error);
  int port() const;
  void listen();
  void stop();
  Registry& registry() { return registry_; }

  // The accounts used when none is given.
  static std::vector<std::pair<std::string, std::string>> defaultAccounts();

 private:
  struct Impl;
  // Routes.cpp
  void addEppRoute();
  void addControlRoutes();

  Options opt_;
  Registry registry_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sandbox
