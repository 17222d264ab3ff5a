#pragma once
#include <pugixml.hpp>

#include <string>
#include <vector>

// What every part of the sandbox needs to read requests and write answers.
namespace sandbox {

inline const char* const kEpp = "urn:ietf:params:xml:ns:epp-1.0";
inline const char* const kContact = "urn:ietf:params:xml:ns:contact-1.0";
inline const char* const kDomain = "urn:ietf:params:xml:ns:domain-1.0";
inline const char* const kRgp = "urn:ietf:params:xml:ns:rgp-1.0";
inline const char* const kExtepp = "http://www.nic.it/ITNIC-EPP/extepp-2.0";
inline const char* const kExtcon = "http://www.nic.it/ITNIC-EPP/extcon-1.0";
inline const char* const kExtdom = "http://www.nic.it/ITNIC-EPP/extdom-2.0";
inline const char* const kSecDns = "urn:ietf:params:xml:ns:secDNS-1.1";
inline const char* const kExtSecDns = "http://www.nic.it/ITNIC-EPP/extsecDNS-1.0";

// The local part of a qualified name.
const char* local(const pugi::xml_node& n);
// The first child element with this local name, or an empty node.
pugi::xml_node child(const pugi::xml_node& n, const char* name);
// The first child element with this local name in this namespace.
pugi::xml_node child(const pugi::xml_node& n, const char* name, const char* ns);
// Every child element with this local name.
std::vector<pugi::xml_node> children(const pugi::xml_node& n, const char* name);
// The first child element, or an empty node.
pugi::xml_node firstElement(const pugi::xml_node& n);
// The text of an element ("" for an empty node).
std::string text(const pugi::xml_node& n);
// Whether a parsed request is one document: a single root element and nothing
// but markup around it.
bool singleDocument(const pugi::xml_document& doc);
// Whether the raw text holds nothing but white space, comments and processing
// instructions before and after its root element (the parser drops text
// there without a word).
bool nothingAroundRoot(const std::string& raw);
// The namespace URI of an element, from the xmlns declarations in scope.
std::string namespaceOf(const pugi::xml_node& n);
// The characters of a UTF-8 text; false when it is not well-formed UTF-8.
bool decodeUtf8(const std::string& s, std::u32string* out);
// The number of characters of a UTF-8 text.
std::size_t characters(const std::string& s);
// The length of a value once written into an answer (what cannot be carried
// replaced) and read back, as a schema counts it; with `collapse`, white
// space as in a token (trimmed, runs as one).
std::size_t xmlLength(const std::string& s, bool collapse);

std::string trim(const std::string& s);
std::string lower(std::string s);
std::string upper(std::string s);

// Text safe inside an element or a quoted attribute: the markup characters
// escaped, and whatever XML 1.0 cannot carry (control characters, U+FFFE,
// U+FFFF, broken UTF-8) replaced by U+FFFD, so that every answer stays
// well-formed whatever a request held.
std::string xmlEscape(const std::string& s);

}  // namespace sandbox
