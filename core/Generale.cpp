/*
 * Helpers shared by the windows: building named, bold or labelled controls and fixed dialogs,
 * saving and restoring what was typed in a window's text boxes, centring a window, and turning
 * text into forms that a server command or an XML body can carry. The functions keep no state of
 * their own; each works only on its arguments, the application object or the screen.
 */
#include "core/Generale.h"

#include "core/AppContext.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QWidget>

#ifndef NOMENTA_TEMPLATE_URL
#define NOMENTA_TEMPLATE_URL "https://localhost:8443/nomenta/"
#endif

QString defaultTemplateUrl() { return QStringLiteral(NOMENTA_TEMPLATE_URL); }

void expose(QWidget* w, const QString& name, const QString& readable) {
  w->setObjectName(name);
  // A control that shows its own text is announced by that text as it stands
  // (a caption that changes is announced changed): it gets no fixed name.
  const auto* button = qobject_cast<QAbstractButton*>(w);
  // An icon-only button, whose text is empty, counts as showing no text, so it gets readable as
  // its accessible name.
  const bool ownText = (button && !button->text().isEmpty()) || qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w);
  if (!ownText) w->setAccessibleName(readable);
  w->setAccessibleDescription(name);
}

QLineEdit* labelledLine(QWidget* parent, const QString& name, const QString& caption, const QRect& labelArea,
                        const QRect& fieldArea, QLabel** label) {
  auto* l = new QLabel(caption, parent);
  l->setTextFormat(Qt::PlainText);
  l->setObjectName(QStringLiteral("lbl_") + name);
  l->setGeometry(labelArea);
  auto* edit = new QLineEdit(parent);
  expose(edit, name, caption.trimmed());
  edit->setGeometry(fieldArea);
  l->setBuddy(edit);
  if (label) *label = l;
  return edit;
}

void fixedDialog(QWidget* window, const QString& name, const QString& caption) {
  expose(window, name, caption.trimmed());
  window->setWindowTitle(caption);
  // setWindowFlags replaces every earlier flag and, as Qt documents, hides a visible widget, so
  // this belongs before the window is shown.
  window->setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint);
}

QPushButton* boldButton(QWidget* parent, const QString& name, const QString& caption, const QRect& area) {
  auto* b = new QPushButton(caption, parent);
  expose(b, name, caption);
  QFont bold = b->font();
  bold.setBold(true);
  b->setFont(bold);
  b->setGeometry(area);
  return b;
}

QLabel* boldLabel(QWidget* parent, const QString& text, const QRect& area, const QString& name) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);  // what it shows may come from outside: never markup
  if (!name.isEmpty()) l->setObjectName(name);
  QFont bold = l->font();
  bold.setBold(true);
  l->setFont(bold);
  l->setGeometry(area);
  return l;
}

QStringList typedValues(const QWidget* window) {
  QStringList out;
  // findChildren walks the whole tree, nested boxes included, in creation order; restoring works
  // only if the new window creates its boxes in the same order.
  for (const QLineEdit* box : window->findChildren<QLineEdit*>()) out << box->text();
  return out;
}

void restoreTypedValues(QWidget* window, const QStringList& values) {
  const QList<QLineEdit*> boxes = window->findChildren<QLineEdit*>();
  // Pairs by position and stops at the shorter list, so extra values or extra boxes are left
  // alone.
  for (qsizetype i = 0; i < boxes.size() && i < values.size(); ++i) boxes[i]->setText(values[i]);
}

QByteArray asciiBody(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (auto it = text.cbegin(); it != text.cend(); ++it) {
    char32_t cp = it->unicode();
    // A surrogate pair becomes one reference: U+1F600 is written as &#128512;, not as two halves.
    // A lone surrogate is written as its own code unit.
    if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(*it, *(it + 1));
      ++it;
    }
    // For example, "é" (U+00E9) becomes the six bytes &#233;.
    if (cp < 128)
      out.append(static_cast<char>(cp));
    else
      out.append("&#" + QByteArray::number(static_cast<quint32>(cp)) + ';');
  }
  return out;
}

QString serverFailureText() {
  return QStringLiteral(
      "Server non raggiungibile o errore di sistema.\r\n\r\nVerificare la correttezza dell'epp url "
      "nell'area settings e l'abilitazione sui sistemi del NIC dell'indirizzo IP attualmente in uso.");
}

void centerForm(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->geometry();
  const QSize size = window->frameGeometry().size();
  // Worked case: a 1920-pixel-wide screen at x 0 and an 800-pixel-wide frame put the window at x
  // 560.
  window->move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

QString appPath() {
  QString dir = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
  if (!dir.endsWith(QDir::separator())) dir += QDir::separator();
  return dir;
}

int ctrlnum(int n) { return n > 0 ? n : 1; }

QString escapeAmp(const QString& text) {
  QString s = text;
  // The & goes first; done later, it would turn the &lt; and &gt; just written into &amp;lt; and
  // &amp;gt;.
  s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
  s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
  s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
  return s;
}

QString strRnd(double random, const QDateTime& now) {
  // With nine decimals, 0.123456789 gives "0123456789" once the dot goes. The time's slashes and
  // blank are removed, but its colons stay.
  QString s = QString::number(random, 'f', 9) + now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
  s.remove(QLatin1Char(','));
  s.remove(QLatin1Char('.'));
  s.remove(QLatin1Char('/'));
  s.remove(QLatin1Char(' '));
  return s;
}

bool isEmailValid(const QString& text) {
  static const QRegularExpression re(QStringLiteral("^[a-z0-9._%+-]+@[a-z0-9.-]+\\.[a-z]{2,}$"),
                                     QRegularExpression::CaseInsensitiveOption);
  return re.match(text).hasMatch();
}
