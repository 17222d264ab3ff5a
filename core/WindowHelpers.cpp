#include "core/WindowHelpers.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QWidget>

#include <algorithm>

void expose(QWidget* w, const QString& name, const QString& readable) {
  w->setObjectName(name);
  // A control that shows its own text is announced by that text as it stands
  // (a caption that changes is announced changed): it gets no fixed name.
  const auto* button = qobject_cast<QAbstractButton*>(w);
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

void nameWindow(QWidget* window, const QString& name, const QString& caption) {
  // No fixed accessible name: a window is announced by its title as it
  // stands, so a caption that changes is announced changed.
  window->setObjectName(name);
  window->setAccessibleDescription(name);
  window->setWindowTitle(caption);
}

void fixedDialog(QWidget* window, const QString& name, const QString& caption) {
  nameWindow(window, name, caption);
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
  for (const QLineEdit* box : window->findChildren<QLineEdit*>()) out << box->text();
  return out;
}

void restoreTypedValues(QWidget* window, const QStringList& values) {
  const QList<QLineEdit*> boxes = window->findChildren<QLineEdit*>();
  for (qsizetype i = 0; i < boxes.size() && i < values.size(); ++i) boxes[i]->setText(values[i]);
}

namespace {

// The frame the window manager adds around a window: as it is once shown,
// else room for a title bar and borders.
QMargins frameOf(const QWidget* w) {
  if (w->isVisible()) {
    const QRect f = w->frameGeometry(), g = w->geometry();
    const QMargins m(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
    if (!m.isNull()) return m;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return m;
  }
  return QMargins(4, 30, 4, 4);
}

QRect availableArea(const QWidget* w) {
  QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// Where a window of this outer size lies on the area: wholly on it, its title
// bar first when it cannot be.
QPoint clampedOnto(const QRect& area, QPoint at, const QSize& outer) {
  at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
  at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
  return at;
}

}  // namespace

void fitOnScreen(QWidget* window) {
  const QRect area = availableArea(window);
  if (area.isEmpty()) return;
  const QMargins m = frameOf(window);
  const QSize room(area.width() - m.left() - m.right(), area.height() - m.top() - m.bottom());
  if (window->minimumSize() != window->maximumSize())
    window->resize(window->size().boundedTo(room).expandedTo(window->minimumSize()));
  keepOnScreen(window);
}

void keepOnScreen(QWidget* window) {
  const QRect area = availableArea(window);
  if (area.isEmpty()) return;
  const QMargins m = frameOf(window);
  const QSize outer = window->size().grownBy(m);
  window->move(clampedOnto(area, window->pos(), outer));
}

void centerForm(QWidget* window) {
  fitOnScreen(window);
  const QRect area = availableArea(window);
  if (area.isEmpty()) return;
  const QSize outer = window->size().grownBy(frameOf(window));
  const QPoint centred(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
  window->move(clampedOnto(area, centred, outer));
}

void placeOnOpening(QWidget* window) {
  if (window->property(kPlaced).toBool())
    keepOnScreen(window);
  else
    centerForm(window);
}

void placeBeside(QWidget* window, const QWidget* opener) {
  fitOnScreen(window);
  window->move(opener->pos() + QPoint(32, 32));
  keepOnScreen(window);
}

void bindKeys(QWidget* window, std::initializer_list<QPushButton*> mainButtons) {
  const QList<QPushButton*> buttons(mainButtons);
  auto press = [buttons] {
    for (QPushButton* b : buttons)
      if (b->isVisible() && b->isEnabled()) {
        b->click();
        return;
      }
  };
  for (QLineEdit* box : window->findChildren<QLineEdit*>())
    if (!box->isReadOnly()) QObject::connect(box, &QLineEdit::returnPressed, window, press);
  for (QPushButton* b : buttons) b->setDefault(true);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
  escape->setObjectName(QStringLiteral("escapeCloses"));
  escape->setContext(Qt::WindowShortcut);
  QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

namespace {

// Keeps a window's size and place in the program's window file.
class GeometryKeeper : public QObject {
 public:
  GeometryKeeper(QWidget* window, QString file) : QObject(window), file_(std::move(file)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) {
      auto* w = static_cast<QWidget*>(watched);
      QSettings(file_, QSettings::IniFormat).setValue(w->objectName() + QStringLiteral("/geometry"), w->saveGeometry());
    }
    return false;
  }

 private:
  QString file_;
};

}  // namespace

bool rememberGeometry(QWidget* window, const QString& file) {
  window->installEventFilter(new GeometryKeeper(window, file));
  const QByteArray saved =
      QSettings(file, QSettings::IniFormat).value(window->objectName() + QStringLiteral("/geometry")).toByteArray();
  if (saved.isEmpty() || !window->restoreGeometry(saved)) return false;
  // The screen may have changed since: the window comes back wholly on it.
  fitOnScreen(window);
  window->setProperty(kPlaced, true);
  return true;
}

int ctrlnum(int n) { return n > 0 ? n : 1; }
