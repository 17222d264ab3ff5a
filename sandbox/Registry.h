#pragma once
#include "sandbox/Reply.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}
struct sqlite3;

namespace sandbox {

// A registry that answers EPP 1.0 commands the way the .it registry does, with
// the extcon, extdom and rgp extensions. One document in, one document out.
//
// The commands of each object family live in a file of their own (Sessions,
// MessageQueue, Contacts, Domains, Transfers); the rules they share are
// written once in Rules.cpp; the state's fields are listed once in State.cpp.
class Registry {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  struct Contact {
    std::string id, sponsor, name, org, street, city, sp, pc, cc, voice, fax, email, pw;
    bool consent = false;
    bool registrant = false;
    std::string nationality, regCode, schoolCode;
    int entityType = 0;
    std::set<std::string> statuses;  // client statuses
    std::string crDate, upDate;
  };
  struct Host {
    std::string name;
    std::vector<std::string> v4, v6;
  };
  struct Transfer {
    std::string status;  // "pending", "clientApproved", "clientRejected", "serverApproved"; empty: none
    std::string reID, acID, reDate, acDate;
    std::string newRegistrant, newPw;  // trade
  };
  // A DS record (RFC 5910, dsData): the digest in upper-case hex.
  struct Ds {
    std::string keyTag, alg, digestType, digest;
    bool operator==(const Ds&) const = default;
  };
  // The registry's DNS check of a domain's name servers and DS records,
  // while it runs: the data it checks (the domain's own once it passes), the
  // outcome of each name server and DS record, and when it ends.
  struct DnsCheck {
    bool active = false;
    bool creating = false;  // the check of a new domain (else of a change)
    bool nsChanged = false, dsChanged = false;
    std::vector<Host> ns;
    std::vector<Ds> ds;
    std::map<std::string, std::string> results;  // "ns:NAME" or "ds:KEYTAG" -> pass, warn, fail
    std::int64_t due = 0;                        // seconds since the epoch
  };
  struct Domain {
    std::string name, sponsor, crID, registrant, pw;
    std::vector<std::string> admins, techs;
    std::vector<Host> ns;
    std::vector<Ds> ds;
    bool dnsHold = false;  // inactive until its name servers pass the check
    DnsCheck check;
    std::set<std::string> statuses;  // client statuses
    std::string crDate, exDate, upDate;
    bool redemption = false;  // deleted, restorable
    std::string delDate;
    Transfer transfer;
  };
  struct Message {
    std::uint64_t id = 0;
    std::string qDate, text, resData, extension;  // inner XML of resData / extension
  };
  struct Account {
    std::string id, pw;
    std::deque<Message> queue;
    std::int64_t credit = kStartingCredit;  // in euro cents
    bool pwExpired = false;                 // a login must change the password
  };
  // What every account starts with, what a domain create costs, and the level
  // under which the registry tells the registrar its credit is low.
  static constexpr std::int64_t kStartingCredit = 500000;
  static constexpr std::int64_t kCreatePrice = 400;
  static constexpr std::int64_t kLowCredit = 10000;
  struct Session {
    std::string clID;
    std::chrono::steady_clock::time_point lastUsed;
    bool secDns = false;  // the login listed secDNS-1.1: DS records are accepted
  };
  // The most DS records a domain may have.
  static constexpr std::size_t kMaxDs = 6;

  explicit Registry(Clock clock = {});

  void addAccount(const std::string& id, const std::string& pw);

  // Answers one EPP document. sessionId names the caller's session (empty:
  // none); a successful login sets newSessionId; a logout sets endSession.
  std::string handle(const std::string& request, const std::string& sessionId, std::string* newSessionId,
                     bool* endSession);

  void setIdleTimeout(std::chrono::seconds s) { idle_ = s; }
  void expireSessions();
  // Sessions open now (expired ones are purged as new ones open).
  std::size_t sessionCount();
  // Queues n synthetic messages for an account; returns how many it holds.
  std::size_t enqueueSynthetic(const std::string& clID, int n);
  void reset();
  std::size_t queueSize(const std::string& clID);
  // Password-expiry reminders to every account: the password expires in
  // `days` days.
  void remindPasswords(int days = 0);
  // Sets an account's credit (cents); false when there is no such account.
  bool setCredit(const std::string& clID, std::int64_t cents);
  // Expires an account's password: its logins are refused until one changes
  // it (login with newPW). False when there is no such account.
  bool expirePassword(const std::string& clID);
  // What the DNS check says of a name server (ds false) or of a DS record by
  // its key tag (ds true): "pass", "warn" or "fail", `delay` seconds after the
  // command that asks for it. False for another outcome.
  bool setDnsVerdict(bool ds, const std::string& target, const std::string& outcome, int delaySeconds);
  // Ends every pending transfer as the registry does when the losing registrar
  // lets the period pass: approved by the server; both registrars are told.
  int completeTransfers();

  // The state on disk (--state): a SQLite file with one row per object, read
  // here and written after every command that changes it, in one transaction.
  bool attach(const std::string& file, std::string* error);
  void detach();
  // The whole state as an XML text, and back (a file of the earlier layout).
  std::string save();
  bool load(const std::string& xml);

 private:
  struct Ctx;
  using Command = std::string (Registry::*)(Ctx&);
  static const std::map<std::string, Command>& commands();

  std::string now() const;
  std::string later(std::chrono::hours h) const;

  // Sessions.cpp
  std::string hello();
  std::string login(Ctx& c);
  std::string logout(Ctx& c);
  void purgeSessions();
  // MessageQueue.cpp
  std::string poll(Ctx& c);
  void enqueue(const std::string& clID, const std::string& text, const std::string& resData,
               const std::string& extension = {});
  // Contacts.cpp
  std::string contactCheck(Ctx& c);
  std::string contactInfo(Ctx& c);
  std::string contactCreate(Ctx& c);
  std::string contactUpdate(Ctx& c);
  std::string contactDelete(Ctx& c);
  std::string contactData(const Contact& k, bool withAuthInfo, const std::string& indent) const;
  std::string contactExtData(const Contact& k, const std::string& indent) const;
  // Domains.cpp
  std::string domainCheck(Ctx& c);
  std::string domainInfo(Ctx& c);
  std::string domainCreate(Ctx& c);
  std::string domainUpdate(Ctx& c);
  std::string domainDelete(Ctx& c);
  std::string restore(Ctx& c, Domain& d);
  std::string contactsData(const Domain& d) const;
  // DnsCheck.cpp
  // Starts the check of a new domain or of a change: the outcome at once
  // (check.active false) or when it is due.
  DnsCheck startCheck(const Domain& d, bool creating, bool nsChanged, bool dsChanged, const std::vector<Host>& ns,
                      const std::vector<Ds>& ds, const std::vector<Ds>& before);
  // "pass", "warn" or "fail": the worst of a check's results.
  static std::string outcome(const DnsCheck& k);
  // Ends a check: the domain takes the checked data when it passed, and the
  // registrar is told.
  void concludeCheck(Domain& d, const DnsCheck& k);
  // Ends the checks that are due (mu_ held).
  void concludeDueChecks();
  // Reads a list of dsData elements; false, with the failure, on a bad record.
  static bool readDs(const pugi::xml_node& parent, std::vector<Ds>* out, Failure* f);
  std::string dsInfo(const Domain& d, bool secDns) const;
  // Transfers.cpp
  std::string domainTransfer(Ctx& c);
  std::string transferData(const Domain& d) const;
  void approveTransfer(Domain& d, const char* status);

  // Rules.cpp: the rules the commands share. Each answers true when the rule
  // holds, else fills the failure.
  bool ownContact(const Ctx& c, const std::string& id, const char* element, const char* ns, Failure* f) const;
  bool ownRegistrant(const Ctx& c, const std::string& id, const char* element, const char* ns, Reason lacking,
                     Failure* f) const;
  static bool authInfoLength(const std::string& pw, const char* ns, Failure* f);
  static bool counts(const Domain& d, Failure* f);
  bool linked(const std::string& contactId) const;
  // The key of a domain name as given (its registry form, or the text in
  // lower case when it is not valid, which finds nothing).
  static std::string domainKey(const std::string& name);
  // Whether a domain above this name is registered.
  bool below(const std::string& name) const;
  // A contact's id as it was created, for an id given in any case.
  std::string contactId(const std::string& id) const;

  // Changes one account from a control route, and writes it; false when
  // there is no such account.
  bool changeAccount(const std::string& clID, const std::function<void(Account&)>& change);
  // State.cpp: what the command changed, written by flush() (mu_ held).
  void flush();
  void changedContact(const std::string& key) { changedContacts_.insert(key); }
  void changedDomain(const std::string& key) { changedDomains_.insert(key); }
  void changedAccount(const std::string& id) { changedAccounts_.insert(id); }
  void changedMessage(const std::string& clID, std::uint64_t id) { changedMessages_.emplace_back(clID, id); }
  // The answer to one document, with mu_ held.
  std::string answer(const std::string& request, const std::string& sessionId, std::string* newSessionId,
                     bool* endSession);

  mutable std::mutex mu_;
  Clock clock_;
  std::chrono::seconds idle_{600};
  std::map<std::string, Account> accounts_;
  std::map<std::string, Session> sessions_;
  std::map<std::string, Contact> contacts_;  // key: id upper-cased
  std::map<std::string, Domain> domains_;    // key: lower-case name
  struct Verdict {
    std::string outcome = "pass";
    int delay = 0;
  };
  std::map<std::string, Verdict> verdicts_;  // "ns:NAME" or "ds:KEYTAG"; others pass at once
  std::uint64_t nextMsg_ = 1;
  std::uint64_t svTrid_ = 1;
  sqlite3* db_ = nullptr;
  std::uint64_t tridCeiling_ = 0;  // server transaction ids kept on disk up to here
  std::set<std::string> changedContacts_, changedDomains_, changedAccounts_;
  std::vector<std::pair<std::string, std::uint64_t>> changedMessages_;
  bool changedAll_ = false;
};

// Whether a registrar may read an object: its sponsor may, another only with
// the object's authInfo. 0 when allowed, else the result code.
int readAccess(const pugi::xml_node& obj, const std::string& sponsor, const std::string& clID, const std::string& pw);
// A repository object id: word characters, a hyphen, the repository.
std::string roid(const std::string& key);
// The same instant some years later.
std::string exDateFrom(const std::string& date, int years);
// The extdom message of a domain's status change.
std::string chgStatusMsg(const std::string& name, bool deleted);

// The registry's form of a domain name (ASCII labels in lower case, the others
// as U-labels), or "" when the registry does not register it; `why` tells the
// rule it breaks.
std::string domainName(const std::string& input, Reason* why = nullptr);
bool validDomain(const std::string& name);
// A domain's ASCII-compatible form (its name servers are written in it).
std::string asciiName(const std::string& unicodeName);
bool validIPv6(const std::string& a);
// A telephone number as the contact schema writes it: +CC.NUMBER.
bool validE164(const std::string& v);
// Whether a value has from min to max characters; else a 2004 naming it.
bool lengthWithin(const std::string& v, std::size_t min, std::size_t max, const char* element, const char* ns,
                  Failure* f);
bool validHost(const std::string& name);
bool validIPv4(const std::string& a);
// The extepp:creditMsgData element telling a credit (cents) in euros.
std::string creditMsgData(std::int64_t cents);
bool validContactId(const std::string& id);

}  // namespace sandbox
