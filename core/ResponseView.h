#pragma once
#include <QString>
#include <QTextBrowser>

#include <string>

namespace pugi {
class xml_node;
}

// Renders an EPP text as HTML lines "label: value", one for each piece of text
// in the document. The walk is iterative, so no depth of nesting can exhaust
// the stack, and the output is bounded in lines and in characters (a long
// value is cut), so that no answer can freeze the view: the HTML view lays an
// unbreakable run of text out in time that grows with its square.
class ResponseRenderer {
 public:
  // Lines shown before the rendering ends with the notice below.
  static constexpr int kMaxLines = 3000;
  // Characters of an unparsable text shown before the notice.
  static constexpr qsizetype kMaxRawChars = 200000;
  // Bytes of a value without a blank or a line feed shown before the value is
  // cut there with "…".
  static constexpr size_t kMaxRunBytes = 2000;
  // Bytes of all values shown before the rendering ends with the notice.
  static constexpr size_t kMaxTotalBytes = 400000;
  // The last line of a rendering cut short.
  static QString truncatedNotice();
  // The last line of a rendering with a value cut.
  static QString longValueNotice();

  // HTML for the text: the lines of a well-formed document, else the text
  // itself, HTML-escaped in <pre>.
  QString parseXML(const QString& xml);

 private:
  // Visits one node: the label when it is an element, one line when it holds text.
  void visit(const pugi::xml_node& node);
  void appendLabel(std::string& out) const;
  QString rawText(const QString& xml) const;

  std::string source_;  // the text being rendered, UTF-8, kept between renders
  std::string html_;    // the rendering being built, UTF-8
  QString html16_;      // the last result, its storage reused by the next render
  int lines_ = 0;
  size_t bytes_ = 0;       // bytes of values shown so far
  bool cut_ = false;       // a line past kMaxLines, or text past kMaxTotalBytes, was due
  bool valueCut_ = false;  // a value was cut at kMaxRunBytes
  // The current label: name, "type" and "avail" of the last element visited,
  // pointing into the parsed document; no label when labelName_ is null.
  const char* labelName_ = nullptr;
  const char* labelType_ = nullptr;
  const char* labelAvail_ = nullptr;
  bool labelIsStatus_ = false;  // the label is exactly contact:status or domain:status
};

// The HTML view of responses and messages. It loads no resource of any kind:
// a file, an image or a style sheet named in a response stays a name.
class ResponseBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int type, const QUrl& name) override;
};
