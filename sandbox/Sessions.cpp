// Sessions: the greeting, login with the password change, logout.
#include "sandbox/Context.h"
#include "sandbox/Xml.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace sandbox {
namespace {

// A session id nobody can predict: 128 bits from OpenSSL's generator, in hex.
std::string sessionToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a session id");
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace

std::string Registry::hello() {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<epp xmlns=\"";
  out += kEpp;
  out +=
      "\">\n  <greeting>\n    <svID>Nomenta sandbox registry</svID>\n    <svDate>" + now() +
      "</svDate>\n    <svcMenu>\n      <version>1.0</version>\n      <lang>it</lang>\n      <lang>en</lang>\n"
      "      <objURI>" +
      std::string(kContact) + "</objURI>\n      <objURI>" + kDomain +
      "</objURI>\n      <svcExtension>\n        <extURI>" + kExtepp + "</extURI>\n        <extURI>" + kExtcon +
      "</extURI>\n        <extURI>" + kExtdom + "</extURI>\n        <extURI>" + kRgp + "</extURI>\n        <extURI>" +
      kSecDns + "</extURI>\n        <extURI>" + kExtSecDns +
      "</extURI>\n      </svcExtension>\n    </svcMenu>\n    <dcp>\n      <access><all/></access>\n"
      "      <statement>\n        <purpose><admin/><prov/></purpose>\n        <recipient><ours/><public/></recipient>\n"
      "        <retention><stated/></retention>\n      </statement>\n    </dcp>\n  </greeting>\n</epp>\n";
  return out;
}

void Registry::purgeSessions() {
  const auto nowSteady = std::chrono::steady_clock::now();
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (nowSteady - it->second.lastUsed > idle_)
      it = sessions_.erase(it);
    else
      ++it;
  }
}

std::string Registry::login(Ctx& c) {
  const std::string clID = text(child(c.op, "clID"));
  const std::string pw = text(child(c.op, "pw"));
  auto acc = accounts_.find(clID);
  if (acc == accounts_.end() || acc->second.pw != pw) return c.reply.fail(2200);
  const pugi::xml_node newPW = child(c.op, "newPW");
  // An expired password lets in only the login that changes it.
  if (acc->second.pwExpired && !newPW) return c.reply.fail({2200, {}, {}, {}, reasons::kPasswordExpired});
  if (newPW) {
    const std::string np = text(newPW);
    if (characters(np) < 8 || characters(np) > 16)
      return c.reply.fail({2005, "newPW", kEpp, np, reasons::kPasswordLength});
    acc->second.pw = np;
    acc->second.pwExpired = false;
    changedAccount(clID);
  }
  // Sessions that ran out of time go as new ones come, so that the table
  // never holds more than the sessions in use.
  purgeSessions();
  const std::string id = sessionToken();
  // DS records are taken only from a registrar that declared secDNS-1.1.
  bool secDns = false;
  for (const pugi::xml_node& uri : children(child(child(c.op, "svcs"), "svcExtension"), "extURI"))
    secDns = secDns || trim(text(uri)) == kSecDns;
  sessions_[id] = Session{clID, std::chrono::steady_clock::now(), secDns};
  if (c.newSessionId) *c.newSessionId = id;
  // The login tells the registrar its credit.
  return c.reply.ok(1000, {}, creditMsgData(acc->second.credit));
}

std::string Registry::logout(Ctx& c) {
  sessions_.erase(c.sessionId);
  if (c.endSession) *c.endSession = true;
  return c.reply.ok(1500);
}

}  // namespace sandbox
