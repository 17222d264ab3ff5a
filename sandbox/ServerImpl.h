#pragma once
#include "sandbox/SandboxServer.h"

#include "services/HttpsServer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace sandbox {

// The largest request body taken, chunked or not.
inline constexpr std::size_t kMaxBody = 1 << 20;

// The server's parts: the HTTPS server, the fault in force, the state file.
struct SandboxServer::Impl {
  std::unique_ptr<services::HttpsServer> server;

  // Faults (Faults.cpp): after `skip` requests, the next `count` get `kind`.
  std::mutex faultMu;
  std::string faultKind;
  int faultSkip = 0;
  int faultCount = 0;
  int faultMs = 0;
  // Takes one request's share of the fault in force, if any: kind and delay.
  std::pair<std::string, int> takeFault();
  // Sets a fault from the control path; false for an unknown kind.
  bool setFault(const std::string& kind, int count, int ms, int skip);
  void clearFault();
  // Answers a request with the fault when the fault replaces the answer.
  static bool answerWithFault(const std::string& kind, services::Response& res);
};

}  // namespace sandbox
