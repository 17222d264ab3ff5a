/*
 * Builds and reads EPP text for tests: template files from the source folder filled by plain text
 * replacement, registry answers assembled as strings, and result codes and element texts read back
 * from answers.
 */
#include "tests/support/EppText.h"

#include "tests/support/TestTls.h"

#include <QFile>

#include <pugixml.hpp>

#include <stdexcept>

QString templateText(const std::string& name) {
  QFile f(QString::fromStdString(sourceDir() + "/templates/" + name + ".xml"));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("no template " + name);
  return QString::fromUtf8(f.readAll());
}

std::string fillTemplate(const std::string& name, const std::vector<std::pair<std::string, std::string>>& values) {
  QString s = templateText(name);
  // Pairs apply in list order, each to the text the earlier ones left, so a later placeholder can
  // match text an earlier value put in.
  for (const auto& [from, to] : values) s.replace(QString::fromStdString(from), QString::fromStdString(to));
  return s.toStdString();
}

int resultCode(const std::string& xml) {
  const auto p = xml.find("<result code=\"");
  // 14 is the length of `<result code="`, so atoi starts at the digits and stops at the closing
  // quote: `<result code="2303">` gives 2303.
  return p == std::string::npos ? 0 : std::atoi(xml.c_str() + p + 14);
}

std::string elementText(const std::string& xml, const std::string& qname) {
  pugi::xml_document doc;
  if (!doc.load_string(xml.c_str())) return {};
  // name() compares the qualified name as written, prefix included, so "domain:name" finds only
  // elements written with that prefix; the first match in document order wins.
  const pugi::xpath_node n = doc.select_node(("//*[name()='" + qname + "']").c_str());
  return n ? n.node().child_value() : std::string();
}

std::string answer(const std::string& code, const std::string& extra) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\">\n"
         "<response>\n<result code=\"" +
         code + "\">\n<msg>Esito " + code + "</msg>\n" + extra +
         "</result>\n<trID><clTRID>T1</clTRID><svTRID>S1</svTRID></trID>\n</response>\n</epp>\n";
}

std::string infoAnswer(const std::string& inner, const std::string& extension) {
  std::string a = infoAnswer(inner);
  // The extension goes just before <trID>, so it follows resData inside response.
  return a.insert(a.find("<trID>"), "<extension>" + extension + "</extension>");
}

std::string dsInfoExtension(const std::vector<std::string>& records) {
  std::string r = "<secDNS:infData xmlns:secDNS=\"urn:ietf:params:xml:ns:secDNS-1.1\">";
  for (const std::string& d : records) r += "<secDNS:dsData>" + d + "</secDNS:dsData>";
  return r + "</secDNS:infData>";
}

std::string infoAnswer(const std::string& inner) {
  return "<?xml version=\"1.0\"?><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\" "
         "xmlns:domain=\"urn:ietf:params:xml:ns:domain-1.0\"><response><result code=\"1000\"><msg>ok</msg></result>"
         "<resData><domain:infData><domain:name>esempio.it</domain:name>" +
         inner + "</domain:infData></resData><trID><svTRID>S</svTRID></trID></response></epp>";
}
