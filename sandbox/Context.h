#pragma once
#include "sandbox/Registry.h"
#include "sandbox/Reply.h"

#include <pugixml.hpp>

#include <string>
#include <utility>

namespace sandbox {

// One request as the commands see it: its nodes, the registrar of its
// session, and the reply bound to it.
struct Registry::Ctx {
  explicit Ctx(Reply r) : reply(std::move(r)) {}
  Reply reply;
  pugi::xml_node op;  // the command's first element (login, check, ...)
  pugi::xml_node extension;
  std::string clID;     // logged-in registrar
  bool secDns = false;  // the session's login listed secDNS-1.1
  std::string sessionId;
  std::string* newSessionId = nullptr;
  bool* endSession = nullptr;
};

}  // namespace sandbox
