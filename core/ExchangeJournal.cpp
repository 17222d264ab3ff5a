/*
 * Builds the journal entry of one exchange: the request and answer with their secrets masked, the
 * operator, the command and its object read from the request, and the result code and server
 * transaction id read from the answer. describe() masks both texts for storage, then parses the
 * request and the answer as received with the XmlDoc helpers; a text that does not parse leaves
 * its fields at their defaults. operatorName() asks the system for the effective user, falling
 * back to the environment.
 */
#include "core/ExchangeJournal.h"

#include "core/HttpClient.h"
#include "core/XmlDoc.h"

#include <QRegularExpression>

#include <pugixml.hpp>

#include <pwd.h>
#include <unistd.h>
#include <cstring>

namespace exchangejournal {
namespace {

const QString kMask = QStringLiteral("****");

// The texts of the elements with this local name below a node, in document
// order, without recursion; at most `limit` of them.
QStringList textsNamed(const pugi::xml_node& root, const char* local, int limit) {
  // A depth-first walk with no recursion: down to the first child, else up until a node has a next
  // sibling, ending on the way back to the root, so a deep document cannot exhaust the stack.
  QStringList out;
  for (pugi::xml_node n = root.first_child(); n && out.size() < limit;) {
    if (n.type() == pugi::node_element && std::strcmp(localName(n), local) == 0)
      out << QString::fromUtf8(n.child_value()).trimmed();
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != root && !n.next_sibling()) n = n.parent();
    if (n == root) break;
    n = n.next_sibling();
  }
  return out;
}

}  // namespace

QString masked(const QString& text) {
  // <pw>…</pw>, <contact:pw roid="…">…</contact:pw>, <newPW>…</newPW>, CDATA and all.
  static const QRegularExpression secret(
      QStringLiteral("(<([\\w.-]{1,40}:)?(pw|newPW)(\\s[^>]*)?>)(.*?)(</([\\w.-]{1,40}:)?\\3\\s*>)"),
      QRegularExpression::DotMatchesEverythingOption);
  // The registry's echo of a wrong password: the value of a wrongValue whose element is one.
  static const QRegularExpression echoed(
      QStringLiteral("(<([\\w.-]{1,40}:)?element>\\s*(pw|newPW)\\s*</([\\w.-]{1,40}:)?element>.{0,400}?<([\\w.-]{1,"
                     "40}:)?value>)(.*?)(</([\\w.-]{1,40}:)?value>)"),
      QRegularExpression::DotMatchesEverythingOption);
  QString out = text;
  // \1 and \6 keep the opening and closing tags; the closing tag must repeat the local name
  // captured as \3, and the lazy match ends at the first one.
  out.replace(secret, QStringLiteral("\\1") + kMask + QStringLiteral("\\6"));
  // Run after the first replacement: \1 keeps everything up to the value's opening tag and \7 its
  // closing tag, so only the echoed value becomes ****.
  out.replace(echoed, QStringLiteral("\\1") + kMask + QStringLiteral("\\7"));
  return out;
}

storage::JournalEntry describe(const QString& request, const HttpResponse& response, const QString& registrar,
                               const QDateTime& at) {
  storage::JournalEntry e;
  e.at = at;
  e.operatorName = operatorName();
  e.registrar = registrar;
  e.request = masked(request);
  // With no answer, the reason is stored in its place, masked like an answer.
  e.answer = masked(response.answered() ? response.text : QStringLiteral("Nessuna risposta: ") + response.reason());
  pugi::xml_document doc;
  // These fields are set only when the request parses; otherwise command, object and clTRID stay
  // empty.
  if (loadDocument(doc, request).isEmpty()) {
    const pugi::xml_node epp = doc.document_element();
    if (const pugi::xml_node hello = firstChildNamed(epp, "hello")) {
      e.command = QStringLiteral("hello");
    } else {
      const pugi::xml_node command = firstChildNamed(epp, "command");
      e.clTRID = QString::fromUtf8(firstChildNamed(command, "clTRID").child_value()).trimmed().left(64);
      pugi::xml_node verb = command.first_child();
      while (verb && verb.type() != pugi::node_element) verb = verb.next_sibling();
      e.command = QString::fromUtf8(localName(verb));
      if (e.command == QLatin1String("poll")) {
        const QString op = QString::fromUtf8(verb.attribute("op").value());
        e.command += QLatin1Char(' ') + op;
        e.object = QString::fromUtf8(verb.attribute("msgID").value()).left(64);
      } else if (e.command == QLatin1String("login")) {
        e.object = QString::fromUtf8(firstChildNamed(verb, "clID").child_value()).trimmed().left(64);
      } else {
        pugi::xml_node object = verb.first_child();
        while (object && object.type() != pugi::node_element) object = object.next_sibling();
        if (object) {
          const std::string ns = namespaceUri(object);
          // Any namespace URI containing "contact" counts as a contact command; every other object
          // is recorded as a domain one.
          const bool contact = ns.find("contact") != std::string::npos;
          e.command += contact ? QStringLiteral(" contact") : QStringLiteral(" domain");
          // At most 20 ids or names, joined with commas and cut to 300 characters.
          e.object = textsNamed(object, contact ? "id" : "name", 20).join(QStringLiteral(", ")).left(300);
        }
      }
    }
  }
  if (response.answered()) {
    pugi::xml_document answer;
    if (loadDocument(answer, response.text).isEmpty()) {
      const pugi::xml_node r = firstChildNamed(answer.document_element(), "response");
      // as_int gives 0 when the result element or its code attribute is missing.
      e.code = firstChildNamed(r, "result").attribute("code").as_int();
      e.svTRID =
          QString::fromUtf8(firstChildNamed(firstChildNamed(r, "trID"), "svTRID").child_value()).trimmed().left(64);
    }
  }
  return e;
}

QString operatorName() {
  // The account name of the effective user from the system's user database; USER only when that
  // lookup fails.
  if (const passwd* pw = ::getpwuid(::geteuid())) return QString::fromLocal8Bit(pw->pw_name);
  return qEnvironmentVariable("USER");
}

}  // namespace exchangejournal
