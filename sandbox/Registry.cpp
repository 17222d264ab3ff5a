#include "sandbox/Registry.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <random>
#include <sstream>

namespace sandbox {
namespace {

const char* const kEpp = "urn:ietf:params:xml:ns:epp-1.0";
const char* const kContact = "urn:ietf:params:xml:ns:contact-1.0";
const char* const kDomain = "urn:ietf:params:xml:ns:domain-1.0";
const char* const kRgp = "urn:ietf:params:xml:ns:rgp-1.0";
const char* const kExtepp = "http://www.nic.it/ITNIC-EPP/extepp-2.0";
const char* const kExtcon = "http://www.nic.it/ITNIC-EPP/extcon-1.0";
const char* const kExtdom = "http://www.nic.it/ITNIC-EPP/extdom-2.0";

const std::set<std::string> kClientStatuses = {"clientDeleteProhibited", "clientHold", "clientRenewProhibited",
                                               "clientTransferProhibited", "clientUpdateProhibited"};

std::string resultMessage(int code) {
  switch (code) {
    case 1000: return "Command completed successfully";
    case 1001: return "Command completed successfully; action pending";
    case 1300: return "Command completed successfully; no messages";
    case 1301: return "Command completed successfully; ack to dequeue";
    case 1500: return "Command completed successfully; ending session";
    case 2001: return "Command syntax error";
    case 2002: return "Command use error";
    case 2003: return "Required parameter missing";
    case 2004: return "Parameter value range error";
    case 2005: return "Parameter value syntax error";
    case 2101: return "Unimplemented command";
    case 2106: return "Object is not eligible for transfer";
    case 2200: return "Authentication error";
    case 2201: return "Authorization error";
    case 2202: return "Invalid authorization information";
    case 2300: return "Object pending transfer";
    case 2301: return "Object not pending transfer";
    case 2302: return "Object exists";
    case 2303: return "Object does not exist";
    case 2304: return "Object status prohibits operation";
    case 2305: return "Object association prohibits operation";
    case 2306: return "Parameter value policy error";
    default: return "Command failed";
  }
}

// The local part of a qualified name.
const char* local(const pugi::xml_node& n) {
  const char* name = n.name();
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

pugi::xml_node child(const pugi::xml_node& n, const char* name) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::strcmp(local(c), name) == 0) return c;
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

std::string text(const pugi::xml_node& n) { return n ? std::string(n.child_value()) : std::string(); }

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool validDomain(const std::string& name) {
  if (name.size() < 4 || name.size() > 253) return false;
  if (name.size() < 3 || name.compare(name.size() - 3, 3, ".it") != 0) return false;
  std::string label;
  std::stringstream ss(name);
  int labels = 0;
  while (std::getline(ss, label, '.')) {
    ++labels;
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
  }
  return labels >= 2 && name.size() > 3 + 2;  // at least two characters before ".it"
}

bool validHost(const std::string& name) {
  if (name.empty() || name.size() > 253 || name.find('.') == std::string::npos) return false;
  std::string label;
  std::stringstream ss(name);
  while (std::getline(ss, label, '.')) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
  }
  return true;
}

bool validIPv4(const std::string& a) {
  int parts = 0;
  std::string p;
  std::stringstream ss(a);
  while (std::getline(ss, p, '.')) {
    if (p.empty() || p.size() > 3 || !std::all_of(p.begin(), p.end(), ::isdigit) || std::stoi(p) > 255) return false;
    ++parts;
  }
  return parts == 4 && a.back() != '.';
}

bool validContactId(const std::string& id) {
  if (id.size() < 3 || id.size() > 16) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; });
}

// A repository object id: word characters, a hyphen, the repository.
std::string roid(const std::string& key) {
  std::string r;
  for (char c : key) r += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return r.substr(0, 80) + "-ITNIC";
}

std::string randomToken() {
  static std::random_device rd;
  static std::mt19937_64 gen(rd());
  std::ostringstream os;
  os << std::hex << gen() << gen();
  return os.str();
}

// Whether a registrar may read an object: its sponsor may, another only with
// the object's authInfo. 0 when allowed, else the result code.
int readAccess(const pugi::xml_node& obj, const std::string& sponsor, const std::string& clID, const std::string& pw) {
  if (sponsor == clID) return 0;
  const pugi::xml_node given = child(child(obj, "authInfo"), "pw");
  if (!given) return 2201;
  return text(given) == pw ? 0 : 2202;
}

// A failure answer: code, and optionally the offending value and a reason.
struct Failure {
  int code;
  std::string element, ns, value, reason;
};

}  // namespace

std::string xmlEscape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

struct Registry::Ctx {
  pugi::xml_node command;  // <command>
  pugi::xml_node op;       // its first element (login, check, ...)
  pugi::xml_node extension;
  std::string clTRID;
  std::string clID;  // logged-in registrar
  std::string sessionId;
  std::string* newSessionId = nullptr;
  bool* endSession = nullptr;
};

namespace {

std::string trID(const std::string& clTRID, std::uint64_t sv) {
  std::string out = "<trID>";
  if (!clTRID.empty()) out += "<clTRID>" + xmlEscape(clTRID) + "</clTRID>";
  out += "<svTRID>SANDBOX-" + std::to_string(sv) + "</svTRID></trID>";
  return out;
}

}  // namespace

Registry::Registry(Clock clock) : clock_(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); }) {}

void Registry::addAccount(const std::string& id, const std::string& pw) {
  std::lock_guard<std::mutex> lock(mu_);
  accounts_[id].id = id;
  accounts_[id].pw = pw;
}

std::string Registry::now() const {
  // Registry time is Italian winter time, written with its offset.
  const std::time_t t = std::chrono::system_clock::to_time_t(clock_()) + 3600;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000+01:00", &tm);
  return buf;
}

namespace {

std::string exDateFrom(const std::string& date, int years) {
  // date: YYYY-...; the same instant years later.
  const int y = std::stoi(date.substr(0, 4)) + years;
  return std::to_string(y) + date.substr(4);
}

std::string response(int code, const std::string& clTRID, std::uint64_t sv, const std::string& extra = {},
                     const std::string& msgQ = {}, const std::string& resData = {},
                     const std::string& extension = {}) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<epp xmlns=\"";
  out += kEpp;
  out += "\">\n  <response>\n    <result code=\"" + std::to_string(code) + "\">\n      <msg>" + resultMessage(code) +
         "</msg>\n" + extra + "    </result>\n";
  out += msgQ;
  if (!resData.empty()) out += "    <resData>\n" + resData + "    </resData>\n";
  if (!extension.empty()) out += "    <extension>\n" + extension + "    </extension>\n";
  out += "    " + trID(clTRID, sv) + "\n  </response>\n</epp>\n";
  return out;
}

std::string failure(const Failure& f, const std::string& clTRID, std::uint64_t sv) {
  std::string extra;
  if (!f.value.empty() || !f.element.empty()) {
    extra = "      <extValue>\n        <value>\n          <extepp:wrongValue xmlns:extepp=\"" + std::string(kExtepp) +
            "\">\n            <extepp:element>" + xmlEscape(f.element) + "</extepp:element>\n            <extepp:namespace>" +
            xmlEscape(f.ns) + "</extepp:namespace>\n            <extepp:value>" + xmlEscape(f.value) +
            "</extepp:value>\n          </extepp:wrongValue>\n        </value>\n        <reason>" +
            xmlEscape(f.reason.empty() ? resultMessage(f.code) : f.reason) + "</reason>\n      </extValue>\n";
  } else if (!f.reason.empty()) {
    extra = "      <extValue>\n        <value>\n          <reasonCode xmlns=\"\">" + xmlEscape(f.reason) +
            "</reasonCode>\n        </value>\n        <reason>" + resultMessage(f.code) + "</reason>\n      </extValue>\n";
  }
  return response(f.code, clTRID, sv, extra);
}

// The session answers: the reason codes the .it registry gives.
std::string sessionFailure(const char* reasonCode, const std::string& clTRID, std::uint64_t sv) {
  return failure(Failure{2002, {}, {}, {}, reasonCode}, clTRID, sv);
}

}  // namespace

std::string Registry::handle(const std::string& request, const std::string& sessionId, std::string* newSessionId,
                             bool* endSession) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::uint64_t sv = svTrid_++;
  pugi::xml_document doc;
  if (!doc.load_buffer(request.data(), request.size(), pugi::parse_default)) {
    return response(2001, {}, sv);
  }
  const pugi::xml_node epp = doc.document_element();
  if (std::strcmp(local(epp), "epp") != 0) return response(2001, {}, sv);
  const pugi::xml_node top = firstElement(epp);
  if (top && std::strcmp(local(top), "hello") == 0) return hello();
  if (!top || std::strcmp(local(top), "command") != 0) return response(2001, {}, sv);

  Ctx c;
  c.command = top;
  c.op = firstElement(top);
  c.extension = child(top, "extension");
  c.clTRID = text(child(top, "clTRID"));
  c.sessionId = sessionId;
  c.newSessionId = newSessionId;
  c.endSession = endSession;
  if (!c.op) return response(2001, c.clTRID, sv);

  // The session: alive while used within the idle time.
  auto it = sessions_.find(sessionId);
  const auto nowSteady = std::chrono::steady_clock::now();
  if (it != sessions_.end() && nowSteady - it->second.lastUsed > idle_) {
    sessions_.erase(it);
    it = sessions_.end();
  }
  const std::string opName = local(c.op);
  if (opName == "login") {
    if (it != sessions_.end()) return sessionFailure("4014", c.clTRID, sv);
    return login(c) ;
  }
  if (it == sessions_.end()) return sessionFailure("4015", c.clTRID, sv);
  it->second.lastUsed = nowSteady;
  c.clID = it->second.clID;
  std::string answer = dispatch(c);
  return answer;
}

std::string Registry::dispatch(Ctx& c) {
  const std::string op = local(c.op);
  if (op == "logout") return logout(c);
  if (op == "poll") return poll(c);
  const pugi::xml_node obj = firstElement(c.op);
  if (!obj) return response(2001, c.clTRID, svTrid_++);
  const std::string objName = obj.name();
  const bool isContact = objName.rfind("contact:", 0) == 0 || std::string(obj.attribute("xmlns").value()) == kContact;
  const bool isDomain = objName.rfind("domain:", 0) == 0 || std::string(obj.attribute("xmlns").value()) == kDomain;
  if (isContact) {
    if (op == "check") return contactCheck(c);
    if (op == "info") return contactInfo(c);
    if (op == "create") return contactCreate(c);
    if (op == "update") return contactUpdate(c);
    if (op == "delete") return contactDelete(c);
  } else if (isDomain) {
    if (op == "check") return domainCheck(c);
    if (op == "info") return domainInfo(c);
    if (op == "create") return domainCreate(c);
    if (op == "update") return domainUpdate(c);
    if (op == "delete") return domainDelete(c);
    if (op == "transfer") return domainTransfer(c);
  }
  return response(2101, c.clTRID, svTrid_++);
}

std::string Registry::hello() {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<epp xmlns=\"";
  out += kEpp;
  out += "\">\n  <greeting>\n    <svID>Nomenta sandbox registry</svID>\n    <svDate>" + now() +
         "</svDate>\n    <svcMenu>\n      <version>1.0</version>\n      <lang>it</lang>\n      <lang>en</lang>\n"
         "      <objURI>" + std::string(kContact) + "</objURI>\n      <objURI>" + kDomain +
         "</objURI>\n      <svcExtension>\n        <extURI>" + kExtepp + "</extURI>\n        <extURI>" + kExtcon +
         "</extURI>\n        <extURI>" + kExtdom + "</extURI>\n        <extURI>" + kRgp +
         "</extURI>\n      </svcExtension>\n    </svcMenu>\n    <dcp>\n      <access><all/></access>\n"
         "      <statement>\n        <purpose><admin/><prov/></purpose>\n        <recipient><ours/><public/></recipient>\n"
         "        <retention><stated/></retention>\n      </statement>\n    </dcp>\n  </greeting>\n</epp>\n";
  return out;
}

std::string Registry::login(Ctx& c) {
  const std::uint64_t sv = svTrid_++;
  const std::string clID = text(child(c.op, "clID"));
  const std::string pw = text(child(c.op, "pw"));
  auto acc = accounts_.find(clID);
  if (acc == accounts_.end() || acc->second.pw != pw) return response(2200, c.clTRID, sv);
  const pugi::xml_node newPW = child(c.op, "newPW");
  if (newPW) {
    const std::string np = text(newPW);
    if (np.size() < 8 || np.size() > 16) return failure(Failure{2005, "newPW", kEpp, np, "La password deve avere da 8 a 16 caratteri"}, c.clTRID, sv);
    acc->second.pw = np;
    ++version_;
  }
  const std::string id = randomToken();
  sessions_[id] = Session{clID, std::chrono::steady_clock::now()};
  if (c.newSessionId) *c.newSessionId = id;
  return response(1000, c.clTRID, sv);
}

std::string Registry::logout(Ctx& c) {
  sessions_.erase(c.sessionId);
  if (c.endSession) *c.endSession = true;
  return response(1500, c.clTRID, svTrid_++);
}

void Registry::enqueue(const std::string& clID, const std::string& msgText, const std::string& resData,
                       const std::string& extension) {
  auto acc = accounts_.find(clID);
  if (acc == accounts_.end()) return;
  Message m;
  m.id = nextMsg_++;
  m.qDate = now();
  m.text = msgText;
  m.resData = resData;
  m.extension = extension;
  acc->second.queue.push_back(std::move(m));
  ++version_;
}

std::string Registry::poll(Ctx& c) {
  const std::uint64_t sv = svTrid_++;
  Account& acc = accounts_[c.clID];
  const std::string op = c.op.attribute("op").value();
  if (op == "req") {
    if (acc.queue.empty()) return response(1300, c.clTRID, sv);
    const Message& m = acc.queue.front();
    const std::string msgQ = "    <msgQ count=\"" + std::to_string(acc.queue.size()) + "\" id=\"" + std::to_string(m.id) +
                             "\">\n      <qDate>" + m.qDate + "</qDate>\n      <msg>" + xmlEscape(m.text) +
                             "</msg>\n    </msgQ>\n";
    return response(1301, c.clTRID, sv, {}, msgQ, m.resData, m.extension);
  }
  if (op == "ack") {
    const std::string id = c.op.attribute("msgID").value();
    auto found = std::find_if(acc.queue.begin(), acc.queue.end(),
                              [&](const Message& m) { return std::to_string(m.id) == id; });
    if (found == acc.queue.end())
      return failure(Failure{2303, "msgID", kEpp, id, "Messaggio inesistente"}, c.clTRID, sv);
    acc.queue.erase(found);
    ++version_;
    std::string msgQ;
    if (!acc.queue.empty())
      msgQ = "    <msgQ count=\"" + std::to_string(acc.queue.size()) + "\" id=\"" +
             std::to_string(acc.queue.front().id) + "\"/>\n";
    return response(1000, c.clTRID, sv, {}, msgQ);
  }
  return failure(Failure{2005, "op", kEpp, op, {}}, c.clTRID, sv);
}

// ---------------------------------------------------------------- contacts

namespace {

bool linked(const std::map<std::string, Registry::Domain>& domains, const std::string& id) {
  for (const auto& [name, d] : domains) {
    if (d.registrant == id) return true;
    if (std::find(d.admins.begin(), d.admins.end(), id) != d.admins.end()) return true;
    if (std::find(d.techs.begin(), d.techs.end(), id) != d.techs.end()) return true;
  }
  return false;
}

}  // namespace

std::string Registry::contactCheck(Ctx& c) {
  const std::uint64_t sv = svTrid_++;
  const pugi::xml_node obj = firstElement(c.op);
  std::string cds;
  for (const pugi::xml_node& idNode : children(obj, "id")) {
    const std::string id = text(idNode);
    const bool exists = contacts_.count(upper(id)) > 0;
    cds += "        <contact:cd>\n          <contact:id avail=\"" + std::string(exists ? "0" : "1") + "\">" +
           xmlEscape(id) + "</contact:id>\n";
    if (exists) cds += "          <contact:reason>Contact already exists</contact:reason>\n";
    cds += "        </contact:cd>\n";
  }
  if (cds.empty()) return response(2003, c.clTRID, sv);
  return response(1000, c.clTRID, sv, {}, {},
                  "      <contact:chkData xmlns:contact=\"" + std::string(kContact) + "\">\n" + cds + "      </contact:chkData>\n");
}

std::string Registry::contactInfo(Ctx& c) {
  const std::uint64_t sv = svTrid_++;
  const pugi::xml_node obj = firstElement(c.op);
  const std::string id = text(child(obj, "id"));
  auto it = contacts_.find(upper(id));
  if (it == contacts_.end()) return failure(Failure{2303, "id", kContact, id, {}}, c.clTRID, sv);
  const Contact& k = it->second;
  const bool own = k.sponsor == c.clID;
  if (const int denied = readAccess(obj, k.sponsor, c.clID, k.pw)) return response(denied, c.clTRID, sv);
  std::string r = "      <contact:infData xmlns:contact=\"" + std::string(kContact) + "\">\n        <contact:id>" +
                  xmlEscape(k.id) + "</contact:id>\n        <contact:roid>" + roid(k.id) + "</contact:roid>\n";
  if (k.statuses.empty() && !linked(domains_, k.id)) r += "        <contact:status s=\"ok\"/>\n";
  for (const std::string& s : k.statuses) r += "        <contact:status s=\"" + s + "\"/>\n";
  if (linked(domains_, k.id)) r += "        <contact:status s=\"linked\"/>\n";
  r += "        <contact:postalInfo type=\"loc\">\n          <contact:name>" + xmlEscape(k.name) + "</contact:name>\n";
  if (!k.org.empty()) r += "          <contact:org>" + xmlEscape(k.org) + "</contact:org>\n";
  r += "          <contact:addr>\n            <contact:street>" + xmlEscape(k.street) + "</contact:street>\n            <contact:city>" +
       xmlEscape(k.city) + "</contact:city>\n";
  if (!k.sp.empty()) r += "            <contact:sp>" + xmlEscape(k.sp) + "</contact:sp>\n";
  if (!k.pc.empty()) r += "            <contact:pc>" + xmlEscape(k.pc) + "</contact:pc>\n";
  r += "            <contact:cc>" + xmlEscape(k.cc) + "</contact:cc>\n          </contact:addr>\n        </contact:postalInfo>\n";
  if (!k.voice.empty()) r += "        <contact:voice>" + xmlEscape(k.voice) + "</contact:voice>\n";
  if (!k.fax.empty()) r += "        <contact:fax>" + xmlEscape(k.fax) + "</contact:fax>\n";
  r += "        <contact:email>" + xmlEscape(k.email) + "</contact:email>\n        <contact:clID>" + xmlEscape(k.sponsor) +
       "</contact:clID>\n        <contact:crID>" + xmlEscape(k.sponsor) + "</contact:crID>\n        <contact:crDate>" + k.crDate +
       "</contact:crDate>\n";
  if (!k.upDate.empty()) r += "        <contact:upDate>" + k.upDate + "</contact:upDate>\n";
  if (own) r += "        <contact:authInfo>\n          <contact:pw>" + xmlEscape(k.pw) + "</contact:pw>\n        </contact:authInfo>\n";
  r += "      </contact:infData>\n";
  std::string ext = "      <extcon:infData xmlns:extcon=\"" + std::string(kExtcon) + "\">\n        <extcon:consentForPublishing>" +
                    (k.consent ? "true" : "false") + "</extcon:consentForPublishing>\n";
  if (k.registrant) {
    ext += "        <extcon:registrant>\n          <extcon:nationalityCode>" + k.nationality +
           "</extcon:nationalityCode>\n          <extcon:entityType>" + std::to_string(k.entityType) +
           "</extcon:entityType>\n          <extcon:regCode>" + xmlEscape(k.regCode) + "</extcon:regCode>\n";
    if (!k.schoolCode.empty()) ext += "          <extcon:schoolCode>" + xmlEscape(k.schoolCode) + "</extcon:schoolCode>\n";
    ext += "        </extcon:registrant>\n";
  }
  ext += "      </extcon:infData>\n";
  return response(1000, c.clTRID, sv, {}, {}, r, ext);
}

namespace {

// Reads the registrant block of extcon; a Failure when a value breaks the rules.
bool readRegistrant(const pugi::xml_node& reg, Registry::Contact& k, Failure* f) {
  k.nationality = upper(text(child(reg, "nationalityCode")));
  const std::string et = text(child(reg, "entityType"));
  k.regCode = text(child(reg, "regCode"));
  k.schoolCode = text(child(reg, "schoolCode"));
  if (k.nationality.size() != 2 || !std::isalpha(static_cast<unsigned char>(k.nationality[0])) ||
      !std::isalpha(static_cast<unsigned char>(k.nationality[1]))) {
    *f = {2005, "nationalityCode", kExtcon, k.nationality, "Codice di nazionalita' non valido"};
    return false;
  }
  if (et.size() != 1 || et[0] < '1' || et[0] > '7') {
    *f = {2005, "entityType", kExtcon, et, "Tipo di soggetto non valido"};
    return false;
  }
  k.entityType = et[0] - '0';
  if (trim(k.regCode).empty()) {
    *f = {2003, "regCode", kExtcon, k.regCode, "Codice fiscale mancante"};
    return false;
  }
  if (!k.schoolCode.empty() && k.entityType != 2 && k.entityType != 4 && k.entityType != 5) {
    *f = {2306, "schoolCode", kExtcon, k.schoolCode, "Codice scuola ammesso solo per i tipi 2, 4 e 5"};
    return false;
  }
  k.registrant = true;
  return true;
}

}  // namespace

std::string Registry::contactCreate(Ctx& c) {
  const std::uint64_t sv = svTrid_++;
  const pugi::xml_node obj = firstElement(c.op);
  Contact k;
  k.id = text(child(obj, "id"));
  if (!validContactId(k.id)) return failure(Failure{2005, "id", kContact, k.id, {}}, c.clTRID, sv);
  if (contacts_.count(upper(k.id))) return failure(Failure{2302, "id", kContact, k.id, {}}, c.clTRID, sv);
  const pugi::xml_node pi = child(obj, "postalInfo");
  const pugi::xml_node addr = child(pi, "addr");
  k.name = text(child(pi, "name"));
  k.org = text(child(pi, "org"));
  k.street = text(child(addr, "street"));
  k.city = text(child(addr, "city"));
  k.sp = text(child(addr, "sp"));
  k.pc = text(child(addr, "pc"));
  k.cc = upper(text(child(addr, "cc")));
  k.voice = text(child(obj, "voice"));
  k.fax = text(child(obj, "fax"));
  k.email = text(child(obj, "email"));
  k.pw = text(child(child(obj, "authInfo"), "pw"));
  if (trim(k.name).empty()) return failure(Failure{2003, "name", kContact, k.name, "Nome mancante"}, c.clTRID, sv);
  if (k.cc.size() != 2) return failure(Failure{2005, "cc", kContact, k.cc, {}}, c.clTRID, sv);
  if (k.email.find('@') == std::string::npos) return failure(Failure{2005, "email", kContact, k.email, {}}, c.clTRID, sv);
  const pugi::xml_node ext = child(c.extension, "create");
  if (!ext) return failure(Failure{2003, "consentForPublishing", kExtcon, {}, "Estensione extcon mancante"}, c.clTRID, sv);
  const std::string consent = text(child(ext, "consentForPublishing"));
  if (consent != "true" && consent != "false" && consent != "1" && consent != "0")
    return failure(Failure{2005, "consentForPublishing", kExtcon, consent, {}}, c.clTRID, sv);
  k.consent = consent == "true" || consent == "1";
  if (const pugi::xml_node reg = child(ext, "registrant")) {
    Failure f{};
    if (!readRegistrant(reg, k, &f)) return failure(f, c.clTRID, sv);
  }
  k.sponsor = c.clID;
  k.crDate = now();
  const std::string crDate = k.crDate;
  contacts_[upper(k.id)] = k;
  ++version_;
  return response(1000, c.clTRID, sv, {}, {},
                  "      <contact:creData xmlns:contact=\"" + std::string(kContact) + "\">\n        <contact:id>" +
                      xmlEscape(k.id) + "</contact:id>\n        <contact:crDate>" + crDate +
                      "</contact:crDate>\n      </contact:creData>\n");
}

std::string Registry::contactUpdate(Ctx& c) {
  const std::uint64_t sv = svTrid_++;
  const pugi::xml_node obj = firstElement(c.op);
  const std::string id = text(child(obj, "id"));
  auto it = contacts_.find(upper(id));
  if (it == contacts_.end()) return failure(Failure{2303, "id", kContact, id, {}}, c.clTRID, sv);
  Contact k = it->second;
  if (k.sponsor != c.clID) return response(2201, c.clTRID, sv);
  std::set<std::string> removing;
  for (const pugi::xml_node& s : children(child(obj, "rem"), "status")) removing.insert(s.attribute("s").value());
  if (k.statuses.count("clientUpdateProhibited") && !removing.count("clientUpdateProhibited"))
    return response(2304, c.clTRID, sv);
  for (const std::string& s : removing) k.statuses.erase(s);
  for (const pugi::xml_node& s : children(child(obj, "add"), "status")) {
    const std::string v = s.attribute("s").value();
    if (!kClientStatuses.count(v) || v == "clientHold" || v == "clientRenewProhibited")
      return failure(Failure{2306, "status", kContact, v, {}}, c.clTRID, sv);
    k.statuses.insert(v);
  }
  if (const pugi::xml_node chg = child(obj, "chg")) {
    if (const pugi::xml_node pi = child(chg, "postalInfo")) {
      if (const pugi::xml_node n = child(pi, "name")) {
        if (k.registrant && k.entityType == 1 && text(n) != k.name)
          return failure(Failure{2306, "name", kContact, text(n), "Il nome di una persona fisica non si modifica"}, c.clTRID, sv);
        k.name = text(n);
      }
      if (const pugi::xml_node o = child(pi, "org")) k.org = text(o);
      if (const pugi::xml_node addr = child(pi, "addr")) {
        k.street = text(child(addr, "street"));
        k.city = text(child(addr, "city"));
        k.sp = text(child(addr, "sp"));
        k.pc = text(child(addr, "pc"));
        k.cc = upper(text(child(addr, "cc")));
        if (k.cc.size() != 2) return failure(Failure{2005, "cc", kContact, k.cc, {}}, c.clTRID, sv);
      }
    }
    if (const pugi::xml_node v = child(chg, "voice")) k.voice = text(v);
    if (const pugi::xml_node v = child(chg, "fax")) k.fax = text(v);
    if (const pugi::xml_node v = child(chg, "email")) {
      if (text(v).find('@') == std::string::npos) return failure(Failure{2005, "email", kContact, text(v), {}}, c.clTRID, sv);
      k.email = text(v);
    }
    if (const pugi::xml_node a = child(chg, "authInfo")) {
      const std::string pw = text(child(a, "pw"));
      if (!pw.empty()) k.pw = pw;
    }
  }
  if (const pugi::xml_node ext = child(c.extension, "update")) {
    if (const pugi::xml_node cons = child(ext, "consentForPublishing")) {
      const std::string v = text(cons);
      if (v != "true" && v != "false" && v != "1" && v != "0")
        return failure(Failure{2005, "consentForPublishing", kExtcon, v, {}}, c.clTRID, sv);
      k.consent = v == "true" || v == "1";
    }
    if (const pugi::xml_node reg = child(ext, "registrant")) {
      Contact copy = k;
      Failure f{};
      if (!readRegistrant(reg, copy, &f)) return failure(f, c.clTRID, sv);
      if (k.registrant && (copy.entityType != k.entityType || copy.regCode != k.regCode))
        return failure(Failure{2306, "entityType", kExtcon, std::to_string(copy.entityType),
                               "Tipo di soggetto e codice fiscale non si modificano"}, c.clTRID, sv);
      k = copy;
    }
  }
  k.upDate = now();
  it->second = k;
  ++version_;
  return response(1000, c.clTRID, sv);
}

std::string Registry::contactDelete(Ctx& c) {
  const std::uint64_t sv = svTrid_++;
  const std::string id = text(child(firstElement(c.op), "id"));
  auto it = contacts_.find(upper(id));
  if (it == contacts_.end()) return failure(Failure{2303, "id", kContact, id, {}}, c.clTRID, sv);
  if (it->second.sponsor != c.clID) return response(2201, c.clTRID, sv);
  if (it->second.statuses.count("clientDeleteProhibited")) return response(2304, c.clTRID, sv);
  if (linked(domains_, it->second.id)) return response(2305, c.clTRID, sv);
  contacts_.erase(it);
  ++version_;
  return response(1000, c.clTRID, sv);
}

// ---------------------------------------------------------------- domains

namespace {

std::string domainStatusList(const Registry::Domain& d) {
  std::string r;
  if (d.redemption) r += "        <domain:status s=\"pendingDelete\"/>\n";
  if (d.transfer.status == "pending") r += "        <domain:status s=\"pendingTransfer\"/>\n";
  for (const std::string& s : d.statuses) r += "        <domain:status s=\"" + s + "\"/>\n";
  if (r.empty()) r = "        <domain:status s=\"ok\"/>\n";
  return r;
}

// Reads the hostAttr list of a domain:ns element; a Failure on a bad name or address.
bool readHosts(const pugi::xml_node& ns, const std::string& domain, std::vector<Registry::Host>* hosts, Failure* f) {
  for (const pugi::xml_node& ha : children(ns, "hostAttr")) {
    Registry::Host h;
    h.name = lower(trim(text(child(ha, "hostName"))));
    if (!validHost(h.name)) {
      *f = {2005, "hostName", kDomain, h.name, "Nome del name server non valido"};
      return false;
    }
    for (const pugi::xml_node& a : children(ha, "hostAddr")) {
      const std::string ip = trim(text(a));
      const std::string kind = a.attribute("ip").value();
      if (kind == "v6") {
        if (ip.find(':') == std::string::npos) {
          *f = {2005, "hostAddr", kDomain, ip, "Indirizzo IPv6 non valido"};
          return false;
        }
        h.v6.push_back(ip);
      } else {
        if (!validIPv4(ip)) {
          *f = {2005, "hostAddr", kDomain, ip, "Indirizzo IPv4 non valido"};
          return false;
        }
        h.v4.push_back(ip);
      }
    }
    const bool inside = h.name.size() > domain.size() &&
                        h.name.compare(h.name.size() - domain.size() - 1, domain.size() + 1, "." + domain) == 0;
    if (inside && h.v4.empty() && h.v6.empty()) {
      *f = {2306, "hostName", kDomain, h.name, "Il name server nel dominio richiede l'indirizzo (glue)"};
      return false;
    }
    if (!inside && (!h.v4.empty() || !h.v6.empty())) {
      *f = {2306, "hostAddr", kDomain, h.v4.empty() ? h.v6.front() : h.v4.front(),
            "Indirizzo ammesso solo per name server interni al dominio"};
      return false;
    }
    hosts->push_back(h);
  }
  return true;
}

}  // namespace

std::string Registry::domainCheck(Ctx& c) {
  const std::uint64_t sv = svTrid_++;
  std::string cds;
  for (const pugi::xml_node& n : children(firstElement(c.op), "name")) {
    const std::string name = text(n);
    const std::string key = lower(name);
    std::string reason;
    if (!validDomain(key)) reason = "Invalid domain name";
    else if (auto it = domains_.find(key); it != domains_.end())
      reason = it->second.redemption ? "Domain is in redemption period" : "Domain is registered";
    cds += "        <domain:cd>\n          <domain:name avail=\"" + std::string(reason.empty() ? "1" : "0") + "\">" +
           xmlEscape(name) + "</domain:name>\n";
    if (!reason.empty()) cds += "          <domain:reason>" + reason + "</domain:reason>\n";
    cds += "        </domain:cd>\n";
  }
  if (cds.empty()) return response(2003, c.clTRID, sv);
  return response(1000, c.clTRID, sv, {}, {},
                  "      <domain:chkData xmlns:domain=\"" + std::string(kDomain) + "\">\n" + cds + "      </domain:chkData>\n");
}

std::string Registry::domainInfo(Ctx& c) {
  const std::uint64_t sv = svTrid_++;
  const pugi::xml_node obj = firstElement(c.op);
  const std::string name = text(child(obj, "name"));
  auto it = domains_.find(lower(name));
  if (it == domains_.end()) return failure(Failure{2303, "name", kDomain, name, {}}, c.clTRID, sv);
  const Domain& d = it->second;
  const bool own = d.sponsor == c.clID;
  if (const int denied = readAccess(obj, d.sponsor, c.clID, d.pw)) return response(denied, c.clTRID, sv);
  std::string r = "      <domain:infData xmlns:domain=\"" + std::string(kDomain) + "\">\n        <domain:name>" +
                  xmlEscape(d.name) + "</domain:name>\n        <domain:roid>" + roid(d.name) + "</domain:roid>\n" +
                  domainStatusList(d) + "        <domain:registrant>" + xmlEscape(d.registrant) + "</domain:registrant>\n";
  for (const std::string& a : d.admins) r += "        <domain:contact type=\"admin\">" + xmlEscape(a) + "</domain:contact>\n";
  for (const std::string& t : d.techs) r += "        <domain:contact type=\"tech\">" + xmlEscape(t) + "</domain:contact>\n";
  if (!d.ns.empty()) {
    r += "        <domain:ns>\n";
    for (const Host& h : d.ns) {
      r += "          <domain:hostAttr>\n            <domain:hostName>" + xmlEscape(h.name) + "</domain:hostName>\n";
      for (const std::string& a : h.v4) r += "            <domain:hostAddr ip=\"v4\">" + a + "</domain:hostAddr>\n";
      for (const std::string& a : h.v6) r += "            <domain:hostAddr ip=\"v6\">" + xmlEscape(a) + "</domain:hostAddr>\n";
      r += "          </domain:hostAttr>\n";
    }
    r += "        </domain:ns>\n";
  }
  r += "        <domain:clID>" + xmlEscape(d.sponsor) + "</domain:clID>\n        <domain:crDate>" + d.crDate +
       "</domain:crDate>\n";
  if (!d.upDate.empty()) r += "        <domain:upDate>" + d.upDate + "</domain:upDate>\n";
  r += "        <domain:exDate>" + d.exDate + "</domain:exDate>\n";
  if (own || !child(child(obj, "authInfo"), "pw").empty())
    r += "        <domain:authInfo>\n          <domain:pw>" + xmlEscape(d.pw) + "</domain:pw>\n        </domain:authInfo>\n";
  r += "      </domain:infData>\n";
  std::string ext;
  if (d.redemption)
    ext = "      <rgp:infData xmlns:rgp=\"" + std::string(kRgp) + "\">\n        <rgp:rgpStatus s=\"redemptionPeriod\"/>\n      </rgp:infData>\n";
  return response(1000, c.clTRID, sv, {}, {}, r, ext);
}

std::string Registry::domainCreate(Ctx& c) {
  const std::uint64_t sv = svTrid_++;
  const pugi::xml_node obj = firstElement(c.op);
  Domain d;
  d.name = lower(trim(text(child(obj, "name"))));
  if (!validDomain(d.name)) return failure(Failure{2005, "name", kDomain, text(child(obj, "name")), "Nome a dominio non valido"}, c.clTRID, sv);
  if (domains_.count(d.name)) return failure(Failure{2302, "name", kDomain, d.name, {}}, c.clTRID, sv);
  int years = 1;
  if (const pugi::xml_node p = child(obj, "period")) {
    const std::string v = text(p);
    years = std::all_of(v.begin(), v.end(), ::isdigit) && !v.empty() && v.size() < 3 ? std::stoi(v) : 0;
    if (years != 1) return failure(Failure{2004, "period", kDomain, v, "Il periodo ammesso e' di un anno"}, c.clTRID, sv);
  }
  Failure f{};
  if (!readHosts(child(obj, "ns"), d.name, &d.ns, &f)) return failure(f, c.clTRID, sv);
  if (d.ns.size() < 2 || d.ns.size() > 6)
    return failure(Failure{2306, "ns", kDomain, std::to_string(d.ns.size()), "Servono da 2 a 6 name server"}, c.clTRID, sv);
  d.registrant = text(child(obj, "registrant"));
  for (const pugi::xml_node& ct : children(obj, "contact")) {
    const std::string type = ct.attribute("type").value();
    if (type == "admin") d.admins.push_back(text(ct));
    else if (type == "tech") d.techs.push_back(text(ct));
    else return failure(Failure{2306, "contact", kDomain, type, "Tipo di contatto non ammesso"}, c.clTRID, sv);
  }
  auto reg = contacts_.find(upper(d.registrant));
  if (reg == contacts_.end()) return failure(Failure{2303, "registrant", kDomain, d.registrant, {}}, c.clTRID, sv);
  if (reg->second.sponsor != c.clID) return failure(Failure{2201, "registrant", kDomain, d.registrant, {}}, c.clTRID, sv);
  if (!reg->second.registrant)
    return failure(Failure{2306, "registrant", kDomain, d.registrant, "Il registrante deve avere i dati di registrante"}, c.clTRID, sv);
  if (d.admins.size() != 1 || d.techs.empty() || d.techs.size() > 6)
    return failure(Failure{2306, "contact", kDomain, std::to_string(d.admins.size()) + "/" + std::to_string(d.techs.size()),
                           "Servono un contatto admin e da 1 a 6 contatti tech"}, c.clTRID, sv);
  for (const std::string& id : d.admins) {
    auto k = contacts_.find(upper(id));
    if (k == contacts_.end()) return failure(Failure{2303, "contact", kDomain, id, {}}, c.clTRID, sv);
    if (k->second.sponsor != c.clID) return failure(Failure{2201, "contact", kDomain, id, {}}, c.clTRID, sv);
  }
  for (const std::string& id : d.techs) {
    auto k = contacts_.find(upper(id));
    if (k == contacts_.end()) return failure(Failure{2303, "contact", kDomain, id, {}}, c.clTRID, sv);
    if (k->second.sponsor != c.clID) return failure(Failure{2201, "contact", kDomain, id, {}}, c.clTRID, sv);
  }
  d.pw = text(child(child(obj, "authInfo"), "pw"));
  if (d.pw.size() < 8 || d.pw.size() > 32)
    return failure(Failure{2306, "pw", kDomain, d.pw, "Il codice AuthInfo deve avere da 8 a 32 caratteri"}, c.clTRID, sv);
  d.sponsor = c.clID;
  d.crDate = now();
  d.exDate = exDateFrom(d.crDate, years);
  const std::string out = "      <domain:creData xmlns:domain=\"" + std::string(kDomain) + "\">\n        <domain:name>" +
                          xmlEscape(d.name) + "</domain:name>\n        <domain:crDate>" + d.crDate +
                          "</domain:crDate>\n        <domain:exDate>" + d.exDate + "</domain:exDate>\n      </domain:creData>\n";
  domains_[d.name] = d;
  ++version_;
  return response(1000, c.clTRID, sv, {}, {}, out);
}

namespace {

std::string chgStatusMsg(const std::string& name, bool deleted) {
  std::string ext = "      <extdom:chgStatusMsgData xmlns:extdom=\"" + std::string(kExtdom) + "\" xmlns:domain=\"" + kDomain +
                    "\" xmlns:rgp=\"" + kRgp + "\">\n        <extdom:name>" + xmlEscape(name) +
                    "</extdom:name>\n        <extdom:targetStatus>\n";
  if (deleted)
    ext += "          <domain:status s=\"pendingDelete\"/>\n          <rgp:rgpStatus s=\"redemptionPeriod\"/>\n";
  else
    ext += "          <domain:status s=\"ok\"/>\n";
  ext += "        </extdom:targetStatus>\n      </extdom:chgStatusMsgData>\n";
  return ext;
}

}  // namespace

std::string Registry::restore(Ctx& c, Domain& d) {
  const std::uint64_t sv = svTrid_++;
  if (!d.redemption) return response(2304, c.clTRID, sv);
  d.redemption = false;
  d.delDate.clear();
  d.upDate = now();
  ++version_;
  enqueue(d.sponsor, "Domain restored", {}, chgStatusMsg(d.name, false));
  return response(1000, c.clTRID, sv);
}

std::string Registry::domainUpdate(Ctx& c) {
  const pugi::xml_node obj = firstElement(c.op);
  const std::string name = text(child(obj, "name"));
  auto it = domains_.find(lower(name));
  if (it == domains_.end()) return failure(Failure{2303, "name", kDomain, name, {}}, c.clTRID, svTrid_++);
  if (it->second.sponsor != c.clID) return response(2201, c.clTRID, svTrid_++);
  if (const pugi::xml_node rgp = child(c.extension, "update")) {
    const pugi::xml_node r = child(rgp, "restore");
    if (r && std::string(r.attribute("op").value()) == "request") return restore(c, it->second);
    return failure(Failure{2306, "restore", kRgp, r.attribute("op").value(), "Solo la richiesta di ripristino"}, c.clTRID, svTrid_++);
  }
  const std::uint64_t sv = svTrid_++;
  Domain d = it->second;
  if (d.redemption) return response(2304, c.clTRID, sv);
  const pugi::xml_node add = child(obj, "add"), rem = child(obj, "rem"), chg = child(obj, "chg");
  std::set<std::string> removing;
  for (const pugi::xml_node& s : children(rem, "status")) removing.insert(s.attribute("s").value());
  if (d.statuses.count("clientUpdateProhibited") && !removing.count("clientUpdateProhibited"))
    return response(2304, c.clTRID, sv);
  // Removals first, then additions, then changes.
  for (const std::string& s : removing) {
    if (!d.statuses.count(s)) return failure(Failure{2306, "status", kDomain, s, "Stato non presente"}, c.clTRID, sv);
    d.statuses.erase(s);
  }
  Failure f{};
  for (const pugi::xml_node& ha : children(child(rem, "ns"), "hostAttr")) {
    const std::string h = lower(trim(text(child(ha, "hostName"))));
    auto found = std::find_if(d.ns.begin(), d.ns.end(), [&](const Host& x) { return x.name == h; });
    if (found == d.ns.end()) return failure(Failure{2306, "hostName", kDomain, h, "Name server non presente"}, c.clTRID, sv);
    d.ns.erase(found);
  }
  for (const pugi::xml_node& ct : children(rem, "contact")) {
    auto& list = std::string(ct.attribute("type").value()) == "admin" ? d.admins : d.techs;
    auto found = std::find(list.begin(), list.end(), text(ct));
    if (found == list.end()) return failure(Failure{2306, "contact", kDomain, text(ct), "Contatto non presente"}, c.clTRID, sv);
    list.erase(found);
  }
  for (const pugi::xml_node& s : children(add, "status")) {
    const std::string v = s.attribute("s").value();
    if (!kClientStatuses.count(v)) return failure(Failure{2306, "status", kDomain, v, "Stato non assegnabile dal registrar"}, c.clTRID, sv);
    if (d.statuses.count(v)) return failure(Failure{2306, "status", kDomain, v, "Stato gia' presente"}, c.clTRID, sv);
    d.statuses.insert(v);
  }
  std::vector<Host> added;
  if (!readHosts(child(add, "ns"), d.name, &added, &f)) return failure(f, c.clTRID, sv);
  for (const Host& h : added) {
    if (std::any_of(d.ns.begin(), d.ns.end(), [&](const Host& x) { return x.name == h.name; }))
      return failure(Failure{2306, "hostName", kDomain, h.name, "Name server gia' presente"}, c.clTRID, sv);
    d.ns.push_back(h);
  }
  for (const pugi::xml_node& ct : children(add, "contact")) {
    const std::string id = text(ct);
    auto k = contacts_.find(upper(id));
    if (k == contacts_.end()) return failure(Failure{2303, "contact", kDomain, id, {}}, c.clTRID, sv);
    if (k->second.sponsor != c.clID) return failure(Failure{2201, "contact", kDomain, id, {}}, c.clTRID, sv);
    (std::string(ct.attribute("type").value()) == "admin" ? d.admins : d.techs).push_back(id);
  }
  if (const pugi::xml_node r = child(chg, "registrant")) {
    const std::string id = text(r);
    auto k = contacts_.find(upper(id));
    if (k == contacts_.end()) return failure(Failure{2303, "registrant", kDomain, id, {}}, c.clTRID, sv);
    if (k->second.sponsor != c.clID) return failure(Failure{2201, "registrant", kDomain, id, {}}, c.clTRID, sv);
    if (!k->second.registrant)
      return failure(Failure{2306, "registrant", kDomain, id, "Il registrante deve avere i dati di registrante"}, c.clTRID, sv);
    d.registrant = id;
  }
  if (const pugi::xml_node a = child(chg, "authInfo")) {
    const std::string pw = text(child(a, "pw"));
    if (pw.size() < 8 || pw.size() > 32)
      return failure(Failure{2306, "pw", kDomain, pw, "Il codice AuthInfo deve avere da 8 a 32 caratteri"}, c.clTRID, sv);
    d.pw = pw;
  }
  if (d.ns.size() < 2 || d.ns.size() > 6)
    return failure(Failure{2306, "ns", kDomain, std::to_string(d.ns.size()), "Servono da 2 a 6 name server"}, c.clTRID, sv);
  if (d.admins.size() != 1 || d.techs.empty() || d.techs.size() > 6)
    return failure(Failure{2306, "contact", kDomain, std::to_string(d.admins.size()) + "/" + std::to_string(d.techs.size()),
                           "Servono un contatto admin e da 1 a 6 contatti tech"}, c.clTRID, sv);
  d.upDate = now();
  it->second = d;
  ++version_;
  return response(1000, c.clTRID, sv);
}

std::string Registry::domainDelete(Ctx& c) {
  const std::uint64_t sv = svTrid_++;
  const std::string name = text(child(firstElement(c.op), "name"));
  auto it = domains_.find(lower(name));
  if (it == domains_.end()) return failure(Failure{2303, "name", kDomain, name, {}}, c.clTRID, sv);
  Domain& d = it->second;
  if (d.sponsor != c.clID) return response(2201, c.clTRID, sv);
  if (d.redemption || d.statuses.count("clientDeleteProhibited") || d.transfer.status == "pending")
    return response(2304, c.clTRID, sv);
  d.redemption = true;
  d.delDate = now();
  ++version_;
  enqueue(d.sponsor, "Domain deleted", {}, chgStatusMsg(d.name, true));
  return response(1000, c.clTRID, sv);
}

std::string Registry::transferData(const Domain& d) const {
  return "      <domain:trnData xmlns:domain=\"" + std::string(kDomain) + "\">\n        <domain:name>" + xmlEscape(d.name) +
         "</domain:name>\n        <domain:trStatus>" + d.transfer.status + "</domain:trStatus>\n        <domain:reID>" +
         xmlEscape(d.transfer.reID) + "</domain:reID>\n        <domain:reDate>" + d.transfer.reDate +
         "</domain:reDate>\n        <domain:acID>" + xmlEscape(d.transfer.acID) + "</domain:acID>\n        <domain:acDate>" +
         d.transfer.acDate + "</domain:acDate>\n        <domain:exDate>" + d.exDate +
         "</domain:exDate>\n      </domain:trnData>\n";
}

std::string Registry::domainTransfer(Ctx& c) {
  const std::uint64_t sv = svTrid_++;
  const std::string op = c.op.attribute("op").value();
  const pugi::xml_node obj = firstElement(c.op);
  const std::string name = text(child(obj, "name"));
  auto it = domains_.find(lower(name));
  if (it == domains_.end()) return failure(Failure{2303, "name", kDomain, name, {}}, c.clTRID, sv);
  Domain& d = it->second;
  const pugi::xml_node pwNode = child(child(obj, "authInfo"), "pw");
  const bool pending = d.transfer.status == "pending";
  if (op == "request") {
    if (d.sponsor == c.clID) return response(2106, c.clTRID, sv);
    if (pending) return response(2300, c.clTRID, sv);
    if (d.redemption || d.statuses.count("clientTransferProhibited")) return response(2304, c.clTRID, sv);
    if (!pwNode || text(pwNode) != d.pw) return response(2202, c.clTRID, sv);
    Transfer t;
    if (const pugi::xml_node trade = child(child(c.extension, "trade"), "transferTrade")) {
      t.newRegistrant = text(child(trade, "newRegistrant"));
      t.newPw = text(child(child(trade, "newAuthInfo"), "pw"));
      auto k = contacts_.find(upper(t.newRegistrant));
      if (k == contacts_.end()) return failure(Failure{2303, "newRegistrant", kExtdom, t.newRegistrant, {}}, c.clTRID, sv);
      if (k->second.sponsor != c.clID) return failure(Failure{2201, "newRegistrant", kExtdom, t.newRegistrant, {}}, c.clTRID, sv);
      if (!k->second.registrant)
        return failure(Failure{2306, "newRegistrant", kExtdom, t.newRegistrant, "Il nuovo registrante deve avere i dati di registrante"},
                       c.clTRID, sv);
      if (!t.newPw.empty() && (t.newPw.size() < 8 || t.newPw.size() > 32))
        return failure(Failure{2306, "pw", kExtdom, t.newPw, "Il codice AuthInfo deve avere da 8 a 32 caratteri"}, c.clTRID, sv);
    }
    t.status = "pending";
    t.reID = c.clID;
    t.acID = d.sponsor;
    t.reDate = now();
    t.acDate = t.reDate;
    d.transfer = t;
    ++version_;
    enqueue(d.sponsor, "Transfer requested", transferData(d));
    return response(1001, c.clTRID, sv, {}, {}, transferData(d));
  }
  if (op == "query") {
    const bool party = d.sponsor == c.clID || d.transfer.reID == c.clID;
    if (!party && (!pwNode || text(pwNode) != d.pw)) return response(pwNode ? 2202 : 2201, c.clTRID, sv);
    if (d.transfer.status.empty()) return response(2301, c.clTRID, sv);
    return response(1000, c.clTRID, sv, {}, {}, transferData(d));
  }
  if (op == "approve" || op == "reject") {
    if (!pending) return response(2301, c.clTRID, sv);
    if (d.sponsor != c.clID) return response(2201, c.clTRID, sv);
    d.transfer.acDate = now();
    if (op == "reject") {
      d.transfer.status = "clientRejected";
      ++version_;
      enqueue(d.transfer.reID, "Transfer rejected", transferData(d));
      return response(1000, c.clTRID, sv, {}, {}, transferData(d));
    }
    d.transfer.status = "clientApproved";
    d.sponsor = d.transfer.reID;
    if (!d.transfer.newRegistrant.empty()) d.registrant = d.transfer.newRegistrant;
    if (!d.transfer.newPw.empty()) d.pw = d.transfer.newPw;
    ++version_;
    enqueue(d.transfer.reID, "Transfer approved", transferData(d));
    return response(1000, c.clTRID, sv, {}, {}, transferData(d));
  }
  if (op == "cancel") {
    if (!pending) return response(2301, c.clTRID, sv);
    if (d.transfer.reID != c.clID) return response(2201, c.clTRID, sv);
    d.transfer.status = "clientCancelled";
    d.transfer.acDate = now();
    ++version_;
    enqueue(d.sponsor, "Transfer cancelled", transferData(d));
    return response(1000, c.clTRID, sv, {}, {}, transferData(d));
  }
  return failure(Failure{2005, "op", kEpp, op, {}}, c.clTRID, sv);
}

// ---------------------------------------------------------------- control

void Registry::expireSessions() {
  std::lock_guard<std::mutex> lock(mu_);
  sessions_.clear();
}

std::size_t Registry::enqueueSynthetic(const std::string& clID, int n) {
  std::lock_guard<std::mutex> lock(mu_);
  for (int i = 0; i < n; ++i) {
    const std::string name = "sintetico-" + std::to_string(nextMsg_) + ".it";
    enqueue(clID, "Domain status change", {}, chgStatusMsg(name, true));
  }
  auto acc = accounts_.find(clID);
  return acc == accounts_.end() ? 0 : acc->second.queue.size();
}

std::size_t Registry::queueSize(const std::string& clID) {
  std::lock_guard<std::mutex> lock(mu_);
  auto acc = accounts_.find(clID);
  return acc == accounts_.end() ? 0 : acc->second.queue.size();
}

void Registry::remindPasswords() {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string ex = exDateFrom(now(), 0);
  for (auto& [id, acc] : accounts_) {
    enqueue(id, "Password expiring",
            {}, "      <extepp:passwdReminder xmlns:extepp=\"" + std::string(kExtepp) + "\">\n        <extepp:exDate>" + ex +
                    "</extepp:exDate>\n      </extepp:passwdReminder>\n");
  }
}

int Registry::completeTransfers() {
  std::lock_guard<std::mutex> lock(mu_);
  int done = 0;
  for (auto& [key, d] : domains_) {
    if (d.transfer.status != "pending") continue;
    d.transfer.status = "serverApproved";
    d.transfer.acDate = now();
    const std::string losing = d.sponsor;
    d.sponsor = d.transfer.reID;
    if (!d.transfer.newRegistrant.empty()) d.registrant = d.transfer.newRegistrant;
    if (!d.transfer.newPw.empty()) d.pw = d.transfer.newPw;
    ++version_;
    enqueue(d.transfer.reID, "Transfer completed", transferData(d));
    enqueue(losing, "Transfer completed", transferData(d));
    ++done;
  }
  return done;
}

void Registry::reset() {
  std::lock_guard<std::mutex> lock(mu_);
  sessions_.clear();
  contacts_.clear();
  domains_.clear();
  for (auto& [id, acc] : accounts_) acc.queue.clear();
  nextMsg_ = 1;
  ++version_;
}

// ---------------------------------------------------------------- state

namespace {

void putSet(pugi::xml_node n, const char* name, const std::set<std::string>& values) {
  for (const std::string& v : values) n.append_child(name).text().set(v.c_str());
}

void putList(pugi::xml_node n, const char* name, const std::vector<std::string>& values) {
  for (const std::string& v : values) n.append_child(name).text().set(v.c_str());
}

std::string attr(const pugi::xml_node& n, const char* name) { return n.attribute(name).value(); }

}  // namespace

std::string Registry::save() {
  std::lock_guard<std::mutex> lock(mu_);
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("sandbox");
  root.append_attribute("nextMsg") = static_cast<unsigned long long>(nextMsg_);
  for (const auto& [id, a] : accounts_) {
    pugi::xml_node n = root.append_child("account");
    n.append_attribute("id") = a.id.c_str();
    n.append_attribute("pw") = a.pw.c_str();
    for (const Message& m : a.queue) {
      pugi::xml_node q = n.append_child("message");
      q.append_attribute("id") = static_cast<unsigned long long>(m.id);
      q.append_attribute("qDate") = m.qDate.c_str();
      q.append_attribute("text") = m.text.c_str();
      q.append_child("resData").text().set(m.resData.c_str());
      q.append_child("extension").text().set(m.extension.c_str());
    }
  }
  for (const auto& [key, k] : contacts_) {
    pugi::xml_node n = root.append_child("contact");
    const std::pair<const char*, const std::string*> fields[] = {
        {"id", &k.id}, {"sponsor", &k.sponsor}, {"name", &k.name}, {"org", &k.org}, {"street", &k.street},
        {"city", &k.city}, {"sp", &k.sp}, {"pc", &k.pc}, {"cc", &k.cc}, {"voice", &k.voice}, {"fax", &k.fax},
        {"email", &k.email}, {"pw", &k.pw}, {"nationality", &k.nationality}, {"regCode", &k.regCode},
        {"schoolCode", &k.schoolCode}, {"crDate", &k.crDate}, {"upDate", &k.upDate}};
    for (const auto& [name, value] : fields) n.append_attribute(name) = value->c_str();
    n.append_attribute("consent") = k.consent;
    n.append_attribute("registrant") = k.registrant;
    n.append_attribute("entityType") = k.entityType;
    putSet(n, "status", k.statuses);
  }
  for (const auto& [key, d] : domains_) {
    pugi::xml_node n = root.append_child("domain");
    const std::pair<const char*, const std::string*> fields[] = {
        {"name", &d.name}, {"sponsor", &d.sponsor}, {"registrant", &d.registrant}, {"pw", &d.pw},
        {"crDate", &d.crDate}, {"exDate", &d.exDate}, {"upDate", &d.upDate}, {"delDate", &d.delDate},
        {"trStatus", &d.transfer.status}, {"reID", &d.transfer.reID}, {"acID", &d.transfer.acID},
        {"reDate", &d.transfer.reDate}, {"acDate", &d.transfer.acDate}, {"newRegistrant", &d.transfer.newRegistrant},
        {"newPw", &d.transfer.newPw}};
    for (const auto& [name, value] : fields) n.append_attribute(name) = value->c_str();
    n.append_attribute("redemption") = d.redemption;
    putList(n, "admin", d.admins);
    putList(n, "tech", d.techs);
    putSet(n, "status", d.statuses);
    for (const Host& h : d.ns) {
      pugi::xml_node hn = n.append_child("host");
      hn.append_attribute("name") = h.name.c_str();
      putList(hn, "v4", h.v4);
      putList(hn, "v6", h.v6);
    }
  }
  std::ostringstream os;
  doc.save(os, "", pugi::format_raw);
  return os.str();
}

bool Registry::load(const std::string& xml) {
  pugi::xml_document doc;
  if (!doc.load_string(xml.c_str())) return false;
  const pugi::xml_node root = doc.child("sandbox");
  if (!root) return false;
  std::lock_guard<std::mutex> lock(mu_);
  nextMsg_ = root.attribute("nextMsg").as_ullong(1);
  for (const pugi::xml_node& n : root.children("account")) {
    Account& a = accounts_[attr(n, "id")];
    a.id = attr(n, "id");
    a.pw = attr(n, "pw");
    a.queue.clear();
    for (const pugi::xml_node& q : n.children("message")) {
      Message m;
      m.id = q.attribute("id").as_ullong();
      m.qDate = attr(q, "qDate");
      m.text = attr(q, "text");
      m.resData = q.child("resData").text().get();
      m.extension = q.child("extension").text().get();
      a.queue.push_back(m);
    }
  }
  contacts_.clear();
  for (const pugi::xml_node& n : root.children("contact")) {
    Contact k;
    std::pair<const char*, std::string*> fields[] = {
        {"id", &k.id}, {"sponsor", &k.sponsor}, {"name", &k.name}, {"org", &k.org}, {"street", &k.street},
        {"city", &k.city}, {"sp", &k.sp}, {"pc", &k.pc}, {"cc", &k.cc}, {"voice", &k.voice}, {"fax", &k.fax},
        {"email", &k.email}, {"pw", &k.pw}, {"nationality", &k.nationality}, {"regCode", &k.regCode},
        {"schoolCode", &k.schoolCode}, {"crDate", &k.crDate}, {"upDate", &k.upDate}};
    for (auto& [name, value] : fields) *value = attr(n, name);
    k.consent = n.attribute("consent").as_bool();
    k.registrant = n.attribute("registrant").as_bool();
    k.entityType = n.attribute("entityType").as_int();
    for (const pugi::xml_node& s : n.children("status")) k.statuses.insert(s.text().get());
    contacts_[upper(k.id)] = k;
  }
  domains_.clear();
  for (const pugi::xml_node& n : root.children("domain")) {
    Domain d;
    std::pair<const char*, std::string*> fields[] = {
        {"name", &d.name}, {"sponsor", &d.sponsor}, {"registrant", &d.registrant}, {"pw", &d.pw},
        {"crDate", &d.crDate}, {"exDate", &d.exDate}, {"upDate", &d.upDate}, {"delDate", &d.delDate},
        {"trStatus", &d.transfer.status}, {"reID", &d.transfer.reID}, {"acID", &d.transfer.acID},
        {"reDate", &d.transfer.reDate}, {"acDate", &d.transfer.acDate}, {"newRegistrant", &d.transfer.newRegistrant},
        {"newPw", &d.transfer.newPw}};
    for (auto& [name, value] : fields) *value = attr(n, name);
    d.redemption = n.attribute("redemption").as_bool();
    for (const pugi::xml_node& s : n.children("admin")) d.admins.push_back(s.text().get());
    for (const pugi::xml_node& s : n.children("tech")) d.techs.push_back(s.text().get());
    for (const pugi::xml_node& s : n.children("status")) d.statuses.insert(s.text().get());
    for (const pugi::xml_node& hn : n.children("host")) {
      Host h;
      h.name = attr(hn, "name");
      for (const pugi::xml_node& a : hn.children("v4")) h.v4.push_back(a.text().get());
      for (const pugi::xml_node& a : hn.children("v6")) h.v6.push_back(a.text().get());
      d.ns.push_back(h);
    }
    domains_[d.name] = d;
  }
  return true;
}

}  // namespace sandbox
