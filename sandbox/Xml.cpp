/*
 * Helpers for reading requests and writing answers with pugixml. Lookups match elements by local
 * name, stripping any prefix, and namespaceOf resolves a prefix by walking xmlns declarations up
 * the ancestors. singleDocument and nothingAroundRoot judge a request's shape, on the parsed tree
 * and on the raw text. xmlEscape, xmlLength and decodeUtf8 share one strict UTF-8 reader, so
 * lengths are counted on exactly what escaping would write.
 */
#include "sandbox/Xml.h"

#include <cctype>
#include <cstring>

namespace sandbox {

// Only the first colon splits: "domain:name" gives "name", an unprefixed name is returned whole.
const char* local(const pugi::xml_node& n) {
  const char* name = n.name();
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

// Prefix and namespace are ignored, and text and comment nodes are skipped; a null pugixml node
// has no children, so chained calls on a missing parent yield an empty node.
pugi::xml_node child(const pugi::xml_node& n, const char* name) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::strcmp(local(c), name) == 0) return c;
  return {};
}

pugi::xml_node child(const pugi::xml_node& n, const char* name, const char* ns) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::strcmp(local(c), name) == 0 && namespaceOf(c) == ns) return c;
  return {};
}

std::vector<pugi::xml_node> children(const pugi::xml_node& n, const char* name) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::strcmp(local(c), name) == 0) out.push_back(c);
  return out;
}

pugi::xml_node firstElement(const pugi::xml_node& n) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return c;
  return {};
}

// child_value gives the first text child, so mixed content returns only its first run.
std::string text(const pugi::xml_node& n) { return n ? std::string(n.child_value()) : std::string(); }

// Comments and processing instructions between nodes are allowed; zero or several root elements
// fail the count.
bool singleDocument(const pugi::xml_document& doc) {
  int elements = 0;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element)
      ++elements;
    else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata || n.type() == pugi::node_doctype)
      return false;  // EPP has no document types: a DTD (and its entities) is refused, never read
  }
  return elements == 1;
}

// Forward pass: skip the byte-order mark, white space, comments and processing instructions, the
// XML declaration among them; an unterminated one refuses the text.
bool nothingAroundRoot(const std::string& raw) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // Before: a byte-order mark, then declarations, comments and white space.
  std::size_t b = raw.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  for (;;) {
    while (b < raw.size() && space(raw[b])) ++b;
    if (raw.compare(b, 4, "<!--") == 0) {
      const auto e = raw.find("-->", b + 4);
      if (e == std::string::npos) return false;
      b = e + 3;
    } else if (raw.compare(b, 2, "<?") == 0) {
      const auto e = raw.find("?>", b + 2);
      if (e == std::string::npos) return false;
      b = e + 2;
    } else {
      break;
    }
  }
  // What remains must open the root element.
  if (b >= raw.size() || raw[b] != '<') return false;
  // After: comments, processing instructions and white space, read backwards.
  std::size_t e = raw.size();
  // Backward pass: trailing comments and processing instructions are peeled off; one whose opener
  // lies at or before b would reach into the root, so it is refused.
  for (;;) {
    while (e > b && space(raw[e - 1])) --e;
    if (e >= 3 && raw.compare(e - 3, 3, "-->") == 0) {
      const auto s = raw.rfind("<!--", e - 3);
      if (s == std::string::npos || s <= b) return false;
      e = s;
    } else if (e >= 2 && raw.compare(e - 2, 2, "?>") == 0) {
      const auto s = raw.rfind("<?", e - 2);
      if (s == std::string::npos || s <= b) return false;
      e = s;
    } else {
      break;
    }
  }
  // Example: "<epp/> x" stops on 'x' and fails, "<epp/>\n<!-- c -->" passes.
  return e > b && raw[e - 1] == '>';
}

std::string namespaceOf(const pugi::xml_node& n) {
  const char* name = n.name();
  const char* colon = std::strchr(name, ':');
  // "domain:name" looks for xmlns:domain, an unprefixed element for xmlns; the nearest declaration
  // wins and none gives "".
  const std::string attr = colon ? "xmlns:" + std::string(name, colon) : std::string("xmlns");
  for (pugi::xml_node at = n; at; at = at.parent())
    if (const pugi::xml_attribute a = at.attribute(attr.c_str())) return a.value();
  return {};
}

std::size_t characters(const std::string& s) {
  std::size_t n = 0;
  // Counts every byte that is not a continuation byte (10xxxxxx), without validating: C3 A9 counts
  // once.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::size_t xmlLength(const std::string& s, bool collapse) {
  // As written into an answer (xmlEscape), then read back by a parser.
  const std::string e = xmlEscape(s);
  std::size_t n = 0;
  bool space = collapse;  // a leading run counts for nothing
  std::size_t pendingSpace = 0;
  for (std::size_t i = 0; i < e.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(e[i]);
    if ((c & 0xC0) == 0x80) continue;
    // An entity such as "&amp;" counts as the one character it reads back as; the ';' always
    // exists because xmlEscape wrote it.
    if (c == '&') i = e.find(';', i);
    const bool ws = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (collapse && ws) {
      // A run of white space becomes one pending space, added only before the next character, so "
      // a  b " collapsed gives 1 for 'a' plus 2 for " b": 3.
      if (!space) pendingSpace = 1;
      space = true;
      continue;
    }
    n += pendingSpace + 1;
    pendingSpace = 0;
    space = false;
  }
  return n;  // a trailing run counts for nothing when collapsed
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  // Empty or all-white input yields "".
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
  // The unsigned char cast keeps bytes above 0x7F from reaching tolower as negative values; the
  // work is byte by byte, not per character.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

namespace {

// The length of the well-formed UTF-8 sequence at s (0 when broken) and its code point.
std::size_t utf8At(const unsigned char* s, std::size_t left, char32_t* cp) {
  // The caller must give left of at least 1, since s[0] is read first.
  const unsigned char b = s[0];
  std::size_t n;
  char32_t v;
  if (b < 0x80) {
    *cp = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    n = 2;
    v = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    v = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    v = b & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is broken.
  if (left < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    v = (v << 6) | (s[i] & 0x3F);
  }
  // Indexed by length: a value below the minimum for its length is an overlong form, so C0 80
  // decoding to 0 is refused, as are surrogates and values above U+10FFFF.
  static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

bool xmlChar(char32_t c) {
  // Of the C0 controls, XML 1.0 allows only tab, line feed and carriage return.
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

std::string xmlEscape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    const std::size_t n = utf8At(p + i, s.size() - i, &cp);
    if (n == 0 || !xmlChar(cp)) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      // A broken sequence is passed over one byte at a time, so each bad byte becomes one U+FFFD;
      // a well-formed but disallowed character is replaced as a whole.
      i += n == 0 ? 1 : n;
      continue;
    }
    switch (cp) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.append(s, i, n);
    }
    i += n;
  }
  return out;
}

// Stops at the first broken sequence; out keeps what was decoded before it and is appended to,
// never cleared. Control characters pass, since xmlChar is not applied.
bool decodeUtf8(const std::string& s, std::u32string* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const std::size_t n = utf8At(p + i, s.size() - i, &cp);
    if (n == 0) return false;
    out->push_back(cp);
    i += n;
  }
  return true;
}

}  // namespace sandbox
