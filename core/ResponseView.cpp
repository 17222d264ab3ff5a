// The response view: Text1 rendered as a list of element names and values.
#include "core/Form1.h"

#include <QFont>
#include <QGroupBox>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>

#include <pugixml.hpp>

namespace {

QString html(const QString& s) {
  QString out;
  out.reserve(s.size() + 16);
  for (QChar c : s) {
    if (c == QLatin1Char('&')) out += QLatin1String("&amp;");
    else if (c == QLatin1Char('<')) out += QLatin1String("&lt;");
    else if (c == QLatin1Char('>')) out += QLatin1String("&gt;");
    else out += c;
  }
  return out;
}

QString str(const char* s) { return QString::fromUtf8(s); }

void setBold(QPushButton* b, bool bold) {
  QFont f = b->font();
  f.setBold(bold);
  b->setFont(f);
}

}  // namespace

QString Form1::pageHtml() const {
  return pageHead_ + QStringLiteral("<body>") + bodyHtml_ + QStringLiteral("</body>\n</html>\n");
}

void Form1::Text1_Change() {
  bodyHtml_ = parseXML(Text1->toPlainText());
  WebBrowser2->setHtml(pageHtml());
}

QString Form1::parseXML(const QString& xml) {
  htmlRisposta.clear();
  etichetta.clear();
  valore.clear();
  const QByteArray utf8 = xml.toUtf8();
  pugi::xml_document doc;
  const pugi::xml_parse_result ok =
      doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()),
                      pugi::parse_default | pugi::parse_comments, pugi::encoding_utf8);
  if (!ok || !doc.document_element()) return QStringLiteral("<pre>") + xml + QStringLiteral("</pre>");
  readrecXML(doc.document_element());
  return htmlRisposta;
}

void Form1::readrecXML(const pugi::xml_node& node) {
  if (node.type() == pugi::node_element) {
    etichetta = html(str(node.name()));
    const QString type = str(node.attribute("type").value());
    if (!type.isEmpty()) etichetta += QStringLiteral(" type:") + html(type);
    const QString avail = str(node.attribute("avail").value());
    if (!avail.isEmpty()) etichetta += QStringLiteral(" avail:") + html(avail);
  }
  if (etichetta == QLatin1String("contact:status") || etichetta == QLatin1String("domain:status"))
    valore = html(str(node.attribute("s").value()));
  const pugi::xml_node_type t = node.type();
  if (t == pugi::node_pcdata || t == pugi::node_cdata || t == pugi::node_comment) {
    const QString v = str(node.value());
    if (!v.isEmpty()) {
      valore = html(v);
      valore.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    }
  }
  if (!valore.isEmpty()) {
    htmlRisposta += QStringLiteral("<b><font style=\"color: #B40404;\">") + etichetta +
                    QStringLiteral("</font></b>: ") + valore + QStringLiteral("<br>");
    etichetta.clear();
    valore.clear();
  }
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    readrecXML(child);
}

void Form1::textView_Click() {
  WebBrowser2->setVisible(true);
  Text1->setVisible(false);
  textView->setEnabled(false);
  setBold(textView, false);
  xmlview->setEnabled(true);
  setBold(xmlview, true);
  Frame5->resize(Frame5->width(), 895 / 15);
  Frame6->move(Frame6->x(), 8360 / 15);
  verificaxml->setVisible(false);
  Label4->setVisible(false);
  Command2->setVisible(false);
}

void Form1::xmlview_Click() {
  WebBrowser2->setVisible(false);
  Text1->setVisible(true);
  textView->setEnabled(true);
  setBold(textView, true);
  xmlview->setEnabled(false);
  setBold(xmlview, false);
  Frame5->resize(Frame5->width(), 1695 / 15);
  Frame6->move(Frame6->x(), 9160 / 15);
  verificaxml->setVisible(true);
  Label4->setVisible(true);
  Command2->setVisible(verificaxml->isChecked());
}

void Form1::verificaxml_Click() { Command2->setVisible(verificaxml->isChecked()); }
