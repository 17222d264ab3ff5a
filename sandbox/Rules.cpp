// The rules the commands share, each written once.
#include "sandbox/Context.h"
#include "sandbox/Xml.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace sandbox {
namespace {

bool validLabels(const std::string& name) {
  std::string label;
  std::stringstream ss(name);
  while (std::getline(ss, label, '.')) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
  }
  return !name.empty() && name.back() != '.';
}

}  // namespace

bool validDomain(const std::string& name) {
  // At least two characters before ".it", every label a host label.
  if (name.size() < 6 || name.size() > 253 || name.compare(name.size() - 3, 3, ".it") != 0) return false;
  return validLabels(name);
}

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
  return parts == 4 && a.back() != '.';
}

bool validContactId(const std::string& id) {
  if (id.size() < 3 || id.size() > 16) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; });
}

std::string roid(const std::string& key) {
  std::string r;
  for (char c : key) r += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return r.substr(0, 80) + "-ITNIC";
}

std::string exDateFrom(const std::string& date, int years) {
  const int y = std::stoi(date.substr(0, 4)) + years;
  return std::to_string(y) + date.substr(4);
}

int readAccess(const pugi::xml_node& obj, const std::string& sponsor, const std::string& clID, const std::string& pw) {
  if (sponsor == clID) return 0;
  const pugi::xml_node given = child(child(obj, "authInfo"), "pw");
  if (!given) return 2201;
  return text(given) == pw ? 0 : 2202;
}

// The contact exists and belongs to the registrar of the request.
bool Registry::ownContact(const Ctx& c, const std::string& id, const char* element, const char* ns, Failure* f) const {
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
  if (!ownContact(c, id, element, ns, f)) return false;
  if (contacts_.at(upper(id)).registrant) return true;
  *f = {2306, element, ns, id, lacking};
  return false;
}

bool Registry::authInfoLength(const std::string& pw, const char* ns, Failure* f) {
  if (pw.size() >= 8 && pw.size() <= 32) return true;
  *f = {2306, "pw", ns, pw, reasons::kAuthInfoLength};
  return false;
}

// From 2 to 6 name servers; one admin contact and from 1 to 6 technical ones.
bool Registry::counts(const Domain& d, Failure* f) {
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

bool Registry::linked(const std::string& id) const {
  for (const auto& [name, d] : domains_) {
    if (d.registrant == id) return true;
    if (std::find(d.admins.begin(), d.admins.end(), id) != d.admins.end()) return true;
    if (std::find(d.techs.begin(), d.techs.end(), id) != d.techs.end()) return true;
  }
  return false;
}

}  // namespace sandbox
