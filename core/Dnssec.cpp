/*
 * Holds the registry's fixed lists of DNSSEC algorithms and digest types, checks the fields an
 * operator types for a DS record, turns accepted fields into a Record, writes Records as secDNS
 * dsData elements and reads them back from an info answer. refused() and record() both pass the
 * digest through compact(), so the digest that passed the length check is the one stored: blanks
 * dropped, letters upper-cased. fromInfo() uses loadDocument, firstChildNamed, localName and
 * namespaceUri to walk the answer whatever prefix it uses.
 */
#include "core/Dnssec.h"

#include "core/XmlDoc.h"

#include <pugixml.hpp>

#include <cstring>

namespace dnssec {

const QList<Choice>& algorithms() {
  // Built once, on the first call, and returned by reference, so a caller may keep the reference
  // or the Choice pointers into it for the whole run.
  static const QList<Choice> list = {
      {8, "RSASHA256", 0}, {10, "RSASHA512", 0}, {13, "ECDSAP256SHA256", 0}, {14, "ECDSAP384SHA384", 0},
      {15, "ED25519", 0},  {16, "ED448", 0},     {5, "RSASHA1", 0},          {7, "RSASHA1-NSEC3-SHA1", 0}};
  return list;
}

const QList<Choice>& digestTypes() {
  // digestChars is twice the digest's length in bytes, since each byte takes two hex characters:
  // SHA-256's 32 bytes give 64.
  static const QList<Choice> list = {{2, "SHA-256", 64}, {4, "SHA-384", 96}, {1, "SHA-1", 40}};
  return list;
}

QString caption(const Choice& c) { return QStringLiteral("%1 - %2").arg(c.number).arg(QLatin1String(c.name)); }

namespace {

// Drops blanks anywhere in the text, not only at its ends, and upper-cases the rest: "ab 12 cd"
// becomes "AB12CD".
QString compact(const QString& digest) {
  QString out;
  for (const QChar c : digest)
    if (!c.isSpace()) out += c.toUpper();
  return out;
}

// The pointer points into the static list; it is null when the number is not in it.
const Choice* find(const QList<Choice>& list, int number) {
  for (const Choice& c : list)
    if (c.number == number) return &c;
  return nullptr;
}

}  // namespace

// The checks run in field order and only the first failure is returned, so an operator fixes one
// field at a time.
QString refused(const QString& keyTag, int alg, int digestType, const QString& digest) {
  bool ok = false;
  const int tag = keyTag.trimmed().toInt(&ok);
  if (keyTag.trimmed().isEmpty() || !ok || tag < 0 || tag > 65535)
    return QStringLiteral("Il key tag deve essere un numero da 0 a 65535.");
  if (!find(algorithms(), alg)) return QStringLiteral("Scegliere l'algoritmo dall'elenco.");
  const Choice* type = find(digestTypes(), digestType);
  if (!type) return QStringLiteral("Scegliere il tipo di digest dall'elenco.");
  const QString hex = compact(digest);
  if (hex.isEmpty()) return QStringLiteral("Inserire il digest.");
  for (const QChar c : hex)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
      return QStringLiteral("Il digest contiene caratteri non esadecimali (ammessi 0-9 e A-F).");
  // The length is checked on the compacted text, so 64 hex digits typed in groups with spaces
  // still pass as SHA-256.
  if (hex.size() != type->digestChars)
    return QStringLiteral("Il digest %1 deve avere %2 caratteri esadecimali: ne ha %3.")
        .arg(QLatin1String(type->name))
        .arg(type->digestChars)
        .arg(hex.size());
  return {};
}

// Nothing is checked here: a tag that does not parse becomes 0, so this takes only values that
// refused() accepted.
Record record(const QString& keyTag, int alg, int digestType, const QString& digest) {
  return {keyTag.trimmed().toInt(), alg, digestType, compact(digest)};
}

// Each record becomes one dsData element followed by CRLF; an empty list gives the empty text.
QString dsDataXml(const QList<Record>& records) {
  QString out;
  for (const Record& r : records)
    out += QStringLiteral(
               "<secDNS:dsData><secDNS:keyTag>%1</secDNS:keyTag><secDNS:alg>%2</secDNS:alg>"
               "<secDNS:digestType>%3</secDNS:digestType><secDNS:digest>%4</secDNS:digest></secDNS:dsData>\r\n")
               .arg(r.keyTag)
               .arg(r.alg)
               .arg(r.digestType)
               .arg(r.digest);
  return out;
}

// An answer that does not parse gives an empty list, the same as an answer with no DS records.
QList<Record> fromInfo(const QString& answer) {
  QList<Record> out;
  pugi::xml_document doc;
  if (!loadDocument(doc, answer).isEmpty()) return out;
  // The records are children of secDNS:infData, under the response's
  // extension; any prefix bound to the namespace.
  const pugi::xml_node response = firstChildNamed(doc.document_element(), "response");
  for (pugi::xml_node ext = firstChildNamed(response, "extension").first_child(); ext; ext = ext.next_sibling()) {
    // Matched by local name and namespace URI, so any prefix bound to secDNS-1.1 is read and other
    // extensions are skipped.
    if (std::strcmp(localName(ext), "infData") != 0 || namespaceUri(ext) != "urn:ietf:params:xml:ns:secDNS-1.1")
      continue;
    // The cap of 256 counts records across every infData element, since all of them append to the
    // same list.
    for (pugi::xml_node ds = ext.first_child(); ds && out.size() < 256; ds = ds.next_sibling()) {
      if (std::strcmp(localName(ds), "dsData") != 0) continue;
      auto value = [&](const char* name) {
        return QString::fromUtf8(firstChildNamed(ds, name).child_value()).trimmed();
      };
      // A missing or non-numeric child gives 0, and a missing digest the empty text; no record is
      // refused here.
      out.append(
          {value("keyTag").toInt(), value("alg").toInt(), value("digestType").toInt(), compact(value("digest"))});
    }
  }
  return out;
}

}  // namespace dnssec
