#pragma once
#include <QString>

#include <pugixml.hpp>

#include <string>

// Reading an answer as the windows read it.

// Whether a parsed text is one document: a single root element and nothing
// but markup around it (the lenient parser would keep stray text or a second
// root).
bool singleDocument(const pugi::xml_document& doc);

// Parses a text as one XML document. The empty text when it is well-formed,
// else the parser's description of what is wrong.
QString loadDocument(pugi::xml_document& doc, const QString& text);

// The text content of the first node that an element path selects; the empty
// text when it selects none. Paths name elements as the answer writes them,
// prefix included, without namespace resolution; "//" selects at any depth.
QString selectText(const pugi::xml_node& root, const char* path);

// The local part of an element's name (after its prefix).
const char* localName(const pugi::xml_node& n);
// The namespace URI an element's prefix is bound to, from the declarations in
// scope (walked up, not recursively).
std::string namespaceUri(const pugi::xml_node& n);
// The first child element with this local name, any prefix.
pugi::xml_node firstChildNamed(const pugi::xml_node& n, const char* local);
