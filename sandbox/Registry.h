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
  struct Domain {
    std::string name, sponsor, crID, registrant, pw;
    std::vector<std::string> admins, techs;
    std::vector<Host> ns;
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
  };
  struct Session {
    std::string clID;
    std::chrono::steady_clock::time_point lastUsed;
  };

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
  // Password-expiry reminders to every account.
  void remindPasswords();
  // Ends every pending transfer as the registry does when the losing registrar
  // lets the period pass: approved by the server; both registrars are told.
  int completeTransfers();

  // State as an XML text (for --state) and back.
  std::string save();
  bool load(const std::string& xml);
  std::uint64_t version() const;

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

  mutable std::mutex mu_;
  Clock clock_;
  std::chrono::seconds idle_{600};
  std::map<std::string, Account> accounts_;
  std::map<std::string, Session> sessions_;
  std::map<std::string, Contact> contacts_;  // key: id upper-cased
  std::map<std::string, Domain> domains_;    // key: lower-case name
  std::uint64_t nextMsg_ = 1;
  std::uint64_t svTrid_ = 1;
  std::uint64_t version_ = 0;  // bumps on every change of the stored state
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

bool validDomain(const std::string& name);
bool validHost(const std::string& name);
bool validIPv4(const std::string& a);
bool validContactId(const std::string& id);

}  // namespace sandbox
