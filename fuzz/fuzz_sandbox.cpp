// The sandbox registry's command handling: the input as a first document
// (no session) and as a command of a logged-in session. Each answer must be
// one well-formed document.
#include "fuzz/FuzzSupport.h"
#include "sandbox/Registry.h"

#include <pugixml.hpp>

#include <string>

namespace {

const char* const kLogin =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><command><login>"
    "<clID>DEMO-REG</clID><pw>Demo-pw-1</pw><options><version>1.0</version><lang>it</lang></options><svcs>"
    "<objURI>urn:ietf:params:xml:ns:contact-1.0</objURI><objURI>urn:ietf:params:xml:ns:domain-1.0</objURI>"
    "<svcExtension><extURI>http://www.nic.it/ITNIC-EPP/extepp-2.0</extURI>"
    "<extURI>http://www.nic.it/ITNIC-EPP/extcon-1.0</extURI><extURI>http://www.nic.it/ITNIC-EPP/extdom-2.0</extURI>"
    "<extURI>urn:ietf:params:xml:ns:rgp-1.0</extURI></svcExtension></svcs></login><clTRID>F-1</clTRID></command>"
    "</epp>";

void requireDocument(const std::string& answer) {
  pugi::xml_document doc;
  fuzz::require(doc.load_buffer(answer.data(), answer.size()) && doc.document_element().name() == std::string("epp"),
                "the answer is one EPP document");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  sandbox::Registry registry([] { return std::chrono::system_clock::time_point(std::chrono::hours(24 * 20800)); });
  registry.addAccount("DEMO-REG", "Demo-pw-1");
  registry.addAccount("ALTRO-REG", "Altro-pw-2");
  std::string session, ignored;
  bool end = false;
  registry.handle(kLogin, "", &session, &end);
  fuzz::require(!session.empty(), "the login opens a session");
  requireDocument(registry.handle(in, "", &ignored, &end));
  requireDocument(registry.handle(in, session, &ignored, &end));
  // The same again: the state the first command left.
  requireDocument(registry.handle(in, session, &ignored, &end));
  return 0;
}
