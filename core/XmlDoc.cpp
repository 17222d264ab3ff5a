#include "core/XmlDoc.h"

bool singleDocument(const pugi::xml_document& doc) {
  int elements = 0;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    switch (n.type()) {
      case pugi::node_element:
        ++elements;
        break;
      case pugi::node_declaration:
        if (n != doc.first_child()) return false;
        break;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        return false;
      default:
        break;
    }
  }
  return elements == 1;
}

QString loadDocument(pugi::xml_document& doc, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  const pugi::xml_parse_result r =
      doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()),
                      pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype, pugi::encoding_utf8);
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
