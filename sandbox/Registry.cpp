/*
 * Turns one EPP request into one response under a single mutex. handle locks, and answer parses
 * the document, checks the envelope and the session, and dispatches through a table of
 * member-function pointers keyed by operation and object namespace; flush then writes what the
 * command changed. Requests other than hello take the next server transaction id from svTrid_.
 * Sessions expire lazily, when a request names one that has been idle longer than idle_. The
 * injected clock gives the registry's dates, while steady time measures idleness, and the control
 * methods below take the same lock, so they never interleave with a command.
 */
#include "sandbox/Registry.h"

#include "sandbox/Context.h"
#include "sandbox/Xml.h"

#include <cstring>
#include <ctime>
#include <exception>

namespace sandbox {

// An empty clock falls back to the system clock, so clock_ is always callable.
Registry::Registry(Clock clock) : clock_(clock ? std::move(clock) : [] { return std::chrono::system_clock::now(); }) {}

// The first call creates the account with the starting credit; a repeated id only replaces the
// password, keeping the queue, credit and expiry flag.
void Registry::addAccount(const std::string& id, const std::string& pw) {
  std::lock_guard<std::mutex> lock(mu_);
  accounts_[id].id = id;
  accounts_[id].pw = pw;
}

namespace {

// Registry time is Italian winter time, written with its offset.
std::string registryTime(std::chrono::system_clock::time_point at) {
  // Shifts UTC by a fixed hour and formats the result as UTC, so 12:00:00 UTC becomes
  // ...T13:00:00.000+01:00 all year round.
  const std::time_t t = std::chrono::system_clock::to_time_t(at) + 3600;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000+01:00", &tm);
  return buf;
}

}  // namespace

std::string Registry::now() const { return registryTime(clock_()); }

std::string Registry::later(std::chrono::hours h) const { return registryTime(clock_() + h); }

// The commands by operation and object family ("check contact"); the session
// commands by operation alone.
const std::map<std::string, Registry::Command>& Registry::commands() {
  // Built once, on first call. answer builds its key from the operation plus the family, so an
  // object in another namespace yields a bare key such as "check", which is absent here and fails
  // with 2101.
  static const std::map<std::string, Command> table = {
      {"logout", &Registry::logout},
      {"poll", &Registry::poll},
      {"check contact", &Registry::contactCheck},
      {"info contact", &Registry::contactInfo},
      {"create contact", &Registry::contactCreate},
      {"update contact", &Registry::contactUpdate},
      {"delete contact", &Registry::contactDelete},
      {"check domain", &Registry::domainCheck},
      {"info domain", &Registry::domainInfo},
      {"create domain", &Registry::domainCreate},
      {"update domain", &Registry::domainUpdate},
      {"delete domain", &Registry::domainDelete},
      {"transfer domain", &Registry::domainTransfer},
  };
  return table;
}

std::string Registry::handle(const std::string& request, const std::string& sessionId, std::string* newSessionId,
                             bool* endSession) {
  std::lock_guard<std::mutex> lock(mu_);
  std::string out;
  // The catch drops the clTRID and takes a fresh svTrid_, so the id answer had already taken is
  // skipped.
  try {
    out = answer(request, sessionId, newSessionId, endSession);
  } catch (const std::exception&) {
    // A fault of the registry's own: the command fails, the registry stays.
    out = Reply({}, svTrid_++).fail(2400);
  }
  // flush runs after failures too, so changes recorded before an exception are still written.
  flush();
  return out;
}

std::string Registry::answer(const std::string& request, const std::string& sessionId, std::string* newSessionId,
                             bool* endSession) {
  pugi::xml_document doc;
  // parse_doctype puts a DOCTYPE into the tree instead of skipping it, so the checks that follow
  // can see it.
  const bool parsed = doc.load_buffer(request.data(), request.size(), pugi::parse_default | pugi::parse_doctype) &&
                      singleDocument(doc) && nothingAroundRoot(request);
  const pugi::xml_node epp = doc.document_element();
  const pugi::xml_node top = firstElement(epp);
  const bool isEpp = parsed && std::strcmp(local(epp), "epp") == 0 && namespaceOf(epp) == kEpp;
  // hello is answered before any Reply exists, so it needs no session and takes no server
  // transaction id. It must have no child element and nothing after it.
  if (isEpp && top && std::strcmp(local(top), "hello") == 0 && !firstElement(top) && !top.next_sibling())
    return hello();

  // The clTRID is read even when the element is not a command, so the 2001 below still echoes it.
  Ctx c(Reply(parsed && top ? text(child(top, "clTRID")) : std::string(), svTrid_++));
  if (!isEpp || !top || std::strcmp(local(top), "command") != 0) return c.reply.fail(2001);
  c.op = firstElement(top);
  c.extension = child(top, "extension");
  c.sessionId = sessionId;
  c.newSessionId = newSessionId;
  c.endSession = endSession;
  if (!c.op) return c.reply.fail(2001);

  // The session: alive while used within the idle time.
  auto it = sessions_.find(sessionId);
  const auto nowSteady = std::chrono::steady_clock::now();
  // Expiry is strict. With idle_ at 600 s, a session last used 600 s ago still works, while one
  // used 601 s ago is erased here.
  if (it != sessions_.end() && nowSteady - it->second.lastUsed > idle_) {
    sessions_.erase(it);
    it = sessions_.end();
  }
  const std::string op = local(c.op);
  if (op == "login") {
    // An expired session was erased above, so a login over it goes ahead instead of answering
    // 4014.
    if (it != sessions_.end()) return c.reply.session("4014", "Session already open");
    return login(c);
  }
  if (it == sessions_.end()) return c.reply.session("4015", "Session not open or expired");
  it->second.lastUsed = nowSteady;
  c.clID = it->second.clID;
  c.secDns = it->second.secDns;
  // The DNS checks that have run their time end before the command is read.
  concludeDueChecks();

  // For example, <domain:info> in the domain namespace gives "info domain", while logout and poll
  // keep the bare operation.
  std::string key = op;
  if (op != "logout" && op != "poll") {
    const pugi::xml_node obj = firstElement(c.op);
    if (!obj) return c.reply.fail(2001);
    // The object family is its namespace, whatever prefix stands for it.
    const std::string ns = namespaceOf(obj);
    if (ns == kContact)
      key += " contact";
    else if (ns == kDomain)
      key += " domain";
  }
  const auto cmd = commands().find(key);
  if (cmd == commands().end()) return c.reply.fail(2101);
  return (this->*cmd->second)(c);
}

void Registry::expireSessions() {
  std::lock_guard<std::mutex> lock(mu_);
  // Every session goes at once; the next command on any of them answers 4015.
  sessions_.clear();
}

std::size_t Registry::sessionCount() {
  std::lock_guard<std::mutex> lock(mu_);
  return sessions_.size();
}

void Registry::reset() {
  std::lock_guard<std::mutex> lock(mu_);
  // Accounts keep their passwords and credit; only their queues are emptied. svTrid_ is not reset,
  // so server ids keep rising, and changedAll_ tells flush to rewrite the whole state.
  sessions_.clear();
  contacts_.clear();
  domains_.clear();
  verdicts_.clear();
  for (auto& [id, acc] : accounts_) acc.queue.clear();
  nextMsg_ = 1;
  changedAll_ = true;
  flush();
}

}  // namespace sandbox
