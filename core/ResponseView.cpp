// The response view: Text1 rendered as a list of element names and values.
#include "core/ResponseView.h"

#include "core/DomainSummary.h"
#include "core/Form1.h"
#include "core/XmlDoc.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextBrowser>

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The characters that need more than themselves in the rendering.
struct Specials {
  bool at[256] = {};
  constexpr Specials() {
    for (const unsigned char c : {'\0', '&', '<', '>', '\n'}) at[c] = true;
  }
};
constexpr Specials kSpecial;

// Appends text escaped for HTML; with breaks, line feeds become "<br>", as
// many as *breaksLeft allows (when given): at the next one the text stops
// there and the answer is false.
bool appendHtml(std::string& out, const char* s, bool breaks, int* breaksLeft = nullptr) {
  for (;;) {
    const char* run = s;
    while (!kSpecial.at[static_cast<unsigned char>(*s)]) ++s;
    out.append(run, static_cast<size_t>(s - run));
    switch (*s) {
      case '\0':
        return true;
      case '&':
        out.append("&amp;", 5);
        break;
      case '<':
        out.append("&lt;", 4);
        break;
      case '>':
        out.append("&gt;", 4);
        break;
      default:
        if (!breaks) {
          out.push_back('\n');
        } else if (breaksLeft && (*breaksLeft)-- <= 0) {
          return false;
        } else {
          out.append("<br>", 4);
        }
    }
    ++s;
  }
}

// The height of a row of buttons in twips: the Domini and Messaggi frames
// each hold one more row than they first did (DNSSEC, giornale).
constexpr int kDomainRow = 2 * 360;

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
  // A domain's info answer has, set apart under its list, what its statuses
  // mean and what waits for the registry's check.
  const QString text = Text1->toPlainText();
  QString body = parseXML(text) + summary::domainSummaryHtml(text);
  if (body == bodyHtml_) return;  // the view shows it already
  bodyHtml_ = std::move(body);
  WebBrowser2->setHtml(pageHtml());
}

QString Form1::parseXML(const QString& xml) { return renderer_.parseXML(xml); }

void Form1::showNoAnswer(const QString& line) {
  bodyHtml_ = QStringLiteral("<i>") + line.toHtmlEscaped() + QStringLiteral("</i>");
  WebBrowser2->setHtml(pageHtml());
}

QVariant ResponseBrowser::loadResource(int, const QUrl&) { return QVariant(); }

QString ResponseRenderer::truncatedNotice() {
  return QStringLiteral("Risposta troppo lunga: il resto è visibile nella vista Xml.");
}

QString ResponseRenderer::longValueNotice() {
  return QStringLiteral("Valori troppo lunghi accorciati (…): il testo intero è visibile nella vista Xml.");
}

QString ResponseRenderer::rawText(const QString& xml) const {
  // At most kMaxLines lines and kMaxRawChars characters, escaped, so that the
  // text reads as text whatever markup it holds.
  qsizetype end = std::min(xml.size(), kMaxRawChars);
  int count = 0;
  for (qsizetype i = 0; i < end; ++i) {
    if (xml.at(i) == QLatin1Char('\n') && ++count == kMaxLines) {
      end = i;
      break;
    }
  }
  QString out = QStringLiteral("<pre>") + xml.left(end).toHtmlEscaped();
  if (end < xml.size()) out += QStringLiteral("\n") + truncatedNotice().toHtmlEscaped();
  return out + QStringLiteral("</pre>");
}

QString ResponseRenderer::parseXML(const QString& xml) {
  html_.clear();
  lines_ = 0;
  labelName_ = labelType_ = labelAvail_ = nullptr;
  if (xml.isEmpty()) return QStringLiteral("<pre></pre>");  // no document element
  // The text as UTF-8 in a buffer kept from one render to the next (the view
  // renders at every change of Text1), parsed in place. Its terminating NUL is
  // handed over too, or trailing text would lose its last character.
  const size_t need = static_cast<size_t>(xml.size()) * 3 + 1;
  if (source_.size() < need) source_.resize(need);
  QStringEncoder encoder(QStringConverter::Utf8);
  char* end = encoder.appendToBuffer(source_.data(), xml);
  *end = '\0';
  const size_t length = static_cast<size_t>(end - source_.data());
  pugi::xml_document doc;
  const pugi::xml_parse_result ok = doc.load_buffer_inplace(
      source_.data(), length + 1,
      pugi::parse_default | pugi::parse_comments | pugi::parse_fragment | pugi::parse_declaration | pugi::parse_doctype,
      pugi::encoding_utf8);
  if (!ok || !singleDocument(doc)) return rawText(xml);
  html_.reserve(std::min<size_t>(length * 3 / 2, 1 << 20));
  // Document order, without recursion: down to the first child, else on to
  // the next sibling of the node or of its nearest ancestor that has one.
  const pugi::xml_node root = doc.document_element();
  cut_ = valueCut_ = false;
  bytes_ = 0;
  for (pugi::xml_node n = root; n && !cut_;) {
    visit(n);
    if (n.type() == pugi::node_element && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n != root && !n.next_sibling()) n = n.parent();
    n = n == root ? pugi::xml_node() : n.next_sibling();
  }
  for (const auto& [due, notice] : {std::pair{valueCut_, longValueNotice()}, std::pair{cut_, truncatedNotice()}}) {
    if (!due) continue;
    const QByteArray text = notice.toUtf8();
    html_ += "<i>";
    html_.append(text.constData(), static_cast<size_t>(text.size()));
    html_ += "</i><br>";
  }
  // Into the previous result's storage when nobody else holds it.
  html16_.resize(static_cast<qsizetype>(html_.size()));
  QStringDecoder decoder(QStringConverter::Utf8);
  QChar* out = decoder.appendToBuffer(html16_.data(), html_);
  html16_.truncate(static_cast<qsizetype>(out - html16_.constData()));
  return html16_;
}

void ResponseRenderer::appendLabel(std::string& out) const {
  if (!labelName_) return;
  out.append(labelName_);  // an XML name holds no character that HTML would need escaped
  if (*labelType_) {
    out += " type:";
    appendHtml(out, labelType_, false);
  }
  if (*labelAvail_) {
    out += " avail:";
    appendHtml(out, labelAvail_, false);
  }
}

void ResponseRenderer::visit(const pugi::xml_node& node) {
  const pugi::xml_node_type t = node.type();
  if (t == pugi::node_element) {
    // The label: the name, then " type:" and " avail:" with their values when not empty.
    labelName_ = node.name();
    labelType_ = labelAvail_ = "";
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      const char* n = a.name();
      if (n[0] == 't' && std::strcmp(n, "type") == 0)
        labelType_ = a.value();
      else if (n[0] == 'a' && std::strcmp(n, "avail") == 0)
        labelAvail_ = a.value();
    }
    labelIsStatus_ = !*labelType_ && !*labelAvail_ &&
                     (std::strcmp(labelName_, "contact:status") == 0 || std::strcmp(labelName_, "domain:status") == 0);
  }
  // The value: the text of a text, CDATA or comment node; under a status label
  // the node's "s" attribute.
  const char* value = "";
  if (t == pugi::node_pcdata || t == pugi::node_cdata || t == pugi::node_comment) value = node.value();
  bool breaks = true;
  if (!*value && labelName_ && labelIsStatus_) {
    value = node.attribute("s").value();
    breaks = false;
  }
  if (*value && (lines_ >= kMaxLines || bytes_ >= kMaxTotalBytes)) {
    cut_ = true;  // one line too many: the rendering ends here
    return;
  }
  if (*value) {
    static constexpr char kOpen[] = "<b><font style=\"color: #B40404;\">";
    static constexpr char kClose[] = "</font></b>: ";
    html_.append(kOpen, sizeof kOpen - 1);
    appendLabel(html_);
    html_.append(kClose, sizeof kClose - 1);
    // A value is cut, at a character's boundary, where a run without a blank
    // passes its bound or the whole bound runs out.
    const size_t room = kMaxTotalBytes - bytes_;
    size_t end = 0, run = 0;
    for (; value[end] && end < room; ++end) {
      const char c = value[end];
      run = (c == ' ' || c == '\n' || c == '\t' || c == '\r') ? 0 : run + 1;
      if (run > kMaxRunBytes) break;
    }
    const bool shortened = value[end] != '\0';
    std::string kept;
    if (shortened) {
      if (end >= room)
        cut_ = true;  // the whole bound: the rendering ends with this value
      else
        valueCut_ = true;
      while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
      kept.assign(value, end);
      value = kept.c_str();
    }
    bytes_ += end;
    // A value's own line feeds count as lines too: the one that would pass
    // the bound ends the rendering inside the value.
    int breaksLeft = kMaxLines - lines_ - 1;
    const int before = breaksLeft;
    if (!appendHtml(html_, value, breaks, &breaksLeft)) cut_ = true;
    if (shortened) html_.append("\xE2\x80\xA6", 3);  // …
    html_.append("<br>", 4);
    labelName_ = nullptr;
    lines_ += 1 + (before - std::max(breaksLeft, 0));
  }
}

void Form1::textView_Click() {
  WebBrowser2->setVisible(true);
  Text1->setVisible(false);
  textView->setEnabled(false);
  setBold(textView, false);
  xmlview->setEnabled(true);
  setBold(xmlview, true);
  Frame5->resize(Frame5->width(), 895 / 15);
  // The Domini frame holds a seventh row of buttons (DNSSEC): the frames below sit lower by one.
  Frame6->move(Frame6->x(), (8360 + kDomainRow) / 15);
  Form_Resize();  // the column of frames is lower now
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
  Frame6->move(Frame6->x(), (9160 + kDomainRow) / 15);
  Form_Resize();  // the column of frames is taller now
  verificaxml->setVisible(true);
  Label4->setVisible(true);
  Command2->setVisible(verificaxml->isChecked());
}
