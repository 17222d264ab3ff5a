// Contacts: check, info, create, update, delete, with the extcon registrant data.
#include "sandbox/Context.h"
#include "sandbox/Xml.h"

#include <cctype>

namespace sandbox {
namespace {

// The statuses a registrar may add to a contact in contactUpdate; any other value in an add
// element fails with 2306. "ok" and "linked" are written by contactData but never stored here.
const std::set<std::string> kContactStatuses = {"clientDeleteProhibited", "clientTransferProhibited",
                                                "clientUpdateProhibited"};

// Reads the registrant block of extcon; false, with the failure, when a value breaks the rules.
bool readRegistrant(const pugi::xml_node& reg, Registry::Contact& k, Failure* f) {
  // Upper-cased before the check, so "it" is stored and echoed as "IT"; the check then needs
  // exactly two bytes that are letters, so an empty or three-letter value fails with 2005.
  k.nationality = upper(text(child(reg, "nationalityCode")));
  const std::string et = text(child(reg, "entityType"));
  k.regCode = text(child(reg, "regCode"));
  k.schoolCode = text(child(reg, "schoolCode"));
  if (k.nationality.size() != 2 || !std::isalpha(static_cast<unsigned char>(k.nationality[0])) ||
      !std::isalpha(static_cast<unsigned char>(k.nationality[1]))) {
    *f = {2005, "nationalityCode", kExtcon, k.nationality, reasons::kNationality};
    return false;
  }
  // Only a single digit from 1 to 7 passes: "8", "01" or an empty value fail with 2005. The
  // conversion below turns '4' into 4 by subtracting '0'.
  if (et.size() != 1 || et[0] < '1' || et[0] > '7') {
    *f = {2005, "entityType", kExtcon, et, reasons::kEntityType};
    return false;
  }
  k.entityType = et[0] - '0';
  // A regCode of blanks only counts as missing (2003) before its length is checked; the stored
  // value keeps its blanks.
  if (trim(k.regCode).empty()) {
    *f = {2003, "regCode", kExtcon, k.regCode, reasons::kRegCodeMissing};
    return false;
  }
  if (!lengthWithin(k.regCode, 1, 255, "regCode", kExtcon, f) ||
      !lengthWithin(k.schoolCode, 0, 255, "schoolCode", kExtcon, f))
    return false;
  // A school code is accepted only for entity types 2, 4 and 5; type 1 with schoolCode "X" gives
  // 2306.
  if (!k.schoolCode.empty() && k.entityType != 2 && k.entityType != 4 && k.entityType != 5) {
    *f = {2306, "schoolCode", kExtcon, k.schoolCode, reasons::kSchoolCode};
    return false;
  }
  // Reached only after every rule passes, but the fields of k are already overwritten on failure;
  // contactUpdate therefore passes a copy, so its contact is untouched when this returns false.
  k.registrant = true;
  return true;
}

// Accepts the four spellings of an XML boolean; anything else, an empty value included, fails with
// 2005 and leaves *consent as it was.
bool readConsent(const std::string& v, bool* consent, Failure* f) {
  if (v != "true" && v != "false" && v != "1" && v != "0") {
    *f = {2005, "consentForPublishing", kExtcon, v, {}};
    return false;
  }
  *consent = v == "true" || v == "1";
  return true;
}

// The values of a contact against the schema's lengths and formats and the
// registry's rules; false with the failure.
bool checkContact(const Registry::Contact& k, Failure* f) {
  // Used by create and by update after a chg; the rules run in order and the first that breaks
  // fills *f, so a reply names one field only. A name of blanks is missing (2003), not too short.
  if (trim(k.name).empty()) {
    *f = {2003, "name", kContact, k.name, reasons::kNameMissing};
    return false;
  }
  if (!lengthWithin(k.name, 1, 255, "name", kContact, f) || !lengthWithin(k.org, 0, 255, "org", kContact, f) ||
      !lengthWithin(k.street, 1, 255, "street", kContact, f) || !lengthWithin(k.city, 1, 255, "city", kContact, f) ||
      !lengthWithin(k.sp, 0, 255, "sp", kContact, f) || !lengthWithin(k.pc, 0, 16, "pc", kContact, f) ||
      !lengthWithin(k.email, 1, 255, "email", kContact, f))
    return false;
  // Callers upper-case cc before this, so only the two letters are tested here.
  if (k.cc.size() != 2 || !std::isalpha(static_cast<unsigned char>(k.cc[0])) ||
      !std::isalpha(static_cast<unsigned char>(k.cc[1]))) {
    *f = {2005, "cc", kContact, k.cc, {}};
    return false;
  }
  // contactData writes voice and fax only when they are not empty.
  if (!validE164(k.voice)) {
    *f = {2005, "voice", kContact, k.voice, {}};
    return false;
  }
  if (!validE164(k.fax)) {
    *f = {2005, "fax", kContact, k.fax, {}};
    return false;
  }
  // Only the presence of '@' is tested; "a@" passes.
  if (k.email.find('@') == std::string::npos) {
    *f = {2005, "email", kContact, k.email, {}};
    return false;
  }
  // No authInfo at all is allowed; one that is given follows the rule of domains.
  const std::size_t pw = characters(k.pw);
  // Measured with characters(), not size(); 0 means no password and passes, 5 fails with 2306, 20
  // passes.
  if (pw != 0 && (pw < 8 || pw > 32)) {
    *f = {2306, "pw", kContact, k.pw, reasons::kAuthInfoLength};
    return false;
  }
  return true;
}

}  // namespace

// Every id element is answered in document order; the first id outside 3 to 16 by xmlLength fails
// the whole command with 2005. Lookup is by the upper-cased id, so "abc" finds a stored "ABC".
std::string Registry::contactCheck(Ctx& c) {
  std::string cds;
  for (const pugi::xml_node& idNode : children(firstElement(c.op), "id")) {
    const std::string id = text(idNode);
    if (xmlLength(id, true) < 3 || xmlLength(id, true) > 16) return c.reply.fail({2005, "id", kContact, id, {}});
    const bool exists = contacts_.count(upper(id)) > 0;
    cds += "        <contact:cd>\n          <contact:id avail=\"" + std::string(exists ? "0" : "1") + "\">" +
           xmlEscape(id) + "</contact:id>\n";
    if (exists) cds += "          <contact:reason lang=\"en\">Contact already exists</contact:reason>\n";
    cds += "        </contact:cd>\n";
  }
  // No id elements leaves cds empty, which gives 2003.
  if (cds.empty()) return c.reply.fail(2003);
  return c.reply.ok(1000, "      <contact:chkData xmlns:contact=\"" + std::string(kContact) + "\">\n" + cds +
                              "      </contact:chkData>\n");
}

// The inner elements of contact:infData, each line starting with indent.
std::string Registry::contactData(const Contact& k, bool withAuthInfo, const std::string& in) const {
  std::string r = in + "<contact:id>" + xmlEscape(k.id) + "</contact:id>\n" + in + "<contact:roid>" + roid(k.id) +
                  "</contact:roid>\n";
  // "ok" is written only when no client status is stored; "linked" comes from linked() at read
  // time and can appear together with "ok".
  const bool isLinked = linked(k.id);
  if (k.statuses.empty()) r += in + "<contact:status s=\"ok\"/>\n";
  for (const std::string& s : k.statuses) r += in + "<contact:status s=\"" + xmlEscape(s) + "\"/>\n";
  if (isLinked) r += in + "<contact:status s=\"linked\"/>\n";
  r += in + "<contact:postalInfo type=\"loc\">\n" + in + "  <contact:name>" + xmlEscape(k.name) + "</contact:name>\n";
  if (!k.org.empty()) r += in + "  <contact:org>" + xmlEscape(k.org) + "</contact:org>\n";
  r += in + "  <contact:addr>\n" + in + "    <contact:street>" + xmlEscape(k.street) + "</contact:street>\n" + in +
       "    <contact:city>" + xmlEscape(k.city) + "</contact:city>\n";
  if (!k.sp.empty()) r += in + "    <contact:sp>" + xmlEscape(k.sp) + "</contact:sp>\n";
  if (!k.pc.empty()) r += in + "    <contact:pc>" + xmlEscape(k.pc) + "</contact:pc>\n";
  r += in + "    <contact:cc>" + xmlEscape(k.cc) + "</contact:cc>\n" + in + "  </contact:addr>\n" + in +
       "</contact:postalInfo>\n";
  if (!k.voice.empty()) r += in + "<contact:voice>" + xmlEscape(k.voice) + "</contact:voice>\n";
  if (!k.fax.empty()) r += in + "<contact:fax>" + xmlEscape(k.fax) + "</contact:fax>\n";
  r += in + "<contact:email>" + xmlEscape(k.email) + "</contact:email>\n" + in + "<contact:clID>" +
       xmlEscape(k.sponsor) + "</contact:clID>\n" + in + "<contact:crID>" + xmlEscape(k.sponsor) + "</contact:crID>\n" +
       in + "<contact:crDate>" + k.crDate + "</contact:crDate>\n";
  if (!k.upDate.empty()) r += in + "<contact:upDate>" + k.upDate + "</contact:upDate>\n";
  // contactInfo passes k.sponsor == c.clID here, so only the sponsoring registrar sees the
  // password.
  if (withAuthInfo)
    r += in + "<contact:authInfo>\n" + in + "  <contact:pw>" + xmlEscape(k.pw) + "</contact:pw>\n" + in +
         "</contact:authInfo>\n";
  return r;
}

// The inner elements of the extcon data: consent and, for a registrant, its data.
std::string Registry::contactExtData(const Contact& k, const std::string& in) const {
  // Consent is always written; the registrant block only for a contact that has one.
  std::string ext =
      in + "<extcon:consentForPublishing>" + (k.consent ? "true" : "false") + "</extcon:consentForPublishing>\n";
  if (k.registrant) {
    ext += in + "<extcon:registrant>\n" + in + "  <extcon:nationalityCode>" + xmlEscape(k.nationality) +
           "</extcon:nationalityCode>\n" + in + "  <extcon:entityType>" + std::to_string(k.entityType) +
           "</extcon:entityType>\n" + in + "  <extcon:regCode>" + xmlEscape(k.regCode) + "</extcon:regCode>\n";
    if (!k.schoolCode.empty()) ext += in + "  <extcon:schoolCode>" + xmlEscape(k.schoolCode) + "</extcon:schoolCode>\n";
    ext += in + "</extcon:registrant>\n";
  }
  return ext;
}

std::string Registry::contactInfo(Ctx& c) {
  const pugi::xml_node obj = firstElement(c.op);
  const std::string id = text(child(obj, "id"));
  auto it = contacts_.find(upper(id));
  if (it == contacts_.end()) return c.reply.fail({2303, "id", kContact, id, {}});
  const Contact& k = it->second;
  // A nonzero result of readAccess is the reply code, and nothing of the contact is returned.
  if (const int denied = readAccess(obj, k.sponsor, c.clID, k.pw)) return c.reply.fail(denied);
  // The reply carries two parts: the contact data and the extcon data, both indented by eight
  // spaces.
  return c.reply.ok(1000,
                    "      <contact:infData xmlns:contact=\"" + std::string(kContact) + "\">\n" +
                        contactData(k, k.sponsor == c.clID, "        ") + "      </contact:infData>\n",
                    "      <extcon:infData xmlns:extcon=\"" + std::string(kExtcon) + "\">\n" +
                        contactExtData(k, "        ") + "      </extcon:infData>\n");
}

std::string Registry::contactCreate(Ctx& c) {
  const pugi::xml_node obj = firstElement(c.op);
  Contact k;
  k.id = text(child(obj, "id"));
  if (!validContactId(k.id)) return c.reply.fail({2005, "id", kContact, k.id, {}});
  // Existence is tested on the upper-cased key, so "Abc" clashes with a stored "ABC", while the id
  // is kept as written.
  if (contacts_.count(upper(k.id))) return c.reply.fail({2302, "id", kContact, k.id, reasons::kContactExists});
  const pugi::xml_node pi = child(obj, "postalInfo");
  const pugi::xml_node addr = child(pi, "addr");
  k.name = text(child(pi, "name"));
  k.org = text(child(pi, "org"));
  k.street = text(child(addr, "street"));
  k.city = text(child(addr, "city"));
  k.sp = text(child(addr, "sp"));
  k.pc = text(child(addr, "pc"));
  // Upper-cased here so that checkContact and contactData see "IT" whatever case was sent.
  k.cc = upper(text(child(addr, "cc")));
  k.voice = text(child(obj, "voice"));
  k.fax = text(child(obj, "fax"));
  k.email = text(child(obj, "email"));
  k.pw = text(child(child(obj, "authInfo"), "pw"));
  Failure f;
  // The contact's own values are checked before the extension, so a bad email is reported even
  // when extcon is also absent.
  if (!checkContact(k, &f)) return c.reply.fail(f);
  const pugi::xml_node ext = child(c.extension, "create");
  // The extcon create element is required; without it nothing is stored and the reply is 2003.
  if (!ext) return c.reply.fail({2003, "consentForPublishing", kExtcon, {}, reasons::kExtconMissing});
  if (!readConsent(text(child(ext, "consentForPublishing")), &k.consent, &f)) return c.reply.fail(f);
  // The registrant block is optional; when present every rule of readRegistrant applies.
  if (const pugi::xml_node reg = child(ext, "registrant"))
    if (!readRegistrant(reg, k, &f)) return c.reply.fail(f);
  // Sponsor and creation date are set only after all checks pass, so a refused create leaves
  // contacts_ unchanged.
  k.sponsor = c.clID;
  k.crDate = now();
  // Stored and announced under the upper-cased key; k.id keeps the case the registrar sent.
  contacts_[upper(k.id)] = k;
  changedContact(upper(k.id));
  return c.reply.ok(1000, "      <contact:creData xmlns:contact=\"" + std::string(kContact) +
                              "\">\n        <contact:id>" + xmlEscape(k.id) +
                              "</contact:id>\n        <contact:crDate>" + k.crDate +
                              "</contact:crDate>\n      </contact:creData>\n");
}

std::string Registry::contactUpdate(Ctx& c) {
  const pugi::xml_node obj = firstElement(c.op);
  const std::string id = text(child(obj, "id"));
  Failure f;
  // ownContact fills f when the registrar may not change this id; the contact is then found by the
  // same upper-cased key.
  if (!ownContact(c, id, "id", kContact, &f)) return c.reply.fail(f);
  auto it = contacts_.find(upper(id));
  // Changes are made on a copy and written back only when every step passes, so a refused update
  // leaves the stored contact as it was.
  Contact k = it->second;
  std::set<std::string> removing;
  for (const pugi::xml_node& s : children(child(obj, "rem"), "status")) removing.insert(s.attribute("s").value());
  // While clientUpdateProhibited is set, only an update that removes it in the same command is
  // accepted, otherwise 2304; such a command may change other values too.
  if (k.statuses.count("clientUpdateProhibited") && !removing.count("clientUpdateProhibited"))
    return c.reply.fail(2304);
  // Removals run before additions, so rem and add of the same status leave it set. Removing a
  // status that is not set fails with 2306.
  for (const std::string& s : removing) {
    if (!k.statuses.count(s)) return c.reply.fail({2306, "status", kContact, s, reasons::kStatusAbsent});
    k.statuses.erase(s);
  }
  // Adding a status that is already set changes nothing, since statuses is a set.
  for (const pugi::xml_node& s : children(child(obj, "add"), "status")) {
    const std::string v = s.attribute("s").value();
    if (!kContactStatuses.count(v)) return c.reply.fail({2306, "status", kContact, v, {}});
    k.statuses.insert(v);
  }
  if (const pugi::xml_node chg = child(obj, "chg")) {
    if (const pugi::xml_node pi = child(chg, "postalInfo")) {
      if (const pugi::xml_node n = child(pi, "name")) {
        // A registrant of entity type 1 may not change its name; sending the same name again
        // passes.
        if (k.registrant && k.entityType == 1 && text(n) != k.name)
          return c.reply.fail({2306, "name", kContact, text(n), reasons::kPersonName});
        k.name = text(n);
      }
      if (const pugi::xml_node o = child(pi, "org")) k.org = text(o);
      // An addr replaces all five fields: one left out becomes empty, and checkContact then
      // refuses an empty street or city.
      if (const pugi::xml_node addr = child(pi, "addr")) {
        k.street = text(child(addr, "street"));
        k.city = text(child(addr, "city"));
        k.sp = text(child(addr, "sp"));
        k.pc = text(child(addr, "pc"));
        k.cc = upper(text(child(addr, "cc")));
      }
    }
    if (const pugi::xml_node v = child(chg, "voice")) k.voice = text(v);
    if (const pugi::xml_node v = child(chg, "fax")) k.fax = text(v);
    if (const pugi::xml_node v = child(chg, "email")) k.email = text(v);
    if (const pugi::xml_node a = child(chg, "authInfo")) {
      const std::string pw = text(child(a, "pw"));
      // An empty pw keeps the old password, so update cannot clear it.
      if (!pw.empty()) k.pw = pw;
    }
    // Runs only when chg is present, on the merged contact, so a status-only update skips these
    // rules.
    if (!checkContact(k, &f)) return c.reply.fail(f);
  }
  if (const pugi::xml_node ext = child(c.extension, "update")) {
    if (const pugi::xml_node cons = child(ext, "consentForPublishing"))
      if (!readConsent(text(cons), &k.consent, &f)) return c.reply.fail(f);
    if (const pugi::xml_node reg = child(ext, "registrant")) {
      // Read into a copy so a refused block leaves k untouched; an existing registrant may change
      // nationality or schoolCode but not entityType or regCode (2306), while a contact that was
      // not one may become one.
      Contact copy = k;
      if (!readRegistrant(reg, copy, &f)) return c.reply.fail(f);
      if (k.registrant && (copy.entityType != k.entityType || copy.regCode != k.regCode))
        return c.reply.fail({2306, "entityType", kExtcon, std::to_string(copy.entityType), reasons::kRegistrantFixed});
      k = copy;
    }
  }
  // Set on every accepted update, one that only changes statuses included.
  k.upDate = now();
  it->second = k;
  changedContact(it->first);
  return c.reply.ok(1000);
}

std::string Registry::contactDelete(Ctx& c) {
  const std::string id = text(child(firstElement(c.op), "id"));
  Failure f;
  if (!ownContact(c, id, "id", kContact, &f)) return c.reply.fail(f);
  auto it = contacts_.find(upper(id));
  // Order of refusal: ownership, then clientDeleteProhibited (2304), then linked to a domain
  // (2305). changedContact is called before erase while it->first is still valid.
  if (it->second.statuses.count("clientDeleteProhibited")) return c.reply.fail(2304);
  if (linked(it->second.id)) return c.reply.fail(2305);
  changedContact(it->first);
  contacts_.erase(it);
  return c.reply.ok(1000);
}

}  // namespace sandbox
