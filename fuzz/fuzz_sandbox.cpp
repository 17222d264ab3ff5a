// The sandbox registry's command handling. Two registrars each hold a
// registrant, a technical contact and a domain; the input goes in as a first
// document (no session) and twice as a command of DEMO-REG's session. Every
// answer must be valid against the EPP schemas (checked in-process with
// libxml2), and DEMO-REG must never read, change or delete what ALTRO-REG
// sponsors without ALTRO-REG's authInfo.
#include "fuzz/FuzzSupport.h"
#include "sandbox/Registry.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <string>

namespace {

// Builds a complete login document for one registrar, with its password, language and a fixed
// clTRID; the objects it announces are contacts and domains, and the extensions are the registry's
// three plus rgp.
std::string login(const std::string& id, const std::string& pw) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><command><login>"
         "<clID>" +
         id + "</clID><pw>" + pw +
         "</pw><options><version>1.0</version><lang>it</lang></options><svcs>"
         "<objURI>urn:ietf:params:xml:ns:contact-1.0</objURI><objURI>urn:ietf:params:xml:ns:domain-1.0</objURI>"
         "<svcExtension><extURI>http://www.nic.it/ITNIC-EPP/extepp-2.0</extURI>"
         "<extURI>http://www.nic.it/ITNIC-EPP/extcon-1.0</extURI><extURI>http://www.nic.it/ITNIC-EPP/extdom-2.0</"
         "extURI>"
         "<extURI>urn:ietf:params:xml:ns:rgp-1.0</extURI></svcExtension></svcs></login><clTRID>F-1</clTRID></command>"
         "</epp>";
}

// Wraps a command body into an EPP document; with an empty ext no extension element is written at
// all, and the clTRID is fixed, so two answers differ only in what the registry adds.
std::string command(const std::string& inner, const std::string& ext = {}) {
  return "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><command>" + inner +
         (ext.empty() ? "" : "<extension>" + ext + "</extension>") + "<clTRID>F-2</clTRID></command></epp>";
}

// Namespace declarations pasted into the create and info elements, so each command carries its own
// prefix binding.
const std::string kC = "xmlns:contact=\"urn:ietf:params:xml:ns:contact-1.0\"";
const std::string kD = "xmlns:domain=\"urn:ietf:params:xml:ns:domain-1.0\"";

std::string contact(const std::string& id, const std::string& street, const std::string& pw, bool registrant) {
  return command("<create><contact:create " + kC + "><contact:id>" + id +
                     "</contact:id><contact:postalInfo type=\"loc\"><contact:name>Nome " + id +
                     "</contact:name><contact:addr><contact:street>" + street +
                     "</contact:street><contact:city>Pisa</contact:city><contact:cc>IT</contact:cc></contact:addr>"
                     "</contact:postalInfo><contact:email>" +
                     id + "@example.it</contact:email><contact:authInfo><contact:pw>" + pw +
                     "</contact:pw></contact:authInfo></contact:create></create>",
                 "<extcon:create xmlns:extcon=\"http://www.nic.it/ITNIC-EPP/extcon-1.0\"><extcon:consentForPublishing>"
                 "true</extcon:consentForPublishing>" +
                     std::string(registrant ? "<extcon:registrant><extcon:nationalityCode>IT</extcon:nationalityCode>"
                                              "<extcon:entityType>1</extcon:entityType><extcon:regCode>RSSMRA80A01G702X"
                                              "</extcon:regCode></extcon:registrant>"
                                            : "") +
                     "</extcon:create>");
}

// Builds a domain create on two external name servers; the registrant also serves as the admin
// contact, so only two contacts are needed per registrar.
std::string domain(const std::string& name, const std::string& registrant, const std::string& tech,
                   const std::string& pw) {
  return command("<create><domain:create " + kD + "><domain:name>" + name +
                 "</domain:name><domain:ns><domain:hostAttr><domain:hostName>ns1.esterno.net</domain:hostName>"
                 "</domain:hostAttr><domain:hostAttr><domain:hostName>ns2.esterno.net</domain:hostName>"
                 "</domain:hostAttr></domain:ns><domain:registrant>" +
                 registrant + "</domain:registrant><domain:contact type=\"admin\">" + registrant +
                 "</domain:contact><domain:contact type=\"tech\">" + tech +
                 "</domain:contact><domain:authInfo><domain:pw>" + pw +
                 "</domain:pw></domain:authInfo></domain:create></create>");
}

// ALTRO-REG's secrets and what only they open.
const std::string kAltroDomainPw = "Altro-dom-pw1";
// Both ALTRO-REG contacts share this one password.
const std::string kAltroContactPw = "Altro-con-pw1";
// Used as the street of both ALTRO-REG contacts, so its appearance in an answer to DEMO-REG shows
// that their data was read.
const std::string kAltroStreet = "Via Riservata 77";

// Holds the compiled EPP schemas; the constructor parses the combined schema file and stops the
// run through require if it fails to load.
struct Schemas {
  xmlSchemaPtr schema = nullptr;
  Schemas() {
    xmlSchemaParserCtxtPtr p = xmlSchemaNewParserCtxt(NOMENTA_SOURCE_DIR "/epp-schemas/all.xsd");
    schema = xmlSchemaParse(p);
    xmlSchemaFreeParserCtxt(p);
    fuzz::require(schema != nullptr, "the schemas load");
  }
};

// Swallows libxml2's generic error messages, so invalid answers do not flood the fuzzer's output;
// the verdict comes from the return codes alone.
void quiet(void*, const char*, ...) {}

void requireValid(const std::string& answer) {
  // Built once per process and never freed; the error handler is installed before the schemas are
  // parsed, so their messages are silenced too.
  static Schemas* s = [] {
    xmlSetGenericErrorFunc(nullptr, quiet);
    return new Schemas;
  }();
  // XML_PARSE_NONET keeps libxml2 from fetching anything over the network while reading an answer.
  xmlDocPtr doc = xmlReadMemory(answer.data(), static_cast<int>(answer.size()), "answer.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // An answer that is not even well-formed stays invalid, the same as one the schemas reject.
  bool valid = false;
  if (doc) {
    xmlSchemaValidCtxtPtr v = xmlSchemaNewValidCtxt(s->schema);
    // xmlSchemaValidateDoc returns 0 only for a valid document; positive codes are schema errors
    // and negative ones internal failures, both counted as invalid.
    valid = xmlSchemaValidateDoc(v, doc) == 0;
    xmlSchemaFreeValidCtxt(v);
    xmlFreeDoc(doc);
  }
  // The first 4000 characters of the offending answer are printed before require stops the run, to
  // show what failed.
  if (!valid) std::fprintf(stderr, "answer:\n%s\n", answer.substr(0, 4000).c_str());
  fuzz::require(valid, "the answer is valid against the EPP schemas");
}

// An answer without its transaction ids, to compare two.
std::string withoutTrid(std::string a) {
  // The transaction ids change with every answer; the text from "<trID>" up to "</trID>" is cut so
  // two views of the same state compare equal. If either tag is missing the answer is returned
  // unchanged.
  const auto b = a.find("<trID>");
  const auto e = a.find("</trID>");
  if (b != std::string::npos && e != std::string::npos) a.erase(b, e - b);
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  // A fixed clock, so dates in the answers are the same on every run and the before and after
  // views can be compared.
  sandbox::Registry registry([] { return std::chrono::system_clock::time_point(std::chrono::hours(24 * 20800)); });
  registry.addAccount("DEMO-REG", "Demo-pw-1");
  registry.addAccount("ALTRO-REG", "Altro-pw-2");
  std::string demo, altro, ignored;
  bool end = false;
  // An empty session marks a first document; each login's session id is written into demo or
  // altro, and the check below requires both to be filled.
  registry.handle(login("DEMO-REG", "Demo-pw-1"), "", &demo, &end);
  registry.handle(login("ALTRO-REG", "Altro-pw-2"), "", &altro, &end);
  fuzz::require(!demo.empty() && !altro.empty(), "the logins open sessions");
  // Each seed command must get result 1000; anything else stops the run, since the checks below
  // rely on these six objects existing.
  auto seed = [&](const std::string& session, const std::string& doc) {
    const std::string a = registry.handle(doc, session, &ignored, &end);
    fuzz::require(a.find("<result code=\"1000\">") != std::string::npos, "the seed is created");
  };
  seed(demo, contact("DEMOREG1", "Via Demo 1", "Demo-con-pw1", true));
  seed(demo, contact("DEMOTEC1", "Via Demo 2", "Demo-con-pw1", false));
  seed(demo, domain("demo-uno.it", "DEMOREG1", "DEMOTEC1", "Demo-dom-pw1"));
  seed(altro, contact("ALTROREG1", kAltroStreet, kAltroContactPw, true));
  seed(altro, contact("ALTROTEC1", kAltroStreet, kAltroContactPw, false));
  seed(altro, domain("altro-uno.it", "ALTROREG1", "ALTROTEC1", kAltroDomainPw));

  // What ALTRO-REG sees of its own objects, before and after.
  auto altroView = [&] {
    std::string view;
    // The four queries cover the domain, both contacts and ALTRO-REG's poll queue, so a message
    // queued for ALTRO-REG by DEMO-REG's commands also counts as a change.
    for (const std::string& q :
         {command("<info><domain:info " + kD + "><domain:name>altro-uno.it</domain:name></domain:info></info>"),
          command("<info><contact:info " + kC + "><contact:id>ALTROREG1</contact:id></contact:info></info>"),
          command("<info><contact:info " + kC + "><contact:id>ALTROTEC1</contact:id></contact:info></info>"),
          command("<poll op=\"req\"/>")})
      view += withoutTrid(registry.handle(q, altro, &ignored, &end));
    return view;
  };
  const std::string before = altroView();

  // When the input itself contains one of ALTRO-REG's passwords it may use that authInfo, so the
  // checks for leaks and changes are skipped.
  const bool knowsSecret =
      in.find(kAltroDomainPw) != std::string::npos || in.find(kAltroContactPw) != std::string::npos;
  // The input runs once as a first document and twice in DEMO-REG's session, so the second run
  // meets whatever state the first one left, such as an object it created.
  for (const std::string& session : {std::string(), demo, demo}) {
    // The session output goes to ignored, so a login in the input cannot replace the sessions used
    // here.
    const std::string answer = registry.handle(in, session, &ignored, &end);
    // Every answer must be schema-valid, error answers included.
    requireValid(answer);
    if (!knowsSecret)
      fuzz::require(answer.find(kAltroStreet) == std::string::npos &&
                        answer.find(kAltroDomainPw) == std::string::npos &&
                        answer.find(kAltroContactPw) == std::string::npos,
                    "another registrar's objects are not read without their authInfo");
  }
  // Compared after all three runs, so a change made by any of them is caught.
  if (!knowsSecret) fuzz::require(altroView() == before, "another registrar's objects do not change");
  return 0;
}
