#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QRect;
class QWidget;

// Helpers every window uses.

// Names a control for UI automation and screen readers: its object name, the
// name as its accessible description and, for a control that shows no text of
// its own (a text box named by its label, a check box whose caption is a
// label beside it), readable as its accessible name. Buttons with a caption,
// labels and frames are announced by the text they show at the time.
void expose(QWidget* w, const QString& name, const QString& readable);

// A text box named for automation with its caption in a label beside it: the
// label ("lbl_" + name) is the box's buddy and the caption its accessible name.
// label, when given, receives the label.
QLineEdit* labelledLine(QWidget* parent, const QString& name, const QString& caption, const QRect& labelArea,
                        const QRect& fieldArea, QLabel** label = nullptr);

// Makes a widget a fixed-size window with a title bar and a close button only,
// named for automation after its caption.
void fixedDialog(QWidget* window, const QString& name, const QString& caption);

// A bold push button, named for automation.
class QPushButton;
QPushButton* boldButton(QWidget* parent, const QString& name, const QString& caption, const QRect& area);

// A bold label; name, when given, is its object name.
QLabel* boldLabel(QWidget* parent, const QString& text, const QRect& area, const QString& name = QString());

// What the operator typed in a window's text boxes, in their order, and the
// same put back into a new window of the same kind.
QStringList typedValues(const QWidget* window);
void restoreTypedValues(QWidget* window, const QStringList& values);

// Centres a window on its screen.
void centerForm(QWidget* window);

// The program's folder with exactly one trailing separator.
QString appPath();

// A computed control size: n when n > 0, otherwise 1.
int ctrlnum(int n);

// Makes a value safe as XML text: "&" first, then "<" and ">".
QString escapeAmp(const QString& text);

// The token used as client transaction id and as cache breaker: a random number
// in [0, 1) and the date and time, without ",", ".", "/" and blanks.
QString strRnd(double random, const QDateTime& now);

// A command as ASCII: every character above 127 as a numeric character
// reference, so that it means the same to a server reading UTF-8 or ISO-8859-1.
QByteArray asciiBody(const QString& text);

// What the operator is told when the registry cannot be reached.
QString serverFailureText();

// Whether the text is a plausible e-mail address.
bool isEmailValid(const QString& text);

// Twips (1/1440 inch) to pixels, 15 twips a pixel.
constexpr int twips(int t) { return t / 15; }
