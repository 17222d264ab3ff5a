// The registry's state as an XML text: accounts with their queues, contacts,
// domains. Each object's fields are listed once, for saving and loading alike.
#include "sandbox/Registry.h"
#include "sandbox/Xml.h"

#include <sstream>

namespace sandbox {
namespace {

template <class T>
struct Field {
  const char* name;
  std::string& (*get)(T&);
};

using Contact = Registry::Contact;
using Domain = Registry::Domain;

#define NOMENTA_FIELD(T, attr, expr)                \
  Field<T> {                                        \
    attr, [](T& o) -> std::string& { return expr; } \
  }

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
  for (const Field<T>& f : fields) n.append_attribute(f.name) = f.get(const_cast<T&>(o)).c_str();
}

template <class T>
void getFields(const pugi::xml_node& n, const std::vector<Field<T>>& fields, T& o) {
  for (const Field<T>& f : fields) f.get(o) = n.attribute(f.name).value();
}

template <class C>
void putTexts(pugi::xml_node n, const char* name, const C& values) {
  for (const std::string& v : values) n.append_child(name).text().set(v.c_str());
}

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
    putFields(n, contactFields(), k);
    n.append_attribute("consent") = k.consent;
    n.append_attribute("registrant") = k.registrant;
    n.append_attribute("entityType") = k.entityType;
    putTexts(n, "status", k.statuses);
  }
  for (const auto& [key, d] : domains_) {
    pugi::xml_node n = root.append_child("domain");
    putFields(n, domainFields(), d);
    n.append_attribute("redemption") = d.redemption;
    putTexts(n, "admin", d.admins);
    putTexts(n, "tech", d.techs);
    putTexts(n, "status", d.statuses);
    for (const Host& h : d.ns) {
      pugi::xml_node hn = n.append_child("host");
      hn.append_attribute("name") = h.name.c_str();
      putTexts(hn, "v4", h.v4);
      putTexts(hn, "v6", h.v6);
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
    Account& a = accounts_[n.attribute("id").value()];
    a.id = n.attribute("id").value();
    a.pw = n.attribute("pw").value();
    a.queue.clear();
    for (const pugi::xml_node& q : n.children("message")) {
      Message m;
      m.id = q.attribute("id").as_ullong();
      m.qDate = q.attribute("qDate").value();
      m.text = q.attribute("text").value();
      m.resData = q.child("resData").text().get();
      m.extension = q.child("extension").text().get();
      a.queue.push_back(m);
    }
  }
  contacts_.clear();
  for (const pugi::xml_node& n : root.children("contact")) {
    Contact k;
    getFields(n, contactFields(), k);
    k.consent = n.attribute("consent").as_bool();
    k.registrant = n.attribute("registrant").as_bool();
    k.entityType = n.attribute("entityType").as_int();
    for (const pugi::xml_node& s : n.children("status")) k.statuses.insert(s.text().get());
    contacts_[upper(k.id)] = k;
  }
  domains_.clear();
  for (const pugi::xml_node& n : root.children("domain")) {
    Domain d;
    getFields(n, domainFields(), d);
    if (d.crID.empty()) d.crID = d.sponsor;  // states saved before the creator was kept
    d.redemption = n.attribute("redemption").as_bool();
    for (const pugi::xml_node& s : n.children("admin")) d.admins.push_back(s.text().get());
    for (const pugi::xml_node& s : n.children("tech")) d.techs.push_back(s.text().get());
    for (const pugi::xml_node& s : n.children("status")) d.statuses.insert(s.text().get());
    for (const pugi::xml_node& hn : n.children("host")) {
      Host h;
      h.name = hn.attribute("name").value();
      for (const pugi::xml_node& a : hn.children("v4")) h.v4.push_back(a.text().get());
      for (const pugi::xml_node& a : hn.children("v6")) h.v6.push_back(a.text().get());
      d.ns.push_back(h);
    }
    domains_[d.name] = d;
  }
  return true;
}

}  // namespace sandbox
