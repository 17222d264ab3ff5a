// The rules the commands share, each written once.
#include "sandbox/Context.h"
#include "sandbox/Xml.h"

#include <idn2.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include <arpa/inet.h>

namespace sandbox {
namespace {

// Accepts letters, digits and hyphens only, 1 to 63 characters, with no hyphen at either end.
// Upper-case letters pass, since isalnum accepts them.
bool ldh(const std::string& label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  for (char c : label)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
  return true;
}

// Splits on dots and checks each piece with ldh. A leading dot or two dots in a row yield an empty
// piece, which ldh rejects.
bool validLabels(const std::string& name) {
  std::string label;
  std::stringstream ss(name);
  while (std::getline(ss, label, '.'))
    if (!ldh(label)) return false;
  // getline yields no empty piece after a trailing dot, so the last character is checked here. An
  // empty name never enters the loop and is rejected here as well.
  return !name.empty() && name.back() != '.';
}

// The registry's geographic second levels: regions and provinces.
const std::set<std::string>& geographic() {
  // Built once on first use and shared by every later call. domainName looks up the second-to-last
  // label in it.
  static const std::set<std::string> names = {"abruzzo",
                                              "basilicata",
                                              "calabria",
                                              "campania",
                                              "emilia-romagna",
                                              "emiliaromagna",
                                              "friuli-venezia-giulia",
                                              "friulivenezia-giulia",
                                              "friuli-veneziagiulia",
                                              "friuliveneziagiulia",
                                              "fvg",
                                              "lazio",
                                              "liguria",
                                              "lombardia",
                                              "marche",
                                              "molise",
                                              "piemonte",
                                              "puglia",
                                              "sardegna",
                                              "sicilia",
                                              "toscana",
                                              "trentino-alto-adige",
                                              "trentino-altoadige",
                                              "trentinoalto-adige",
                                              "trentinoaltoadige",
                                              "trentino",
                                              "umbria",
                                              "valle-d-aosta",
                                              "valledaosta",
                                              "valle-aosta",
                                              "valleaosta",
                                              "vda",
                                              "veneto",
                                              "ag",
                                              "al",
                                              "an",
                                              "ao",
                                              "ap",
                                              "aq",
                                              "ar",
                                              "at",
                                              "av",
                                              "ba",
                                              "bg",
                                              "bi",
                                              "bl",
                                              "bn",
                                              "bo",
                                              "br",
                                              "bs",
                                              "bt",
                                              "bz",
                                              "ca",
                                              "cb",
                                              "ce",
                                              "ch",
                                              "ci",
                                              "cl",
                                              "cn",
                                              "co",
                                              "cr",
                                              "cs",
                                              "ct",
                                              "cz",
                                              "en",
                                              "fc",
                                              "fe",
                                              "fg",
                                              "fi",
                                              "fm",
                                              "fr",
                                              "ge",
                                              "go",
                                              "gr",
                                              "im",
                                              "is",
                                              "kr",
                                              "lc",
                                              "le",
                                              "li",
                                              "lo",
                                              "lt",
                                              "lu",
                                              "mb",
                                              "mc",
                                              "me",
                                              "mi",
                                              "mn",
                                              "mo",
                                              "ms",
                                              "mt",
                                              "na",
                                              "no",
                                              "nu",
                                              "og",
                                              "or",
                                              "pa",
                                              "pc",
                                              "pd",
                                              "pe",
                                              "pg",
                                              "pi",
                                              "pn",
                                              "po",
                                              "pr",
                                              "pt",
                                              "pu",
                                              "pv",
                                              "pz",
                                              "ra",
                                              "rc",
                                              "re",
                                              "rg",
                                              "ri",
                                              "rm",
                                              "rn",
                                              "ro",
                                              "sa",
                                              "si",
                                              "so",
                                              "sp",
                                              "sr",
                                              "ss",
                                              "su",
                                              "sv",
                                              "ta",
                                              "te",
                                              "tn",
                                              "to",
                                              "tp",
                                              "tr",
                                              "ts",
                                              "tv",
                                              "ud",
                                              "va",
                                              "vb",
                                              "vc",
                                              "ve",
                                              "vi",
                                              "vr",
                                              "vs",
                                              "vt",
                                              "vv"};
  return names;
}

// The letters the registry takes in a U-label beside a-z, 0-9 and "-": the
// Latin letters of Western European languages. The U-label as it is, or ""
// when a character lies outside them (or the text is no UTF-8).
std::string inRepertoire(const std::string& unicode) {
  // Returns empty when decodeUtf8 fails.
  std::u32string chars;
  if (!decodeUtf8(unicode, &chars)) return {};
  for (char32_t c : chars) {
    const bool ldhChar = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    // Among ASCII letters only lower-case a-z is accepted, so the text must already be case
    // mapped. Both callers pass the Unicode form decoded from an A-label. Beside those, code
    // points 0xDF to 0xFF except 0xF7, and 0x153, are taken.
    if (!ldhChar && !((c >= 0xDF && c <= 0xFF && c != 0xF7) || c == 0x153)) return {};
  }
  return unicode;
}

// A label as the registry takes it, in its Unicode form (ASCII labels in lower
// case); empty when the label is not valid.
std::string label(const std::string& raw) {
  // Any byte at or above 0x80 sends the label down the U-label path.
  const bool ascii = std::all_of(raw.begin(), raw.end(), [](char c) { return (static_cast<unsigned char>(c)) < 0x80; });
  if (ascii) {
    const std::string l = lower(raw);
    if (!ldh(l)) return {};
    // A label shorter than four characters, or without hyphens in the third and fourth places, is
    // a plain LDH label and comes back lower-cased: "Example" gives "example".
    if (l.size() < 4 || l.compare(2, 2, "--") != 0) return l;
    if (l.compare(0, 4, "xn--") != 0) return {};  // hyphens in the third and fourth places
    // An A-label: it must decode, and its U-label encode back to it.
    char* u = nullptr;
    if (idn2_to_unicode_8z8z(l.c_str(), &u, 0) != IDN2_OK) return {};
    std::string unicode(u);
    idn2_free(u);
    char* back = nullptr;
    // Re-encoding the decoded text and comparing it with the input rejects an A-label that decodes
    // but is not the one its U-label encodes to. Only one spelling of each label is therefore
    // taken.
    if (idn2_lookup_u8(reinterpret_cast<const uint8_t*>(unicode.c_str()), reinterpret_cast<uint8_t**>(&back),
                       IDN2_NFC_INPUT) != IDN2_OK)
      return {};
    const bool same = l == back;
    idn2_free(back);
    // A dot in the decoded text would make it more than one label.
    if (!same || unicode.find_first_of(".") != std::string::npos) return {};
    // The Unicode form is returned, so keys hold U-labels rather than A-labels.
    return inRepertoire(unicode);
  }
  // A U-label: valid under IDNA2008 (case mapped as UTS #46 maps it, without
  // the transitional mappings), within the registry's letters, and no longer
  // than 63 octets once encoded.
  char* a = nullptr;
  // Encoding validates the label and applies the case mapping; a failure leaves the label invalid.
  if (idn2_lookup_u8(reinterpret_cast<const uint8_t*>(raw.c_str()), reinterpret_cast<uint8_t**>(&a),
                     IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK)
    return {};
  const std::string alabel(a);
  idn2_free(a);
  // The 63-octet limit applies to the encoded form, so a short Unicode label can still be too long
  // once encoded.
  if (alabel.size() > 63 || alabel.find('.') != std::string::npos) return {};
  char* u = nullptr;
  // Decoding the A-label again yields the mapped, NFC form, and that form is checked and returned.
  // Inputs written differently for the same label thus give one result.
  if (idn2_to_unicode_8z8z(alabel.c_str(), &u, 0) != IDN2_OK) return {};
  const std::string unicode(u);
  idn2_free(u);
  return inRepertoire(unicode);
}

}  // namespace

// why may be null; the local none then takes the reason.
std::string domainName(const std::string& input, Reason* why) {
  Reason none;
  Reason& r = why ? *why : none;
  // The generic reason is set first, so every early return below reports it unless a later step
  // replaces it. It is cleared only on success.
  r = reasons::kDomainName;
  const std::string name = trim(input);
  // A name may be at most 255 bytes after trimming. A trailing dot is rejected, not stripped.
  if (name.empty() || name.size() > 255 || name.back() == '.') return {};
  std::vector<std::string> labels;
  std::size_t at = 0;
  for (;;) {
    const auto dot = name.find('.', at);
    // Each piece is normalized by label. An empty piece, as in "a..it", or an invalid one yields
    // empty and ends the parse.
    labels.push_back(label(name.substr(at, dot == std::string::npos ? std::string::npos : dot - at)));
    if (labels.back().empty()) return {};
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  // A name needs at least two labels, the last exactly "it" after normalization, so "EXAMPLE.IT"
  // passes as "example.it".
  if (labels.size() < 2 || labels.back() != "it") return {};
  std::string out;
  // The result joins the normalized labels, so it is the Unicode, lower-case form.
  for (const std::string& l : labels) out += (out.empty() ? "" : ".") + l;
  // Second-level names, and third-level names under a geographic second level.
  const bool geo = geographic().count(labels[labels.size() - 2]) > 0;
  if (labels.size() > 3 || (labels.size() == 3 && !geo) || (labels.size() == 2 && geo)) {
    r = reasons::kDomainLevel;
    return {};
  }
  // labels[0] is the lowest level, which is the third level under a geographic second level.
  // "ab.it" fails here with the generic reason. The count is taken on the Unicode form.
  if (characters(labels[0]) < 3) return {};  // at least three characters
  r = {};
  return out;
}

// Applies the same rules as domainName and discards the reason.
bool validDomain(const std::string& name) { return !domainName(name).empty(); }

// Gives the A-label form of a name. When encoding fails, the input comes back unchanged.
std::string asciiName(const std::string& unicodeName) {
  char* a = nullptr;
  if (idn2_lookup_u8(reinterpret_cast<const uint8_t*>(unicodeName.c_str()), reinterpret_cast<uint8_t**>(&a),
                     IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK)
    return unicodeName;
  std::string out(a);
  idn2_free(a);
  return out;
}

// Host names are checked only as LDH labels, with no IDN handling and no lower-casing. They need
// at least one dot and at most 253 bytes.
bool validHost(const std::string& name) {
  return !name.empty() && name.size() <= 253 && name.find('.') != std::string::npos && validLabels(name);
}

bool validIPv4(const std::string& a) {
  int parts = 0;
  std::string p;
  std::stringstream ss(a);
  while (std::getline(ss, p, '.')) {
    if (p.empty() || p.size() > 3 || !std::all_of(p.begin(), p.end(), ::isdigit) || std::stoi(p) > 255) return false;
    ++parts;
  }
  // parts is tested first, so an empty string never reaches back(). The trailing-dot check is
  // needed because "1.2.3.4." also yields just four pieces.
  return parts == 4 && a.back() != '.';
}

// Strings longer than 45 characters are rejected before inet_pton sees them; inet_pton decides the
// syntax.
bool validIPv6(const std::string& a) {
  in6_addr out{};
  return a.size() <= 45 && inet_pton(AF_INET6, a.c_str(), &out) == 1;
}

// Example: "+39.0612345678" has its dot at index 3, giving a two-digit prefix and ten digits after
// it, and passes. "+.5" fails because its dot is at index 1.
bool validE164(const std::string& v) {
  // (\+[0-9]{1,3}\.[0-9]{1,14})?
  if (v.empty()) return true;
  const auto dot = v.find('.');
  if (v[0] != '+' || dot == std::string::npos || dot < 2 || dot > 4 || v.size() - dot - 1 < 1 ||
      v.size() - dot - 1 > 14)
    return false;
  auto digits = [](const std::string& s) { return std::all_of(s.begin(), s.end(), ::isdigit); };
  return digits(v.substr(1, dot - 1)) && digits(v.substr(dot + 1));
}

// The length comes from xmlLength. On failure, f gets code 2004 with the element, its namespace
// and the offending value, and no reason.
bool lengthWithin(const std::string& v, std::size_t min, std::size_t max, const char* element, const char* ns,
                  Failure* f) {
  const std::size_t n = xmlLength(v, false);
  if (n >= min && n <= max) return true;
  *f = {2004, element, ns, v, {}};
  return false;
}

// Accepts 3 to 16 characters of letters, digits, hyphen and underscore. Case is not checked, since
// lookups ignore it.
bool validContactId(const std::string& id) {
  if (id.size() < 3 || id.size() > 16) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; });
}

// Every character other than a letter or digit becomes '_', the result is cut to 80 characters and
// the suffix is appended: "example.it" gives "example_it-ITNIC".
std::string roid(const std::string& key) {
  std::string r;
  for (char c : key) r += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return r.substr(0, 80) + "-ITNIC";
}

// Adds the years to the first four characters only and keeps the rest of the text as it is. The
// date must begin with a four-digit year, or stoi throws.
std::string exDateFrom(const std::string& date, int years) {
  const int y = std::stoi(date.substr(0, 4)) + years;
  return std::to_string(y) + date.substr(4);
}

// Returns 0 for the sponsor without looking at authInfo. Otherwise it returns 2201 when no pw is
// given and 2202 when the pw does not match.
int readAccess(const pugi::xml_node& obj, const std::string& sponsor, const std::string& clID, const std::string& pw) {
  if (sponsor == clID) return 0;
  const pugi::xml_node given = child(child(obj, "authInfo"), "pw");
  if (!given) return 2201;
  // An empty authInfo never authorizes, whether given or kept.
  return !pw.empty() && text(given) == pw ? 0 : 2202;
}

// The contact exists and belongs to the registrar of the request.
bool Registry::ownContact(const Ctx& c, const std::string& id, const char* element, const char* ns, Failure* f) const {
  // Contacts are keyed by upper-cased id. A missing contact gives 2303 and one of another
  // registrar gives 2201. f is written only on failure.
  const auto k = contacts_.find(upper(id));
  if (k == contacts_.end())
    *f = {2303, element, ns, id, {}};
  else if (k->second.sponsor != c.clID)
    *f = {2201, element, ns, id, {}};
  else
    return true;
  return false;
}

// As ownContact, and the contact carries registrant data.
bool Registry::ownRegistrant(const Ctx& c, const std::string& id, const char* element, const char* ns, Reason lacking,
                             Failure* f) const {
  // at() cannot throw here, because ownContact has just found the same key.
  if (!ownContact(c, id, element, ns, f)) return false;
  if (contacts_.at(upper(id)).registrant) return true;
  *f = {2306, element, ns, id, lacking};
  return false;
}

bool Registry::authInfoLength(const std::string& pw, const char* ns, Failure* f) {
  // The length is counted in characters, not bytes, and must lie between 8 and 32.
  const std::size_t n = characters(pw);
  if (n >= 8 && n <= 32) return true;
  *f = {2306, "pw", ns, pw, reasons::kAuthInfoLength};
  return false;
}

// From 2 to 6 name servers; one admin contact and from 1 to 6 technical ones.
bool Registry::counts(const Domain& d, Failure* f) {
  // The failure value records the counts found: one name server gives "1", and two admins with
  // three techs give "2/3".
  if (d.ns.size() < 2 || d.ns.size() > 6) {
    *f = {2306, "ns", kDomain, std::to_string(d.ns.size()), reasons::kNsCount};
    return false;
  }
  if (d.admins.size() != 1 || d.techs.empty() || d.techs.size() > 6) {
    *f = {2306, "contact", kDomain, std::to_string(d.admins.size()) + "/" + std::to_string(d.techs.size()),
          reasons::kContactCount};
    return false;
  }
  return true;
}

std::string Registry::domainKey(const std::string& name) {
  // Invalid names still get a key, the trimmed lower-cased input, so lookups for them miss rather
  // than fail.
  const std::string key = domainName(name);
  return key.empty() ? lower(trim(name)) : key;
}

bool Registry::below(const std::string& name) const {
  for (auto dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
    const std::string parent = name.substr(dot + 1);
    if (parent.find('.') != std::string::npos && domains_.count(parent)) return true;
  }
  return false;
}

std::string Registry::contactId(const std::string& id) const {
  const auto k = contacts_.find(upper(id));
  // Returns the id as stored, with its original case, or the given id when no contact matches.
  return k == contacts_.end() ? id : k->second.id;
}

// Contact ids are matched without regard to case, here as everywhere.
bool Registry::linked(const std::string& id) const {
  // Scans the registrant, admins and techs of every domain, so the cost grows with the number of
  // domains.
  const std::string key = upper(id);
  auto same = [&key](const std::string& other) { return upper(other) == key; };
  for (const auto& [name, d] : domains_) {
    if (same(d.registrant)) return true;
    if (std::any_of(d.admins.begin(), d.admins.end(), same)) return true;
    if (std::any_of(d.techs.begin(), d.techs.end(), same)) return true;
  }
  return false;
}

}  // namespace sandbox
