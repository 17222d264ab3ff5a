#pragma once
#include <QWidget>

class Form1;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

// One stored message: its id, date and text, and the registry's answer it came
// in, rendered or raw.
class dettmessaggi : public QWidget {
  Q_OBJECT

 public:
  explicit dettmessaggi(Form1& main);

  QLabel* Label1;  // "id: ..."
  QLabel* Label2;  // "data: ..."
  QLineEdit* Text1;
  QTextBrowser* WebBrowser1;
  QPlainTextEdit* Text2;
  QPushButton* textView;  // "Txt"
  QPushButton* xmlview;   // "Xml"

  void Form_Load();
  // Fills the window from the stored row; false when there is none.
  bool fill(const QString& keyMessaggio);
  void textView_Click();
  void xmlview_Click();
  void Form_Resize();
  QString bodyHtml() const { return body_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Form1& main_;
  QString body_;
};
