/*
 * Shows one archived message in a window. fill reads the row by its key from the main window's
 * archive and puts the id, date and text in the labels and the line. It shows the stored XML as
 * raw text, and an HTML rendering built from that XML in the browser. The two views share one
 * spot, and the Txt and Xml buttons swap which one is visible; each button is disabled while its
 * own view is shown. Each resize recomputes the views' sizes and the buttons' row from the outer
 * frame.
 */
#include "messages/dettmessaggi.h"

#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/ResponseView.h"
#include "core/WindowHelpers.h"
#include "messages/DnsReport.h"
#include "storage/Database.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The HTML shell every rendering goes into: %1 takes the body, so the whole page is rebuilt on
// each fill.
const char* const kPage =
    "<html>\n<head>\n<style type=\"text/css\">* {background-color: #FFFFFF; font-family: 'Lucida Sans Unicode'; "
    "font-size: 12px;}</style>\n</head>\n<body>\n%1\n</body>\n</html>\n";

}  // namespace

dettmessaggi::dettmessaggi(Form1& main) : QWidget(nullptr), main_(main) {
  nameWindow(this, QStringLiteral("dettmessaggi"), QStringLiteral(" Nomenta - Dettaglio messaggio"));
  resize(640, 520);
  Label1 = boldLabel(this, QString(), QRect(10, 8, 300, 20), QStringLiteral("Label1"));
  Label2 = boldLabel(this, QString(), QRect(320, 8, 300, 20), QStringLiteral("Label2"));
  Text1 = new QLineEdit(this);
  expose(Text1, QStringLiteral("Text1"), QStringLiteral("Messaggio"));
  Text1->setReadOnly(true);
  Text1->move(10, 34);
  WebBrowser1 = new ResponseBrowser(this);
  expose(WebBrowser1, QStringLiteral("WebBrowser1"), QStringLiteral("Risposta"));
  WebBrowser1->setOpenLinks(false);
  WebBrowser1->move(10, 64);
  Text2 = new QPlainTextEdit(this);
  expose(Text2, QStringLiteral("Text2"), QStringLiteral("Risposta XML"));
  Text2->setReadOnly(true);
  Text2->setLineWrapMode(QPlainTextEdit::NoWrap);
  Text2->move(10, 64);
  Text2->hide();
  textView = boldButton(this, QStringLiteral("textView"), QStringLiteral("Txt"), QRect(10, 0, 80, 26));
  xmlview = boldButton(this, QStringLiteral("xmlview"), QStringLiteral("Xml"), QRect(100, 0, 80, 26));
  connect(textView, &QPushButton::clicked, this, &dettmessaggi::textView_Click);
  connect(xmlview, &QPushButton::clicked, this, &dettmessaggi::xmlview_Click);
  bindKeys(this, {});
  Form_Load();
  rememberGeometry(this, main.windowFile());
}

// Starts in the rendered view with a non-breaking space as body, so the browser holds a blank page
// before any fill.
void dettmessaggi::Form_Load() {
  textView->setEnabled(false);
  xmlview->setEnabled(true);
  body_ = QStringLiteral("&nbsp;");
  WebBrowser1->setHtml(QString::fromLatin1(kPage).arg(body_));
  Form_Resize();
}

bool dettmessaggi::fill(const QString& keyMessaggio) {
  try {
    // The key is read as a number; text that isn't one reads as 0.
    const std::optional<QSqlRecord> row = main_.archive().message(keyMessaggio.toLongLong());
    if (!row) return false;
    const QSqlRecord& r = *row;
    Label1->setText(QStringLiteral("id: ") + storage::text(r, QStringLiteral("id")));
    Label2->setText(QStringLiteral("data: ") + storage::text(r, QStringLiteral("data")));
    Text1->setText(storage::text(r, QStringLiteral("msg")));
    const QString xml = storage::text(r, QStringLiteral("xml"));
    // One line per line, whatever the stored line ends.
    Text2->setPlainText(xml);
    // A DNS check's report shows as a table under the list.
    body_ = main_.parseXML(xml) + dnsreport::html(dnsreport::read(xml));
    WebBrowser1->setHtml(QString::fromLatin1(kPage).arg(body_));
    return true;
  } catch (const storage::DbError& e) {
    // An archive error is reported through the main window and ends as false, the same result the
    // caller gets for a missing row.
    main_.forgetArchive();
    main_.databaseError(e);
    return false;
  }
}

void dettmessaggi::textView_Click() {
  textView->setEnabled(false);
  xmlview->setEnabled(true);
  Text2->hide();
  WebBrowser1->show();
}

void dettmessaggi::xmlview_Click() {
  textView->setEnabled(true);
  xmlview->setEnabled(false);
  Text2->show();
  WebBrowser1->hide();
}

void dettmessaggi::Form_Resize() {
  const QRect outer = frameGeometry();
  // Sizes are worked out in units fifteen times a pixel: fixed offsets are subtracted, the result
  // passes through ctrlnum, and it is divided back to pixels.
  const int w = outer.width() * 15, h = outer.height() * 15;
  Text1->resize(ctrlnum(w - 350) / 15, 22);
  Text2->resize(ctrlnum(w - 350) / 15, ctrlnum(h - 2200) / 15);
  WebBrowser1->resize(ctrlnum(w - 350) / 15, ctrlnum(h - 2350) / 15);
  // The buttons keep their x and move down as the window grows taller.
  const int top = ctrlnum(h - 950) / 15;
  textView->move(textView->x(), top);
  xmlview->move(xmlview->x(), top);
}

void dettmessaggi::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Form_Resize();
}
