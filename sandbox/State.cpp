// The registry's state as an XML text: accounts with their queues, contacts,
// domains. Each object's fields are listed once, for saving and loading alike.
#include "sandbox/Registry.h"
#include "sandbox/Xml.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace sandbox {
namespace {

// Pairs an attribute name with a function that returns a reference to the field. One table thus
// serves both putFields, which reads the field, and getFields, which writes it.
template <class T>
struct Field {
  const char* name;
  std::string& (*get)(T&);
};

using Contact = Registry::Contact;
using Domain = Registry::Domain;

// Expands to a Field whose accessor is a captureless lambda, which converts to the plain function
// pointer that Field holds.
#define NOMENTA_FIELD(T, attr, expr)                \
  Field<T> {                                        \
    attr, [](T& o) -> std::string& { return expr; } \
  }

// Built once on first use. Its order is the order of the attributes in a saved row.
const std::vector<Field<Contact>>& contactFields() {
  static const std::vector<Field<Contact>> f = {
      NOMENTA_FIELD(Contact, "id", o.id),           NOMENTA_FIELD(Contact, "sponsor", o.sponsor),
      NOMENTA_FIELD(Contact, "name", o.name),       NOMENTA_FIELD(Contact, "org", o.org),
      NOMENTA_FIELD(Contact, "street", o.street),   NOMENTA_FIELD(Contact, "city", o.city),
      NOMENTA_FIELD(Contact, "sp", o.sp),           NOMENTA_FIELD(Contact, "pc", o.pc),
      NOMENTA_FIELD(Contact, "cc", o.cc),           NOMENTA_FIELD(Contact, "voice", o.voice),
      NOMENTA_FIELD(Contact, "fax", o.fax),         NOMENTA_FIELD(Contact, "email", o.email),
      NOMENTA_FIELD(Contact, "pw", o.pw),           NOMENTA_FIELD(Contact, "nationality", o.nationality),
      NOMENTA_FIELD(Contact, "regCode", o.regCode), NOMENTA_FIELD(Contact, "schoolCode", o.schoolCode),
      NOMENTA_FIELD(Contact, "crDate", o.crDate),   NOMENTA_FIELD(Contact, "upDate", o.upDate),
  };
  return f;
}

const std::vector<Field<Domain>>& domainFields() {
  static const std::vector<Field<Domain>> f = {
      NOMENTA_FIELD(Domain, "name", o.name),
      NOMENTA_FIELD(Domain, "sponsor", o.sponsor),
      NOMENTA_FIELD(Domain, "crID", o.crID),
      NOMENTA_FIELD(Domain, "registrant", o.registrant),
      NOMENTA_FIELD(Domain, "pw", o.pw),
      NOMENTA_FIELD(Domain, "crDate", o.crDate),
      NOMENTA_FIELD(Domain, "exDate", o.exDate),
      NOMENTA_FIELD(Domain, "upDate", o.upDate),
      NOMENTA_FIELD(Domain, "delDate", o.delDate),
      NOMENTA_FIELD(Domain, "trStatus", o.transfer.status),
      NOMENTA_FIELD(Domain, "reID", o.transfer.reID),
      NOMENTA_FIELD(Domain, "acID", o.transfer.acID),
      NOMENTA_FIELD(Domain, "reDate", o.transfer.reDate),
      NOMENTA_FIELD(Domain, "acDate", o.transfer.acDate),
      NOMENTA_FIELD(Domain, "newRegistrant", o.transfer.newRegistrant),
      NOMENTA_FIELD(Domain, "newPw", o.transfer.newPw),
  };
  return f;
}

#undef NOMENTA_FIELD

template <class T>
void putFields(pugi::xml_node n, const std::vector<Field<T>>& fields, const T& o) {
  // The const_cast only lets the shared accessor run; putFields reads the field and never writes
  // it.
  for (const Field<T>& f : fields) n.append_attribute(f.name) = f.get(const_cast<T&>(o)).c_str();
}

template <class T>
void getFields(const pugi::xml_node& n, const std::vector<Field<T>>& fields, T& o) {
  // pugixml reads a missing attribute as "", so a row lacking a field leaves that field empty.
  for (const Field<T>& f : fields) f.get(o) = n.attribute(f.name).value();
}

template <class C>
void putTexts(pugi::xml_node n, const char* name, const C& values) {
  for (const std::string& v : values) n.append_child(name).text().set(v.c_str());
}

// Fields outside the string table are written by hand, and getContact must read them under the
// same names.
void putContact(pugi::xml_node n, const Contact& k) {
  putFields(n, contactFields(), k);
  n.append_attribute("consent") = k.consent;
  n.append_attribute("registrant") = k.registrant;
  n.append_attribute("entityType") = k.entityType;
  putTexts(n, "status", k.statuses);
}

Contact getContact(const pugi::xml_node& n) {
  Contact k;
  getFields(n, contactFields(), k);
  // Missing boolean attributes read as false, and a missing entityType reads as 0.
  k.consent = n.attribute("consent").as_bool();
  k.registrant = n.attribute("registrant").as_bool();
  k.entityType = n.attribute("entityType").as_int();
  // Statuses go into a set, so a repeated status element is kept once.
  for (const pugi::xml_node& s : n.children("status")) k.statuses.insert(s.text().get());
  return k;
}

void putHosts(pugi::xml_node n, const std::vector<Registry::Host>& hosts) {
  for (const Registry::Host& h : hosts) {
    pugi::xml_node hn = n.append_child("host");
    hn.append_attribute("name") = h.name.c_str();
    putTexts(hn, "v4", h.v4);
    putTexts(hn, "v6", h.v6);
  }
}

std::vector<Registry::Host> getHosts(const pugi::xml_node& n) {
  std::vector<Registry::Host> out;
  for (const pugi::xml_node& hn : n.children("host")) {
    Registry::Host h;
    h.name = hn.attribute("name").value();
    for (const pugi::xml_node& a : hn.children("v4")) h.v4.push_back(a.text().get());
    for (const pugi::xml_node& a : hn.children("v6")) h.v6.push_back(a.text().get());
    out.push_back(h);
  }
  return out;
}

void putDs(pugi::xml_node n, const std::vector<Registry::Ds>& records) {
  for (const Registry::Ds& r : records) {
    pugi::xml_node x = n.append_child("ds");
    x.append_attribute("keyTag") = r.keyTag.c_str();
    x.append_attribute("alg") = r.alg.c_str();
    x.append_attribute("digestType") = r.digestType.c_str();
    x.append_attribute("digest") = r.digest.c_str();
  }
}

std::vector<Registry::Ds> getDs(const pugi::xml_node& n) {
  std::vector<Registry::Ds> out;
  for (const pugi::xml_node& x : n.children("ds"))
    out.push_back({x.attribute("keyTag").value(), x.attribute("alg").value(), x.attribute("digestType").value(),
                   x.attribute("digest").value()});
  return out;
}

void putDomain(pugi::xml_node n, const Domain& d) {
  putFields(n, domainFields(), d);
  n.append_attribute("redemption") = d.redemption;
  // dnsHold is written only when true and reads back as false when absent, so both forms load the
  // same.
  if (d.dnsHold) n.append_attribute("dnsHold") = true;
  putTexts(n, "admin", d.admins);
  putTexts(n, "tech", d.techs);
  putTexts(n, "status", d.statuses);
  putHosts(n, d.ns);
  putDs(n, d.ds);
  // The check element exists only while a check is active; getDomain takes its presence as active.
  if (d.check.active) {
    pugi::xml_node k = n.append_child("check");
    k.append_attribute("creating") = d.check.creating;
    k.append_attribute("nsChanged") = d.check.nsChanged;
    k.append_attribute("dsChanged") = d.check.dsChanged;
    k.append_attribute("due") = static_cast<long long>(d.check.due);
    putHosts(k, d.check.ns);
    putDs(k, d.check.ds);
    for (const auto& [key, outcome] : d.check.results) {
      pugi::xml_node r = k.append_child("result");
      r.append_attribute("key") = key.c_str();
      r.append_attribute("outcome") = outcome.c_str();
    }
  }
}

Domain getDomain(const pugi::xml_node& n) {
  Domain d;
  getFields(n, domainFields(), d);
  if (d.crID.empty()) d.crID = d.sponsor;  // states saved before the creator was kept
  d.redemption = n.attribute("redemption").as_bool();
  d.dnsHold = n.attribute("dnsHold").as_bool();
  for (const pugi::xml_node& s : n.children("admin")) d.admins.push_back(s.text().get());
  for (const pugi::xml_node& s : n.children("tech")) d.techs.push_back(s.text().get());
  for (const pugi::xml_node& s : n.children("status")) d.statuses.insert(s.text().get());
  d.ns = getHosts(n);
  d.ds = getDs(n);
  if (const pugi::xml_node k = n.child("check")) {
    d.check.active = true;
    d.check.creating = k.attribute("creating").as_bool();
    d.check.nsChanged = k.attribute("nsChanged").as_bool();
    d.check.dsChanged = k.attribute("dsChanged").as_bool();
    d.check.due = k.attribute("due").as_llong();
    d.check.ns = getHosts(k);
    d.check.ds = getDs(k);
    for (const pugi::xml_node& r : k.children("result"))
      d.check.results[r.attribute("key").value()] = r.attribute("outcome").value();
  }
  return d;
}

// resData and extension are stored as element text, so their markup is escaped and comes back as
// the same string.
void putMessage(pugi::xml_node q, const Registry::Message& m) {
  q.append_attribute("id") = static_cast<unsigned long long>(m.id);
  q.append_attribute("qDate") = m.qDate.c_str();
  q.append_attribute("text") = m.text.c_str();
  q.append_child("resData").text().set(m.resData.c_str());
  q.append_child("extension").text().set(m.extension.c_str());
}

Registry::Message getMessage(const pugi::xml_node& q) {
  Registry::Message m;
  m.id = q.attribute("id").as_ullong();
  m.qDate = q.attribute("qDate").value();
  m.text = q.attribute("text").value();
  m.resData = q.child("resData").text().get();
  m.extension = q.child("extension").text().get();
  return m;
}

// One object as the text of its row.
template <class T>
std::string row(const char* tag, void (*put)(pugi::xml_node, const T&), const T& o) {
  // format_raw with no declaration gives one compact text per object, stored as a single table
  // row.
  pugi::xml_document doc;
  put(doc.append_child(tag), o);
  std::ostringstream os;
  doc.save(os, "", pugi::format_raw | pugi::format_no_declaration);
  return os.str();
}

// --- SQLite, statement by statement ---
class Statement {
 public:
  // A failed prepare leaves ok_ false. run and next then return false without stepping, so a query
  // on a missing table simply finds no rows.
  Statement(sqlite3* db, const char* sql) { ok_ = sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) == SQLITE_OK; }
  ~Statement() { sqlite3_finalize(st_); }
  Statement& text(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so a temporary, such as a row built in
    // the call, may be bound.
    sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& number(int i, std::uint64_t v) {
    sqlite3_bind_int64(st_, i, static_cast<sqlite3_int64>(v));
    return *this;
  }
  // Resetting after each step lets the same statement be bound again and rerun in the flush loops.
  // Only SQLITE_DONE counts as success.
  bool run() {
    const bool done = ok_ && sqlite3_step(st_) == SQLITE_DONE;
    sqlite3_reset(st_);
    return done;
  }
  // next does not reset, so it suits a SELECT that is read to its end.
  bool next() { return ok_ && sqlite3_step(st_) == SQLITE_ROW; }
  std::string column(int i) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
    // A NULL column gives "". The byte count keeps any embedded zero bytes.
    return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(st_, i))) : std::string();
  }

 private:
  sqlite3_stmt* st_ = nullptr;
  bool ok_ = false;
};

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// IF NOT EXISTS lets the schema run on every attach, whether the file is new or already has the
// tables.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS accounts (id TEXT PRIMARY KEY, pw TEXT NOT NULL, credit INTEGER NOT NULL DEFAULT "
    "500000, pwExpired INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS contacts (key TEXT PRIMARY KEY, row TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS domains (key TEXT PRIMARY KEY, row TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY, clID TEXT NOT NULL, row TEXT NOT NULL);";

// Server transaction ids are taken in blocks: the end of the block is kept,
// and after a restart the ids go on from there, never repeating.
constexpr std::uint64_t kTridBlock = 1000;

}  // namespace

std::string Registry::save() {
  // mu_ is held for the whole snapshot.
  std::lock_guard<std::mutex> lock(mu_);
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("sandbox");
  root.append_attribute("nextMsg") = static_cast<unsigned long long>(nextMsg_);
  root.append_attribute("svTrid") = static_cast<unsigned long long>(svTrid_);
  for (const auto& [id, a] : accounts_) {
    pugi::xml_node n = root.append_child("account");
    n.append_attribute("id") = a.id.c_str();
    n.append_attribute("pw") = a.pw.c_str();
    n.append_attribute("credit") = static_cast<long long>(a.credit);
    n.append_attribute("pwExpired") = a.pwExpired;
    for (const Message& m : a.queue) putMessage(n.append_child("message"), m);
  }
  for (const auto& [key, k] : contacts_) putContact(root.append_child("contact"), k);
  for (const auto& [key, d] : domains_) putDomain(root.append_child("domain"), d);
  std::ostringstream os;
  doc.save(os, "", pugi::format_raw);
  return os.str();
}

bool Registry::load(const std::string& xml) {
  pugi::xml_document doc;
  // Parsing happens before mu_ is taken. A text that fails to parse or has no sandbox root changes
  // nothing.
  if (!doc.load_string(xml.c_str())) return false;
  const pugi::xml_node root = doc.child("sandbox");
  if (!root) return false;
  std::lock_guard<std::mutex> lock(mu_);
  nextMsg_ = root.attribute("nextMsg").as_ullong(1);
  // svTrid_ never goes back, even when the text holds a smaller value.
  svTrid_ = std::max<std::uint64_t>(svTrid_, root.attribute("svTrid").as_ullong(1));
  // Accounts are merged by id: listed ones are overwritten and others stay. Contacts and domains
  // are replaced wholesale.
  for (const pugi::xml_node& n : root.children("account")) {
    Account& a = accounts_[n.attribute("id").value()];
    a.id = n.attribute("id").value();
    a.pw = n.attribute("pw").value();
    a.credit = n.attribute("credit").as_llong(kStartingCredit);
    a.pwExpired = n.attribute("pwExpired").as_bool(false);
    a.queue.clear();
    for (const pugi::xml_node& q : n.children("message")) a.queue.push_back(getMessage(q));
  }
  contacts_.clear();
  for (const pugi::xml_node& n : root.children("contact")) {
    Contact k = getContact(n);
    contacts_[upper(k.id)] = k;
  }
  domains_.clear();
  for (const pugi::xml_node& n : root.children("domain")) {
    Domain d = getDomain(n);
    domains_[d.name] = d;
  }
  // The next flush rewrites every table from memory.
  changedAll_ = true;
  return true;
}

bool Registry::attach(const std::string& file, std::string* error) {
  // Records the reason with the file name, closes any open handle and leaves db_ null, so later
  // flushes write nothing.
  auto fail = [&](const std::string& why) {
    if (error) *error = why + ": " + file;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
    return false;
  };
  if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) return fail("cannot open state file");
  // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  // A command's transaction is in the log once it ends: a killed process loses nothing.
  if (!exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") || !exec(db_, kSchema))
    return fail("cannot open state file");
  // A file made before accounts had a credit and a password expiry gets the
  // columns (an error only says they are there already).
  exec(db_, "ALTER TABLE accounts ADD COLUMN credit INTEGER NOT NULL DEFAULT 500000;");
  // Both ALTERs run on every attach, and their results are ignored.
  exec(db_, "ALTER TABLE accounts ADD COLUMN pwExpired INTEGER NOT NULL DEFAULT 0;");
  // A file of the earlier layout (the whole state in one row) is read once and
  // rewritten as rows.
  {
    // On a file with no state table the prepare fails and next returns false, so this block does
    // nothing.
    Statement old(db_, "SELECT xml FROM state WHERE id = 1");
    if (old.next()) {
      const std::string xml = old.column(0);
      if (!load(xml)) return fail("state file unreadable");
      // load takes mu_ itself, so the lock is taken only after it returns. flush needs mu_ held.
      std::lock_guard<std::mutex> lock(mu_);
      flush();
    }
  }
  // After the conversion the one-row table is dropped, so the conversion runs only once.
  exec(db_, "DROP TABLE IF EXISTS state");
  std::lock_guard<std::mutex> lock(mu_);
  for (Statement st(db_, "SELECT key, value FROM meta"); st.next();) {
    const std::string key = st.column(0);
    const std::uint64_t v = std::strtoull(st.column(1).c_str(), nullptr, 10);
    if (key == "nextMsg") nextMsg_ = std::max(nextMsg_, v);
    if (key == "svTrid") svTrid_ = std::max(svTrid_, v);
  }
  // Setting the ceiling to the current id makes flush reserve a fresh block on its next call, the
  // one at the end of attach.
  tridCeiling_ = svTrid_;  // the next command reserves a new block
  // Stored accounts overwrite the password, credit and expiry of any account given in the options
  // with the same id.
  for (Statement st(db_, "SELECT id, pw, credit, pwExpired FROM accounts"); st.next();) {
    Account& a = accounts_[st.column(0)];
    a.id = st.column(0);
    a.pw = st.column(1);
    a.credit = std::strtoll(st.column(2).c_str(), nullptr, 10);
    a.pwExpired = st.column(3) == "1";
  }
  pugi::xml_document doc;
  // One document is reused, and each load_string replaces its contents.
  for (Statement st(db_, "SELECT row FROM contacts"); st.next();) {
    if (!doc.load_string(st.column(0).c_str())) return fail("state file unreadable");
    Contact k = getContact(doc.first_child());
    contacts_[upper(k.id)] = k;
  }
  for (Statement st(db_, "SELECT row FROM domains"); st.next();) {
    if (!doc.load_string(st.column(0).c_str())) return fail("state file unreadable");
    Domain d = getDomain(doc.first_child());
    domains_[d.name] = d;
  }
  // Queues are cleared so that messages come only from the messages table, in id order. None is
  // then duplicated from an old-layout load.
  for (auto& [id, a] : accounts_) a.queue.clear();
  for (Statement st(db_, "SELECT clID, row FROM messages ORDER BY id"); st.next();) {
    if (!doc.load_string(st.column(1).c_str())) return fail("state file unreadable");
    auto acc = accounts_.find(st.column(0));
    // A message whose account no longer exists is not loaded.
    if (acc != accounts_.end()) acc->second.queue.push_back(getMessage(doc.first_child()));
  }
  // Accounts given on the command line that the file does not hold yet.
  changedAll_ = false;
  // Marking every account makes the final flush write rows for accounts that so far existed only
  // in memory.
  for (const auto& [id, a] : accounts_) changedAccounts_.insert(id);
  flush();
  return true;
}

void Registry::detach() {
  std::lock_guard<std::mutex> lock(mu_);
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

// Writes what the command changed, in one transaction. Called with mu_ held.
void Registry::flush() {
  // A new block is reserved once svTrid_ reaches the stored ceiling, and that alone forces a
  // write.
  const bool trids = svTrid_ >= tridCeiling_;
  if (trids) tridCeiling_ = svTrid_ + kTridBlock;
  const bool any = changedAll_ || trids || !changedContacts_.empty() || !changedDomains_.empty() ||
                   !changedAccounts_.empty() || !changedMessages_.empty();
  // Without a file, or with nothing changed, the change sets are still emptied so that they never
  // build up.
  if (!db_ || !any) {
    changedContacts_.clear();
    changedDomains_.clear();
    changedAccounts_.clear();
    changedMessages_.clear();
    changedAll_ = false;
    return;
  }
  // IMMEDIATE takes the write lock at the start, so the transaction cannot fail partway through on
  // a lock upgrade.
  exec(db_, "BEGIN IMMEDIATE");
  bool ok = true;
  if (changedAll_) {
    // A full rewrite clears the object tables and then marks every object and message as changed.
    // The accounts table is overwritten row by row instead.
    ok = exec(db_, "DELETE FROM contacts; DELETE FROM domains; DELETE FROM messages;");
    for (const auto& [key, k] : contacts_) changedContacts_.insert(key);
    for (const auto& [key, d] : domains_) changedDomains_.insert(key);
    for (const auto& [id, a] : accounts_) {
      changedAccounts_.insert(id);
      for (const Message& m : a.queue) changedMessages_.emplace_back(id, m.id);
    }
  }
  Statement putC(db_, "INSERT OR REPLACE INTO contacts (key, row) VALUES (?, ?)");
  Statement delC(db_, "DELETE FROM contacts WHERE key = ?");
  for (const std::string& key : changedContacts_) {
    const auto k = contacts_.find(key);
    // A key still in memory is written; a key that is gone from memory was deleted, and its row is
    // removed. After the first failure, ok short-circuits and no further statement runs.
    ok = ok && (k != contacts_.end() ? putC.text(1, key).text(2, row("contact", putContact, k->second)).run()
                                     : delC.text(1, key).run());
  }
  Statement putD(db_, "INSERT OR REPLACE INTO domains (key, row) VALUES (?, ?)");
  Statement delD(db_, "DELETE FROM domains WHERE key = ?");
  for (const std::string& key : changedDomains_) {
    const auto d = domains_.find(key);
    ok = ok && (d != domains_.end() ? putD.text(1, key).text(2, row("domain", putDomain, d->second)).run()
                                    : delD.text(1, key).run());
  }
  Statement putA(db_, "INSERT OR REPLACE INTO accounts (id, pw, credit, pwExpired) VALUES (?, ?, ?, ?)");
  for (const std::string& id : changedAccounts_) {
    const auto a = accounts_.find(id);
    // Accounts are only ever written here, never removed.
    if (a != accounts_.end())
      ok = ok && putA.text(1, id)
                     .text(2, a->second.pw)
                     .text(3, std::to_string(a->second.credit))
                     .text(4, a->second.pwExpired ? "1" : "0")
                     .run();
  }
  Statement putM(db_, "INSERT OR REPLACE INTO messages (id, clID, row) VALUES (?, ?, ?)");
  Statement delM(db_, "DELETE FROM messages WHERE id = ?");
  // Each changed message is looked up in its account's queue. A message no longer there has left
  // the queue, and its row is deleted.
  for (const auto& [clID, id] : changedMessages_) {
    const auto a = accounts_.find(clID);
    const Message* m = nullptr;
    if (a != accounts_.end())
      for (const Message& x : a->second.queue)
        if (x.id == id) m = &x;
    ok = ok && (m ? putM.number(1, id).text(2, clID).text(3, row("message", putMessage, *m)).run()
                  : delM.number(1, id).run());
  }
  Statement meta(db_, "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)");
  ok = ok && meta.text(1, "nextMsg").number(2, nextMsg_).run();
  // The ceiling is stored rather than the current id, so a restart begins past every id this block
  // may hand out.
  ok = ok && meta.text(1, "svTrid").number(2, tridCeiling_).run();
  // Any failure rolls the whole transaction back, and the changes remain only in memory.
  if (!ok || !exec(db_, "COMMIT")) {
    exec(db_, "ROLLBACK");
    std::fprintf(stderr, "nomenta-sandbox: state not written: %s\n", sqlite3_errmsg(db_));
  }
  // The change sets are emptied whether or not the commit succeeded.
  changedContacts_.clear();
  changedDomains_.clear();
  changedAccounts_.clear();
  changedMessages_.clear();
  changedAll_ = false;
}

}  // namespace sandbox
