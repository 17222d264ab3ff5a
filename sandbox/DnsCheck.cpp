// The registry's DNS check: the name servers of a new domain or of a change,
// and its DS records, tested as the registry tests them. What each name
// server and DS record yields is set from the control path (a pass at once
// unless told otherwise); the outcome changes the domain and reaches the
// registrar as the registry's messages, with every named test.
#include "sandbox/Context.h"
#include "sandbox/Xml.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace sandbox {
namespace {

// The tests of the name servers, in the order the registry runs them; `fails`
// and `warns` say which ones a failing or warning name server does not pass.
struct NsTest {
  const char* name;
  bool fails, warns;
  const char* failDetail;
};
// Only the reachability, authoritative and SOA tests reject a failing name server, and only the MX
// test a warning one; the other three pass whatever the name server yields. The MX test has no
// detail text, so testList writes its own.
const NsTest kNsTests[] = {
    {"NameserversResolvableTest", false, false, nullptr},
    {"NameserverReachabilityTest", true, false, "No answer from the name server"},
    {"AuthoritativeAnswerTest", true, false, "The name server is not authoritative for the domain"},
    {"SOAQueryAnswerTest", true, false, "No SOA record in the answer"},
    {"NSCompareTest", false, false, nullptr},
    {"IPCompareTest", false, false, nullptr},
    {"MXRecordIsPresentTest", false, true, nullptr},
};
// DSDigestMatchTest is marked only by a failing record, RRSIGValidityTest by a failing or a
// warning one; the DNSKEY query test always passes.
const NsTest kDsTests[] = {
    {"DNSKEYQueryAnswerTest", false, false, nullptr},
    {"DSDigestMatchTest", true, false, "No DNSKEY of the zone matches the DS record"},
    {"RRSIGValidityTest", true, true, "The signature of the DNSKEY set is not valid"},
};

// Any value other than "fail" or "warn" maps to SUCCEEDED.
const char* status(const std::string& outcome) {
  return outcome == "fail" ? "FAILED" : outcome == "warn" ? "WARNING" : "SUCCEEDED";
}

// On a tie worst returns its first argument; worst("warn", "fail") is "fail", worst("pass",
// "warn") is "warn".
int rank(const std::string& outcome) { return outcome == "fail" ? 2 : outcome == "warn" ? 1 : 0; }

std::string worst(const std::string& a, const std::string& b) { return rank(a) >= rank(b) ? a : b; }

// A name server or DS record without a recorded result counts as a pass.
std::string resultOf(const Registry::DnsCheck& k, const std::string& key) {
  const auto it = k.results.find(key);
  return it == k.results.end() ? std::string("pass") : it->second;
}

std::string dsData(const Registry::Ds& r, const std::string& in) {
  // Fields go out unescaped: readDs stores them as decimal numbers and hex digits only.
  return in + "<secDNS:dsData>\n" + in + "  <secDNS:keyTag>" + r.keyTag + "</secDNS:keyTag>\n" + in + "  <secDNS:alg>" +
         r.alg + "</secDNS:alg>\n" + in + "  <secDNS:digestType>" + r.digestType + "</secDNS:digestType>\n" + in +
         "  <secDNS:digest>" + r.digest + "</secDNS:digest>\n" + in + "</secDNS:dsData>\n";
}

std::string hostAttrs(const std::vector<Registry::Host>& hosts, const std::string& in) {
  std::string r;
  for (const Registry::Host& h : hosts) {
    r += in + "<domain:hostAttr>\n" + in + "  <domain:hostName>" + xmlEscape(h.name) + "</domain:hostName>\n";
    for (const std::string& a : h.v4) r += in + "  <domain:hostAddr ip=\"v4\">" + a + "</domain:hostAddr>\n";
    for (const std::string& a : h.v6) r += in + "  <domain:hostAddr ip=\"v6\">" + xmlEscape(a) + "</domain:hostAddr>\n";
    r += in + "</domain:hostAttr>\n";
  }
  return r;
}

// The tests of a check as the registry writes them (prefix "extdom" or
// "extsecDNS"): every test with each name server's result, a detail where one
// failed; for DS records, a detail per record under the tests that judge them.
std::string testList(const char* p, const Registry::DnsCheck& k, const NsTest* tests, std::size_t n, bool dsTests) {
  const std::string P = p;
  std::string r = "        <" + P + ":tests>\n";
  // queryId counts across all tests, one per name server per test; with 2 name servers and 7 tests
  // they run 1 to 14, the same ids queryList gives when it runs one round per test.
  int query = 0;
  for (std::size_t t = 0; t < n; ++t) {
    std::string body, overall = "pass";
    for (const Registry::Host& h : k.ns) {
      ++query;
      std::string o = dsTests ? "pass" : resultOf(k, "ns:" + h.name);
      // For DS tests the name server's own result is ignored: each name server shows the worst
      // result among all DS records, so one failing record marks every name server.
      if (dsTests)
        for (const Registry::Ds& ds : k.ds) o = worst(o, resultOf(k, "ds:" + ds.keyTag));
      // A result counts for this test only when the test is marked for it; a "warn" name server is
      // shown failing the MX test and passing the reachability test.
      const std::string mine = (o == "fail" && tests[t].fails) || (o == "warn" && tests[t].warns) ? o : "pass";
      overall = worst(overall, mine);
      body += "          <" + P + ":nameserver name=\"" + xmlEscape(h.name) + "\" status=\"" + status(mine) + "\"";
      if (mine == "pass") {
        body += "/>\n";
        continue;
      }
      // A null failDetail can only come from a warn marking, and of both tables only
      // MXRecordIsPresentTest warns without a detail.
      const std::string detail = tests[t].failDetail ? tests[t].failDetail : "No MX record for the domain";
      body += ">\n            <" + P + ":detail status=\"" + status(mine) + "\" queryId=\"" + std::to_string(query) +
              "\">" + detail + "</" + P + ":detail>\n          </" + P + ":nameserver>\n";
    }
    // Per-record details go under the tests that a failing record does not pass; a "warn" record
    // is shown passing the digest test and failing the signature test.
    if (dsTests && tests[t].fails)
      for (const Registry::Ds& ds : k.ds) {
        const std::string o = resultOf(k, "ds:" + ds.keyTag);
        const std::string mine = o == "fail" || (o == "warn" && tests[t].warns) ? o : "pass";
        body += "          <" + P + ":detail name=\"keyTag " + ds.keyTag + "\" status=\"" + status(mine) + "\">" +
                (mine == "pass" ? std::string("The DS record matches") : tests[t].failDetail) + "</" + P + ":detail>\n";
      }
    // Written after the body, since the test's status is the worst of its name server lines.
    r += "          <" + P + ":test name=\"" + tests[t].name + "\" status=\"" + status(overall) + "\">\n";
    r += body + "          </" + P + ":test>\n";
  }
  return r + "        </" + P + ":tests>\n";
}

std::string queryList(const char* p, const Registry::DnsCheck& k, const std::string& domain, bool dsTests,
                      std::size_t rounds) {
  const std::string P = p;
  std::string r = "        <" + P + ":queries>\n";
  int id = 0;
  // rounds is the number of tests, so each query id pairs with a queryId of testList. A failing
  // name server is answered TIMEOUT; DNSKEY queries always show NOERROR.
  for (std::size_t t = 0; t < rounds; ++t)
    for (const Registry::Host& h : k.ns) {
      const std::string o = dsTests ? "pass" : resultOf(k, "ns:" + h.name);
      r += "          <" + P + ":query id=\"" + std::to_string(++id) + "\">\n            <" + P + ":queryFor>" +
           xmlEscape(domain) + "</" + P + ":queryFor>\n            <" + P + ":type>" + (dsTests ? "DNSKEY" : "NS") +
           "</" + P + ":type>\n            <" + P + ":destination>" + xmlEscape(h.name) + "</" + P +
           ":destination>\n            <" + P + ":result>" + (o == "fail" ? "TIMEOUT" : "NOERROR") + "</" + P +
           ":result>\n          </" + P + ":query>\n";
    }
  return r + "        </" + P + ":queries>\n";
}

}  // namespace

bool Registry::setDnsVerdict(bool ds, const std::string& target, const std::string& outcome, int delaySeconds) {
  // An unknown outcome changes nothing. The delay is clamped to 0 to 86400 seconds: -5 becomes 0,
  // 100000 becomes 86400. Name server keys are lower-cased, DS keys (key tags) only trimmed.
  if (outcome != "pass" && outcome != "warn" && outcome != "fail") return false;
  std::lock_guard<std::mutex> lock(mu_);
  verdicts_[(ds ? "ds:" : "ns:") + (ds ? trim(target) : lower(trim(target)))] =
      Verdict{outcome, std::clamp(delaySeconds, 0, 86400)};
  return true;
}

Registry::DnsCheck Registry::startCheck(const Domain& d, bool creating, bool nsChanged, bool dsChanged,
                                        const std::vector<Host>& ns, const std::vector<Ds>& ds,
                                        const std::vector<Ds>& before) {
  DnsCheck k;
  k.creating = creating;
  k.nsChanged = nsChanged;
  k.dsChanged = dsChanged;
  k.ns = ns;
  k.ds = ds;
  int delay = 0;
  // Records the verdict for one key and keeps the longest delay among all judged keys.
  auto judge = [&](const std::string& key) {
    const auto v = verdicts_.find(key);
    const Verdict verdict = v == verdicts_.end() ? Verdict{} : v->second;
    k.results[key] = verdict.outcome;
    delay = std::max(delay, verdict.delay);
  };
  // The name servers are tested when they change, and while the domain waits
  // for them to pass; the DS records that are new, when they change.
  if (creating || nsChanged || d.dnsHold)
    for (const Host& h : ns) judge("ns:" + h.name);
  // Only records not in `before` are judged, so re-sending an unchanged record does not test it
  // again.
  if (dsChanged)
    for (const Ds& r : ds)
      if (std::find(before.begin(), before.end(), r) == before.end()) judge("ds:" + r.keyTag);
  // A check with no delay is not active, so concludeDueChecks never picks it up.
  k.active = delay > 0;
  // due is the clock's seconds since the epoch plus the longest delay.
  k.due = std::chrono::duration_cast<std::chrono::seconds>(clock_().time_since_epoch()).count() + delay;
  return k;
}

std::string Registry::outcome(const DnsCheck& k) {
  std::string o = "pass";
  // The worst result of all keys; with no results the check passes.
  for (const auto& [key, v] : k.results) o = worst(o, v);
  return o;
}

void Registry::concludeCheck(Domain& d, const DnsCheck& k) {
  const std::string o = outcome(k);
  bool nsFailed = false, dsFailed = false;
  for (const auto& [key, v] : k.results)
    if (v == "fail") (key.compare(0, 3, "ns:") == 0 ? nsFailed : dsFailed) = true;
  const bool wasHeld = d.dnsHold;
  // Cleared before the domain changes, so the domain no longer shows a pending check.
  d.check = DnsCheck{};
  // Anything but a fail applies the checked name servers and DS records and lifts the hold; a
  // failed check of a new domain puts it on dnsHold, and a failed change leaves the old data and
  // hold as they were.
  if (o != "fail") {
    d.ns = k.ns;
    d.ds = k.ds;
    d.dnsHold = false;
    d.upDate = now();
  } else if (k.creating) {
    d.dnsHold = true;
  }
  changedDomain(d.name);
  const std::string name = xmlEscape(d.name);
  const std::string validated = now();
  // The validation id joins nextMsg_ and svTrid_ as they are at conclusion.
  const std::string id = std::to_string(nextMsg_) + "-" + std::to_string(svTrid_);
  auto report = [&](const char* element) {
    std::string r = "        <extdom:domain>" + name + "</extdom:domain>\n        <extdom:status>" + status(o) +
                    "</extdom:status>\n        <extdom:validationId>" + id +
                    "</extdom:validationId>\n        <extdom:validationDate>" + validated +
                    "</extdom:validationDate>\n        <extdom:nameservers>\n";
    for (const Host& h : k.ns) {
      r += "          <extdom:nameserver name=\"" + xmlEscape(h.name) + "\"";
      if (h.v4.empty() && h.v6.empty()) {
        r += "/>\n";
        continue;
      }
      r += ">\n";
      for (const std::string& a : h.v4) r += "            <extdom:address type=\"IPv4\">" + a + "</extdom:address>\n";
      for (const std::string& a : h.v6)
        r += "            <extdom:address type=\"IPv6\">" + xmlEscape(a) + "</extdom:address>\n";
      r += "          </extdom:nameserver>\n";
    }
    r += "        </extdom:nameservers>\n" + testList("extdom", k, kNsTests, std::size(kNsTests), false) +
         queryList("extdom", k, d.name, false, std::size(kNsTests));
    return std::string("      <extdom:") + element + " xmlns:extdom=\"" + kExtdom + "\" version=\"2.0\">\n" + r +
           "      </extdom:" + element + ">\n";
  };
  const std::string target = "        <extdom:name>" + name + "</extdom:name>\n        <extdom:targetStatus>\n" +
                             "          <domain:status s=\"ok\"/>\n        </extdom:targetStatus>\n";
  if (o == "fail") {
    // With o a fail, at least one side failed: the DNS report goes out unless only DS records
    // failed, the DNSSEC report whenever one did, so both failing gives two messages.
    if (nsFailed || !dsFailed) enqueue(d.sponsor, "DNS check ended unsuccessfully", {}, report("dnsErrorMsgData"));
    if (dsFailed) {
      std::string ds;
      for (const Ds& r : k.ds) ds += dsData(r, "          ");
      enqueue(d.sponsor, "DNSSEC check ended unsuccessfully for " + d.name, {},
              "      <extsecDNS:secDnsErrorMsgData xmlns:extsecDNS=\"" + std::string(kExtSecDns) +
                  "\" xmlns:secDNS=\"" + kSecDns + "\" version=\"1.0\">\n        <extsecDNS:dsOrKeys>\n" + ds +
                  "        </extsecDNS:dsOrKeys>\n" + testList("extsecDNS", k, kDsTests, std::size(kDsTests), true) +
                  queryList("extsecDNS", k, d.name, true, std::size(kDsTests)) +
                  "      </extsecDNS:secDnsErrorMsgData>\n");
    }
  } else if (o == "warn") {
    std::string w = report("dnsWarningData");
    // The warning's report sits inside the message, which declares the prefix.
    const std::string declared = " xmlns:extdom=\"" + std::string(kExtdom) + "\"";
    // report always writes this declaration on its opening element, so find succeeds; removing it
    // leaves the prefix to the enclosing message.
    w.replace(w.find(declared), declared.size(), "");
    enqueue(d.sponsor, "DNS check ended with warnings", {},
            "      <extdom:dnsWarningMsgData xmlns:extdom=\"" + std::string(kExtdom) + "\" xmlns:domain=\"" + kDomain +
                "\">\n      <extdom:chgStatusMsgData>\n" + target + "      </extdom:chgStatusMsgData>\n" + w +
                "      </extdom:dnsWarningMsgData>\n");
  } else if (wasHeld || k.active) {
    // Told only when it changes something the registrar is waiting for.
    enqueue(d.sponsor, "DNS check ended successfully", {},
            "      <extdom:chgStatusMsgData xmlns:extdom=\"" + std::string(kExtdom) + "\" xmlns:domain=\"" + kDomain +
                "\">\n" + target + "      </extdom:chgStatusMsgData>\n");
  }
}

void Registry::concludeDueChecks() {
  const std::int64_t at = std::chrono::duration_cast<std::chrono::seconds>(clock_().time_since_epoch()).count();
  for (auto& [key, d] : domains_)
    if (d.check.active && d.check.due <= at) {
      // Copied because concludeCheck resets d.check while it still reads the check.
      const DnsCheck k = d.check;
      concludeCheck(d, k);
    }
}

bool Registry::readDs(const pugi::xml_node& parent, std::vector<Ds>* out, Failure* f) {
  // keyData or maxSigLife beside the records are refused; maxSigLife takes precedence, with 2102.
  if (child(parent, "keyData") || child(parent, "maxSigLife")) {
    *f = child(parent, "maxSigLife") ? Failure{2102, "maxSigLife", kSecDns, text(child(parent, "maxSigLife"))}
                                     : Failure{2306, "keyData", kSecDns, {}, reasons::kKeyData};
    return false;
  }
  auto number = [](const std::string& v, unsigned max, unsigned* n) {
    // One to five decimal digits and at most max; the length limit keeps stoul in range. "007"
    // gives 7, "65536" fails for keyTag.
    if (v.empty() || v.size() > 5 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    *n = static_cast<unsigned>(std::stoul(v));
    return *n <= max;
  };
  for (const pugi::xml_node& n : children(parent, "dsData")) {
    // No domain holds more: a longer list is refused before it is read.
    if (out->size() == kMaxDs) {
      *f = {2306, "dsData", kSecDns, {}, reasons::kDsCount};
      return false;
    }
    Ds r;
    unsigned keyTag = 0, alg = 0, type = 0;
    r.keyTag = trim(text(child(n, "keyTag")));
    r.alg = trim(text(child(n, "alg")));
    r.digestType = trim(text(child(n, "digestType")));
    r.digest = upper(trim(text(child(n, "digest"))));
    if (child(n, "keyData")) {
      *f = {2306, "keyData", kSecDns, {}, reasons::kKeyData};
      return false;
    }
    if (!number(r.keyTag, 65535, &keyTag)) {
      *f = {2005, "keyTag", kSecDns, r.keyTag};
      return false;
    }
    if (!number(r.alg, 255, &alg) || !number(r.digestType, 255, &type)) {
      *f = {2005, number(r.alg, 255, &alg) ? "digestType" : "alg", kSecDns,
            number(r.alg, 255, &alg) ? r.digestType : r.alg};
      return false;
    }
    // Rewritten in plain decimal, so "007" is stored as "7" and the duplicate test below compares
    // normalised values.
    r.keyTag = std::to_string(keyTag);
    r.alg = std::to_string(alg);
    r.digestType = std::to_string(type);
    static const unsigned kAlgorithms[] = {5, 7, 8, 10, 13, 14, 15, 16};
    if (std::find(std::begin(kAlgorithms), std::end(kAlgorithms), alg) == std::end(kAlgorithms)) {
      *f = {2306, "alg", kSecDns, r.alg, reasons::kDsAlgorithm};
      return false;
    }
    // Expected hex length by digest type: 1 gives 40, 2 gives 64, 4 gives 96; any other type is
    // refused with 2306.
    const std::size_t length = type == 1 ? 40 : type == 2 ? 64 : type == 4 ? 96 : 0;
    if (!length) {
      *f = {2306, "digestType", kSecDns, r.digestType, reasons::kDsDigestType};
      return false;
    }
    // Upper-cased at reading, so hex case never makes two records differ.
    if (r.digest.empty() || r.digest.size() % 2 || !std::all_of(r.digest.begin(), r.digest.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c));
        })) {
      *f = {2005, "digest", kSecDns, r.digest};
      return false;
    }
    if (r.digest.size() != length) {
      *f = {2306, "digest", kSecDns, r.digest, reasons::kDsDigest};
      return false;
    }
    // A record equal to one earlier in the same list is refused with 2306.
    if (std::find(out->begin(), out->end(), r) != out->end()) {
      *f = {2306, "dsData", kSecDns, r.keyTag, reasons::kDsPresent};
      return false;
    }
    out->push_back(r);
  }
  return true;
}

// What an info answer adds about DNSSEC and the check: the DS records (to a
// session that listed secDNS-1.1), the domain's own status, and what still
// waits for the check.
std::string Registry::dsInfo(const Domain& d, bool secDns) const {
  std::string ext;
  // DS records go only to sessions that listed secDNS-1.1; the hold and the pending data go to
  // every session.
  if (secDns && !d.ds.empty()) {
    ext += "      <secDNS:infData xmlns:secDNS=\"" + std::string(kSecDns) + "\">\n";
    for (const Ds& r : d.ds) ext += dsData(r, "        ");
    ext += "      </secDNS:infData>\n";
  }
  if (d.dnsHold)
    ext += "      <extdom:infData xmlns:extdom=\"" + std::string(kExtdom) +
           "\">\n        <extdom:ownStatus s=\"dnsHold\"/>\n      </extdom:infData>\n";
  // Pending data comes from the check, not from the domain's applied values, and shows only while
  // the check is active.
  if (d.check.active && d.check.nsChanged)
    ext += "      <extdom:infNsToValidateData xmlns:extdom=\"" + std::string(kExtdom) + "\" xmlns:domain=\"" + kDomain +
           "\">\n        <extdom:nsToValidate>\n" + hostAttrs(d.check.ns, "          ") +
           "        </extdom:nsToValidate>\n      </extdom:infNsToValidateData>\n";
  if (d.check.active && d.check.dsChanged) {
    ext += "      <extsecDNS:infDsOrKeyToValidateData xmlns:extsecDNS=\"" + std::string(kExtSecDns) +
           "\" xmlns:secDNS=\"" + kSecDns + "\">\n";
    // An active DS change to no records at all is shown as remAll.
    if (d.check.ds.empty()) {
      ext += "        <extsecDNS:remAll/>\n";
    } else {
      ext += "        <extsecDNS:dsOrKeysToValidate>\n";
      for (const Ds& r : d.check.ds) ext += dsData(r, "          ");
      ext += "        </extsecDNS:dsOrKeysToValidate>\n";
    }
    ext += "      </extsecDNS:infDsOrKeyToValidateData>\n";
  }
  return ext;
}

}  // namespace sandbox
