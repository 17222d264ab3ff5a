// Domains: check, info (with the contacts' data on request), create, update
// (name servers, contacts, statuses, registrant, authInfo), delete and restore.
#include "sandbox/Context.h"
#include "sandbox/Xml.h"

#include <algorithm>
#include <cstring>

namespace sandbox {
namespace {

const std::set<std::string> kClientStatuses = {"clientDeleteProhibited", "clientHold", "clientRenewProhibited",
                                               "clientTransferProhibited", "clientUpdateProhibited"};

// Builds the status lines from the registry's own flags first and then the client statuses,
// falling back to a single ok only when nothing else applies. For example, a domain with no flags
// and an empty statuses set shows only ok, while one holding just clientHold shows only
// clientHold.
std::string domainStatusList(const Registry::Domain& d) {
  std::string r;
  if (d.redemption) r += "        <domain:status s=\"pendingDelete\"/>\n";
  if (d.transfer.status == "pending") r += "        <domain:status s=\"pendingTransfer\"/>\n";
  if (d.dnsHold) r += "        <domain:status s=\"inactive\"/>\n";
  // A running check whose creating flag is set is not reported as pendingUpdate.
  if (d.check.active && !d.check.creating) r += "        <domain:status s=\"pendingUpdate\"/>\n";
  for (const std::string& s : d.statuses) r += "        <domain:status s=\"" + xmlEscape(s) + "\"/>\n";
  if (r.empty()) r = "        <domain:status s=\"ok\"/>\n";
  return r;
}

// Reads the hostAttr list of a domain:ns element; false, with the failure, on a
// bad name or address or a glue rule broken.
bool readHosts(const pugi::xml_node& ns, const std::string& domain, std::vector<Registry::Host>* hosts, Failure* f) {
  // Host names are compared with the domain's ASCII-compatible form, so the glue test also works
  // for an IDN domain.
  const std::string ace = asciiName(domain);
  for (const pugi::xml_node& ha : children(ns, "hostAttr")) {
    Registry::Host h;
    // Names are trimmed and lowercased so that the glue test and the duplicate test ignore case.
    h.name = lower(trim(text(child(ha, "hostName"))));
    if (!validHost(h.name)) {
      *f = {2005, "hostName", kDomain, h.name, reasons::kHostName};
      return false;
    }
    for (const pugi::xml_node& a : children(ha, "hostAddr")) {
      const std::string ip = trim(text(a));
      // Any ip attribute other than v6, including a missing one, makes the address be read as
      // IPv4.
      if (std::strcmp(a.attribute("ip").value(), "v6") == 0) {
        if (!validIPv6(ip)) {
          *f = {2005, "hostAddr", kDomain, ip, reasons::kIPv6};
          return false;
        }
        h.v6.push_back(ip);
      } else {
        if (!validIPv4(ip)) {
          *f = {2005, "hostAddr", kDomain, ip, reasons::kIPv4};
          return false;
        }
        h.v4.push_back(ip);
      }
    }
    // Inside the domain: below its name, the name servers' being in ASCII-compatible form.
    const bool inside =
        h.name.size() > ace.size() && h.name.compare(h.name.size() - ace.size() - 1, ace.size() + 1, "." + ace) == 0;
    // The inside test requires the host name to end with a dot plus the domain. For example.it:
    // ns1.example.it is inside and needs an address; example.it itself is not inside, being no
    // longer than the domain; ns.otherexample.it is outside, since its last 11 characters are
    // rexample.it.
    if (inside && h.v4.empty() && h.v6.empty()) {
      *f = {2306, "hostName", kDomain, h.name, reasons::kGlueNeeded};
      return false;
    }
    // A host outside the domain may carry no addresses. The failure names its first IPv4 address,
    // or its first IPv6 address when it has no IPv4 one.
    if (!inside && (!h.v4.empty() || !h.v6.empty())) {
      *f = {2306, "hostAddr", kDomain, h.v4.empty() ? h.v6.front() : h.v4.front(), reasons::kGlueOutside};
      return false;
    }
    // Duplicates are sought only among the hosts already pushed into *hosts, so a caller that
    // appends to an existing list must compare against that list itself.
    if (std::any_of(hosts->begin(), hosts->end(), [&](const Registry::Host& x) { return x.name == h.name; })) {
      *f = {2306, "hostName", kDomain, h.name, reasons::kNsPresent};
      return false;
    }
    // Hosts are pushed as they are read, so after a false return *hosts may hold a partial list.
    // Both callers then return the failure without using it.
    hosts->push_back(h);
  }
  return true;
}

// A contact's role in a domain: admin and tech are taken; billing the
// registry does not use (2306); anything else is no role at all (2005).
bool contactType(const pugi::xml_node& ct, Failure* f) {
  const std::string type = ct.attribute("type").value();
  if (type == "admin" || type == "tech") return true;
  *f = type == "billing" ? Failure{2306, "contact", kDomain, type, reasons::kContactType}
                         : Failure{2005, "contact", kDomain, type, {}};
  return false;
}

// Both sides go through upper, so ids that differ only in case count as the same contact.
bool listed(const std::vector<std::string>& list, const std::string& id) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& x) { return upper(x) == upper(id); });
}

// The registration period: one year, written as 1 y or 12 m.
bool period(const pugi::xml_node& p, Failure* f) {
  // A missing period element is accepted; the term is then the one year fixed in domainCreate.
  if (!p) return true;
  const std::string v = text(p);
  const std::string unit = p.attribute("unit").value();
  if (unit != "y" && unit != "m") {
    *f = {2005, "period", kDomain, unit, {}};
    return false;
  }
  // The text is compared as written, so 2 with unit y fails with 2004 and the value 2y.
  if ((unit == "y" && v == "1") || (unit == "m" && v == "12")) return true;
  *f = {2004, "period", kDomain, v + unit, reasons::kPeriod};
  return false;
}

}  // namespace

// A name whose length is outside 1 to 255 aborts the whole command with 2005. Any other name gets
// its own cd entry, marked available only when no reason is found for it.
std::string Registry::domainCheck(Ctx& c) {
  std::string cds;
  for (const pugi::xml_node& n : children(firstElement(c.op), "name")) {
    const std::string name = text(n);
    if (xmlLength(name, true) < 1 || xmlLength(name, true) > 255)
      return c.reply.fail({2005, "name", kDomain, name, {}});
    const std::string key = domainName(name);
    // Reasons are tried in order: an unparsable name, a name below a registered domain, then a
    // registered one. A registered domain in redemption gets its own reason.
    std::string reason;
    if (key.empty())
      reason = "Invalid domain name";
    else if (below(key))
      reason = "Domain is below a registered domain";
    else if (auto it = domains_.find(key); it != domains_.end())
      reason = it->second.redemption ? "Domain is in redemption period" : "Domain is registered";
    cds += "        <domain:cd>\n          <domain:name avail=\"" + std::string(reason.empty() ? "1" : "0") + "\">" +
           xmlEscape(name) + "</domain:name>\n";
    if (!reason.empty()) cds += "          <domain:reason lang=\"en\">" + reason + "</domain:reason>\n";
    cds += "        </domain:cd>\n";
  }
  // A command with no name elements at all fails with 2003.
  if (cds.empty()) return c.reply.fail(2003);
  return c.reply.ok(1000, "      <domain:chkData xmlns:domain=\"" + std::string(kDomain) + "\">\n" + cds +
                              "      </domain:chkData>\n");
}

// extdom:infContactsData: the registrant's and the other contacts' data.
std::string Registry::contactsData(const Domain& d) const {
  const std::string in = "            ";
  // Contacts are looked up by the upper-cased id. An id with no stored contact yields an empty
  // string, so its element is left out rather than failing the info.
  auto one = [&](const char* tag, const std::string& attr, const std::string& id) {
    const auto k = contacts_.find(upper(id));
    if (k == contacts_.end()) return std::string();
    return "        <extdom:" + std::string(tag) + attr + ">\n          <extdom:infContact>\n" +
           contactData(k->second, false, in) + "          </extdom:infContact>\n          <extdom:extInfo>\n" +
           contactExtData(k->second, in) + "          </extdom:extInfo>\n        </extdom:" + tag + ">\n";
  };
  // The registrant's element comes first, then the admins and the techs, each in stored order.
  std::string r = "      <extdom:infContactsData xmlns:extdom=\"" + std::string(kExtdom) + "\" xmlns:contact=\"" +
                  kContact + "\" xmlns:extcon=\"" + kExtcon + "\">\n" + one("registrant", {}, d.registrant);
  for (const std::string& a : d.admins) r += one("contact", " type=\"admin\"", a);
  for (const std::string& t : d.techs) r += one("contact", " type=\"tech\"", t);
  return r + "      </extdom:infContactsData>\n";
}

std::string Registry::domainInfo(Ctx& c) {
  const pugi::xml_node obj = firstElement(c.op);
  const std::string name = text(child(obj, "name"));
  auto it = domains_.find(domainKey(name));
  if (it == domains_.end()) return c.reply.fail({2303, "name", kDomain, name, {}});
  const Domain& d = it->second;
  // A nonzero code from readAccess is the refusal; zero lets the info go on.
  if (const int denied = readAccess(obj, d.sponsor, c.clID, d.pw)) return c.reply.fail(denied);
  std::string r = "      <domain:infData xmlns:domain=\"" + std::string(kDomain) + "\">\n        <domain:name>" +
                  xmlEscape(d.name) + "</domain:name>\n        <domain:roid>" + roid(d.name) + "</domain:roid>\n" +
                  domainStatusList(d) + "        <domain:registrant>" + xmlEscape(d.registrant) +
                  "</domain:registrant>\n";
  for (const std::string& a : d.admins)
    r += "        <domain:contact type=\"admin\">" + xmlEscape(a) + "</domain:contact>\n";
  for (const std::string& t : d.techs)
    r += "        <domain:contact type=\"tech\">" + xmlEscape(t) + "</domain:contact>\n";
  if (!d.ns.empty()) {
    r += "        <domain:ns>\n";
    for (const Host& h : d.ns) {
      r += "          <domain:hostAttr>\n            <domain:hostName>" + xmlEscape(h.name) + "</domain:hostName>\n";
      for (const std::string& a : h.v4) r += "            <domain:hostAddr ip=\"v4\">" + a + "</domain:hostAddr>\n";
      for (const std::string& a : h.v6)
        r += "            <domain:hostAddr ip=\"v6\">" + xmlEscape(a) + "</domain:hostAddr>\n";
      r += "          </domain:hostAttr>\n";
    }
    r += "        </domain:ns>\n";
  }
  // When no creator was recorded, the sponsor is reported as crID.
  r += "        <domain:clID>" + xmlEscape(d.sponsor) + "</domain:clID>\n        <domain:crID>" +
       xmlEscape(d.crID.empty() ? d.sponsor : d.crID) + "</domain:crID>\n        <domain:crDate>" + d.crDate +
       "</domain:crDate>\n";
  if (!d.upDate.empty()) r += "        <domain:upDate>" + d.upDate + "</domain:upDate>\n";
  r += "        <domain:exDate>" + d.exDate + "</domain:exDate>\n";
  // The password is shown to the sponsor, or to a client that sent an authInfo pw element and so
  // passed readAccess above.
  if (d.sponsor == c.clID || !child(child(obj, "authInfo"), "pw").empty())
    r += "        <domain:authInfo>\n          <domain:pw>" + xmlEscape(d.pw) +
         "</domain:pw>\n        </domain:authInfo>\n";
  r += "      </domain:infData>\n";
  std::string ext;
  if (d.redemption)
    ext = "      <rgp:infData xmlns:rgp=\"" + std::string(kRgp) +
          "\">\n        <rgp:rgpStatus s=\"redemptionPeriod\"/>\n      </rgp:infData>\n";
  ext += dsInfo(d, c.secDns);
  const pugi::xml_node wanted = child(c.extension, "infContacts");
  // Contacts' data is added only when the infContacts extension asks for op all.
  if (wanted && std::strcmp(wanted.attribute("op").value(), "all") == 0) ext += contactsData(d);
  return c.reply.ok(1000, r, ext);
}

// Every check runs before anything is stored or any credit is taken, so a failure leaves the
// registry unchanged. The name, period, hosts, contacts, registrant, authInfo and DS records are
// checked in that order.
std::string Registry::domainCreate(Ctx& c) {
  const pugi::xml_node obj = firstElement(c.op);
  Domain d;
  Reason why;
  d.name = domainName(text(child(obj, "name")), &why);
  // A failure whose reason has kDomainLevel's code is reported with 2306; every other unparsable
  // name is reported with 2005.
  if (d.name.empty())
    return c.reply.fail(
        {why.code == reasons::kDomainLevel.code ? 2306 : 2005, "name", kDomain, text(child(obj, "name")), why});
  if (domains_.count(d.name)) return c.reply.fail({2302, "name", kDomain, d.name, {}});
  if (below(d.name)) return c.reply.fail({2306, "name", kDomain, d.name, reasons::kBelowDomain});
  // The term is fixed at one year because period accepts nothing else.
  const int years = 1;
  Failure f;
  if (!period(child(obj, "period"), &f)) return c.reply.fail(f);
  if (!readHosts(child(obj, "ns"), d.name, &d.ns, &f)) return c.reply.fail(f);
  // With fewer than 2 or more than 6 name servers, counts is called only to fill f with the
  // failure; its result is not needed because the range check has already failed.
  if (d.ns.size() < 2 || d.ns.size() > 6) {
    counts(d, &f);
    return c.reply.fail(f);
  }
  d.registrant = text(child(obj, "registrant"));
  for (const pugi::xml_node& ct : children(obj, "contact")) {
    if (!contactType(ct, &f)) return c.reply.fail(f);
    // contactType let through only admin and tech, so any type other than admin is tech here.
    auto& list = std::strcmp(ct.attribute("type").value(), "admin") == 0 ? d.admins : d.techs;
    // The same id is refused twice in one role, but it may appear once as admin and once as tech.
    if (listed(list, text(ct))) return c.reply.fail({2306, "contact", kDomain, text(ct), reasons::kContactPresent});
    list.push_back(text(ct));
  }
  if (!ownRegistrant(c, d.registrant, "registrant", kDomain, reasons::kNotRegistrant, &f)) return c.reply.fail(f);
  // The id is rewritten with contactId only after ownRegistrant has accepted it as sent.
  d.registrant = contactId(d.registrant);
  if (!counts(d, &f)) return c.reply.fail(f);
  // Each admin and tech must pass ownContact before its id is rewritten with contactId; the first
  // one refused aborts the create.
  for (auto* list : {&d.admins, &d.techs})
    for (std::string& id : *list) {
      if (!ownContact(c, id, "contact", kDomain, &f)) return c.reply.fail(f);
      id = contactId(id);
    }
  d.pw = text(child(child(obj, "authInfo"), "pw"));
  if (!authInfoLength(d.pw, kDomain, &f)) return c.reply.fail(f);
  std::vector<Ds> ds;
  // DS records are accepted only from a client that declared secDNS, and at most kMaxDs of them.
  if (const pugi::xml_node sec = child(c.extension, "create", kSecDns)) {
    if (!c.secDns) return c.reply.fail({2306, "create", kSecDns, {}, reasons::kSecDnsUndeclared});
    if (!readDs(sec, &ds, &f)) return c.reply.fail(f);
    if (ds.size() > kMaxDs) return c.reply.fail({2306, "dsData", kSecDns, {}, reasons::kDsCount});
  }
  // The registration is paid from the registrar's credit; the registry tells
  // it when the credit falls under the low level.
  Account& payer = accounts_[c.clID];
  // The credit is checked before it is touched. wasLow makes the low-credit message go out only
  // when this debit moves the credit from at or above kLowCredit to below it, not on every create
  // made while already low.
  if (payer.credit < kCreatePrice) return c.reply.fail({2104, {}, {}, {}, reasons::kCreditShort});
  const bool wasLow = payer.credit < kLowCredit;
  payer.credit -= kCreatePrice;
  changedAccount(c.clID);
  if (!wasLow && payer.credit < kLowCredit) enqueue(c.clID, "Credit low", {}, creditMsgData(payer.credit));
  // The creating client becomes both sponsor and creator.
  d.sponsor = d.crID = c.clID;
  d.crDate = now();
  d.exDate = exDateFrom(d.crDate, years);
  // The registry checks the new domain's DNS: until the check passes the
  // domain is inactive, on hold.
  DnsCheck check = startCheck(d, true, true, !ds.empty(), d.ns, ds, {});
  d.ds = ds;
  // The domain is held, shown as inactive, while its check is still running.
  d.dnsHold = check.active;
  if (check.active) d.check = check;
  // stored refers to the map entry, so concludeCheck's changes land on the registered domain and
  // not on the local copy.
  Domain& stored = domains_[d.name] = d;
  changedDomain(d.name);
  // A check that finished at once is concluded here. A running one keeps its state in d.check.
  if (!check.active) concludeCheck(stored, check);
  // A name created otherwise than it was sent (case, normalisation, the
  // ASCII-compatible form of an IDN) is told as the registry tells it.
  const std::string requested = trim(text(child(obj, "name")));
  auto wide = [](const std::string& v) {
    return std::any_of(v.begin(), v.end(), [](char ch) { return (ch & 0x80) != 0; });
  };
  // The name counts as an IDN if either form has a byte with the high bit set, or if the sent name
  // contains xn-- in any case.
  const bool idn = wide(d.name) || wide(requested) || lower(requested).find("xn--") != std::string::npos;
  std::string remapped;
  // Remapped data is sent only for an IDN whose created name differs from the sent one. Example.it
  // created as example.it is not an IDN, so no remapped data is sent for it.
  if (idn && requested != d.name)
    remapped = "      <extdom:remappedIdnData xmlns:extdom=\"" + std::string(kExtdom) +
               "\">\n        <extdom:idnRequested>" + xmlEscape(requested) +
               "</extdom:idnRequested>\n        <extdom:idnCreated>" + xmlEscape(d.name) +
               "</extdom:idnCreated>\n      </extdom:remappedIdnData>\n";
  return c.reply.ok(1000,
                    "      <domain:creData xmlns:domain=\"" + std::string(kDomain) + "\">\n        <domain:name>" +
                        xmlEscape(d.name) + "</domain:name>\n        <domain:crDate>" + d.crDate +
                        "</domain:crDate>\n        <domain:exDate>" + d.exDate +
                        "</domain:exDate>\n      </domain:creData>\n",
                    remapped);
}

// Only a domain in redemption can be restored; otherwise the answer is 2304. Restoring clears the
// deletion date, stamps the update and tells the sponsor that the target status is ok.
std::string Registry::restore(Ctx& c, Domain& d) {
  if (!d.redemption) return c.reply.fail(2304);
  d.redemption = false;
  d.delDate.clear();
  d.upDate = now();
  changedDomain(d.name);
  enqueue(d.sponsor, "Domain restored", {}, chgStatusMsg(d.name, false));
  return c.reply.ok(1000);
}

std::string Registry::domainUpdate(Ctx& c) {
  const pugi::xml_node obj = firstElement(c.op);
  const std::string name = text(child(obj, "name"));
  auto it = domains_.find(domainKey(name));
  if (it == domains_.end()) return c.reply.fail({2303, "name", kDomain, name, {}});
  // Only the sponsor may update the domain; anyone else gets 2201.
  if (it->second.sponsor != c.clID) return c.reply.fail(2201);
  if (it->second.transfer.status == "pending")
    return c.reply.fail({2304, "name", kDomain, it->second.name, reasons::kPendingTransfer});
  // An rgp update extension turns the command into a restore and nothing else. A missing restore
  // element, or an op other than request, fails with 2306 and the empty or wrong op as value.
  if (const pugi::xml_node rgp = child(c.extension, "update", kRgp)) {
    const pugi::xml_node r = child(rgp, "restore");
    if (r && std::strcmp(r.attribute("op").value(), "request") == 0) return restore(c, it->second);
    return c.reply.fail({2306, "restore", kRgp, r.attribute("op").value(), reasons::kRestoreOnly});
  }
  // All changes go to the copy d, so any failure below returns with the stored domain untouched.
  Domain d = it->second;
  if (d.redemption) return c.reply.fail(2304);
  // Nothing of a domain changes while it is being transferred.
  if (d.transfer.status == "pending") return c.reply.fail({2304, "name", kDomain, d.name, reasons::kPendingTransfer});
  const pugi::xml_node add = child(obj, "add"), rem = child(obj, "rem"), chg = child(obj, "chg");
  const pugi::xml_node sec = child(c.extension, "update", kSecDns);
  // Name servers count as changed when an add or rem ns element is present, even an empty one.
  const bool nsChanged = child(add, "ns") || child(rem, "ns");
  const bool dsChanged = static_cast<bool>(sec);
  if (sec && !c.secDns) return c.reply.fail({2306, "update", kSecDns, {}, reasons::kSecDnsUndeclared});
  // secDNS chg and urgent updates are refused with 2102.
  if (sec && (child(sec, "chg") || sec.attribute("urgent").as_bool()))
    return c.reply.fail({2102, child(sec, "chg") ? "chg" : "urgent", kSecDns, {}});
  // A domain whose check runs changes its name servers and DS records only
  // once the check has ended.
  if ((nsChanged || dsChanged) && d.check.active)
    return c.reply.fail({2304, "name", kDomain, d.name, reasons::kCheckRunning});
  // removing is a set, so a status named twice in rem is removed once.
  std::set<std::string> removing;
  for (const pugi::xml_node& s : children(rem, "status")) removing.insert(s.attribute("s").value());
  // clientUpdateProhibited blocks the update unless this same update removes it.
  if (d.statuses.count("clientUpdateProhibited") && !removing.count("clientUpdateProhibited"))
    return c.reply.fail(2304);
  // Removals first, then additions, then changes.
  for (const std::string& s : removing) {
    // Any status present on the domain can be removed, but removing an absent one fails.
    if (!d.statuses.count(s)) return c.reply.fail({2306, "status", kDomain, s, reasons::kStatusAbsent});
    d.statuses.erase(s);
  }
  // Name servers are removed by name, lowercased and trimmed the way readHosts reads them.
  for (const pugi::xml_node& ha : children(child(rem, "ns"), "hostAttr")) {
    const std::string h = lower(trim(text(child(ha, "hostName"))));
    auto found = std::find_if(d.ns.begin(), d.ns.end(), [&](const Host& x) { return x.name == h; });
    if (found == d.ns.end()) return c.reply.fail({2306, "hostName", kDomain, h, reasons::kNsAbsent});
    d.ns.erase(found);
  }
  Failure f;
  for (const pugi::xml_node& ct : children(rem, "contact")) {
    if (!contactType(ct, &f)) return c.reply.fail(f);
    auto& list = std::strcmp(ct.attribute("type").value(), "admin") == 0 ? d.admins : d.techs;
    auto found =
        std::find_if(list.begin(), list.end(), [&](const std::string& x) { return upper(x) == upper(text(ct)); });
    if (found == list.end()) return c.reply.fail({2306, "contact", kDomain, text(ct), reasons::kContactAbsent});
    list.erase(found);
  }
  for (const pugi::xml_node& s : children(add, "status")) {
    const std::string v = s.attribute("s").value();
    if (!kClientStatuses.count(v)) return c.reply.fail({2306, "status", kDomain, v, reasons::kStatusNotAssignable});
    if (d.statuses.count(v)) return c.reply.fail({2306, "status", kDomain, v, reasons::kStatusPresent});
    d.statuses.insert(v);
  }
  std::vector<Host> added;
  // Added hosts are checked for duplicates among themselves by readHosts, then against the list
  // left after removals. A server removed and added back in one update is therefore accepted with
  // its new addresses.
  if (!readHosts(child(add, "ns"), d.name, &added, &f)) return c.reply.fail(f);
  for (const Host& h : added) {
    if (std::any_of(d.ns.begin(), d.ns.end(), [&](const Host& x) { return x.name == h.name; }))
      return c.reply.fail({2306, "hostName", kDomain, h.name, reasons::kNsPresent});
    d.ns.push_back(h);
  }
  for (const pugi::xml_node& ct : children(add, "contact")) {
    const std::string id = text(ct);
    if (!contactType(ct, &f)) return c.reply.fail(f);
    // listed compares the id as sent with the stored ids, ignoring case; the normalised id is what
    // gets stored.
    if (!ownContact(c, id, "contact", kDomain, &f)) return c.reply.fail(f);
    auto& list = std::strcmp(ct.attribute("type").value(), "admin") == 0 ? d.admins : d.techs;
    if (listed(list, id)) return c.reply.fail({2306, "contact", kDomain, id, reasons::kContactPresent});
    list.push_back(contactId(id));
  }
  if (const pugi::xml_node r = child(chg, "registrant")) {
    if (!ownRegistrant(c, text(r), "registrant", kDomain, reasons::kNotRegistrant, &f)) return c.reply.fail(f);
    d.registrant = contactId(text(r));
  }
  if (const pugi::xml_node a = child(chg, "authInfo")) {
    const std::string pw = text(child(a, "pw"));
    if (!authInfoLength(pw, kDomain, &f)) return c.reply.fail(f);
    d.pw = pw;
  }
  // DS records: removals (some, or all) first, then additions.
  std::vector<Ds> ds = d.ds;
  // The DS list is worked out on its own copy. The result is passed to startCheck and is not
  // written into d.ds here.
  if (sec) {
    const pugi::xml_node dsRem = child(sec, "rem"), dsAdd = child(sec, "add");
    // When rem holds all, only the text true or 1 clears the list, and individual removals are
    // then ignored.
    if (const pugi::xml_node all = child(dsRem, "all")) {
      if (trim(text(all)) == "true" || trim(text(all)) == "1") ds.clear();
    } else if (dsRem) {
      std::vector<Ds> gone;
      if (!readDs(dsRem, &gone, &f)) return c.reply.fail(f);
      for (const Ds& r : gone) {
        const auto found = std::find(ds.begin(), ds.end(), r);
        if (found == ds.end()) return c.reply.fail({2306, "dsData", kSecDns, r.keyTag, reasons::kDsAbsent});
        ds.erase(found);
      }
    }
    std::vector<Ds> added;
    if (dsAdd && !readDs(dsAdd, &added, &f)) return c.reply.fail(f);
    for (const Ds& r : added) {
      if (std::find(ds.begin(), ds.end(), r) != ds.end())
        return c.reply.fail({2306, "dsData", kSecDns, r.keyTag, reasons::kDsPresent});
      ds.push_back(r);
    }
    // The limit is checked after removals and additions, so replacing records on a domain already
    // at kMaxDs passes.
    if (ds.size() > kMaxDs) return c.reply.fail({2306, "dsData", kSecDns, {}, reasons::kDsCount});
  }
  // counts judges the final copy, after every removal and addition.
  if (!counts(d, &f)) return c.reply.fail(f);
  d.upDate = now();
  // Without name server or DS changes the copy is stored at once with 1000.
  if (!nsChanged && !dsChanged) {
    it->second = d;
    changedDomain(it->first);
    return c.reply.ok(1000);
  }
  // New name servers and DS records take effect once the registry's check
  // passes: at once, or after the check, when it takes time (pendingUpdate).
  const std::vector<Host> ns = d.ns;
  // The copy keeps the current servers; the new list reaches the registry only through startCheck.
  d.ns = it->second.ns;
  const DnsCheck check = startCheck(d, false, nsChanged, dsChanged, ns, ds, it->second.ds);
  // A check that takes time stores the other changes now and answers 1001.
  if (check.active) {
    d.check = check;
    it->second = d;
    changedDomain(it->first);
    return c.reply.ok(1001);
  }
  // On an immediate failure the check is concluded on the stored domain, none of this update's
  // changes are stored, and the answer is 2308.
  if (outcome(check) == "fail") {
    concludeCheck(it->second, check);
    return c.reply.fail({2308, "ns", kDomain, d.name, reasons::kDnsCheckFailed});
  }
  // On an immediate pass the copy is stored first and then the check is concluded on it.
  it->second = d;
  concludeCheck(it->second, check);
  return c.reply.ok(1000);
}

// Deleting moves the domain into redemption instead of removing it. It is refused with 2304 when
// the domain is already in redemption, is clientDeleteProhibited, or has a pending transfer. The
// sponsor is told of the new target status.
std::string Registry::domainDelete(Ctx& c) {
  const std::string name = text(child(firstElement(c.op), "name"));
  auto it = domains_.find(domainKey(name));
  if (it == domains_.end()) return c.reply.fail({2303, "name", kDomain, name, {}});
  Domain& d = it->second;
  if (d.sponsor != c.clID) return c.reply.fail(2201);
  if (d.redemption || d.statuses.count("clientDeleteProhibited") || d.transfer.status == "pending")
    return c.reply.fail(2304);
  d.redemption = true;
  d.delDate = now();
  changedDomain(d.name);
  enqueue(d.sponsor, "Domain deleted", {}, chgStatusMsg(d.name, true));
  return c.reply.ok(1000);
}

}  // namespace sandbox
