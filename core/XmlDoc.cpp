/*
 * Parses an answer text with pugixml and reads it. loadDocument parses and then asks
 * singleDocument whether there is exactly one root element. selectText reads the text at a path.
 * localName, namespaceUri and firstChildNamed match elements by the part of the name after the
 * prefix, leaving prefixes as they are written.
 */
#include "core/XmlDoc.h"

#include <cstring>
#include <string>

bool singleDocument(const pugi::xml_document& doc) {
  int elements = 0;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    switch (n.type()) {
      case pugi::node_element:
        ++elements;
        break;
      case pugi::node_declaration:
        // A declaration is accepted only as the very first node; anywhere else the text is
        // refused.
        if (n != doc.first_child()) return false;
        break;
      // Stray text or CDATA at top level refuses the text; comments, processing instructions and a
      // doctype fall to the default case and are allowed.
      case pugi::node_pcdata:
      case pugi::node_cdata:
        return false;
      default:
        break;
    }
  }
  // Both no element at all (only a declaration, say) and a second root element fail here.
  return elements == 1;
}

QString loadDocument(pugi::xml_document& doc, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const pugi::xml_parse_result r =
      doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()),
                      pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype, pugi::encoding_utf8);
  // The offset counts bytes of the UTF-8 text, not characters of text.
  if (!r) return QString::fromUtf8(r.description()) + QStringLiteral(" (offset %1)").arg(r.offset);
  if (!singleDocument(doc)) return QStringLiteral("Not a single document");
  return QString();
}

QString selectText(const pugi::xml_node& root, const char* path) {
  try {
    const pugi::xpath_node n = root.select_node(path);
    if (!n) return QString();
    const pugi::xml_node node = n.node() ? n.node() : pugi::xml_node();
    // The element's own text.
    return QString::fromUtf8(node ? node.text().get() : n.attribute().value());
  } catch (const pugi::xpath_exception&) {
    return QString();
  }
}

const char* localName(const pugi::xml_node& n) {
  const char* name = n.name();
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

std::string namespaceUri(const pugi::xml_node& n) {
  const char* name = n.name();
  const char* colon = std::strchr(name, ':');
  // A prefix p is looked up as "xmlns:p", an unprefixed name as "xmlns"; the nearest element
  // declaring it, the node itself first, wins.
  const std::string attr = colon ? "xmlns:" + std::string(name, static_cast<size_t>(colon - name)) : "xmlns";
  for (pugi::xml_node at = n; at && at.type() == pugi::node_element; at = at.parent())
    if (const pugi::xml_attribute a = at.attribute(attr.c_str())) return a.value();
  return {};
}

pugi::xml_node firstChildNamed(const pugi::xml_node& n, const char* local) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && std::strcmp(localName(c), local) == 0) return c;
  return {};
}
