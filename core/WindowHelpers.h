#pragma once
#include <QString>
#include <QStringList>

#include <initializer_list>

class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class QWidget;

// Helpers that build and place the windows and their controls.

// Names a control for UI automation and screen readers: its object name, the
// name as its accessible description and, for a control that shows no text of
// its own (a text box named by its label, a check box whose caption is a
// label beside it), readable as its accessible name. Buttons with a caption,
// labels and frames are announced by the text they show at the time.
void expose(QWidget* w, const QString& name, const QString& readable);

// Names a window for automation (object name and accessible description) and
// gives it its caption. Screen readers announce its title as it stands.
void nameWindow(QWidget* window, const QString& name, const QString& caption);

// A text box named for automation with its caption in a label beside it: the
// label ("lbl_" + name) is the box's buddy and the caption its accessible name.
// label, when given, receives the label.
QLineEdit* labelledLine(QWidget* parent, const QString& name, const QString& caption, const QRect& labelArea,
                        const QRect& fieldArea, QLabel** label = nullptr);

// Makes a widget a fixed-size window with a title bar and a close button only.
void fixedDialog(QWidget* window, const QString& name, const QString& caption);

// A bold push button, named for automation.
QPushButton* boldButton(QWidget* parent, const QString& name, const QString& caption, const QRect& area);

// A bold label showing its text as text; name, when given, is its object name.
QLabel* boldLabel(QWidget* parent, const QString& text, const QRect& area, const QString& name = QString());

// What the operator typed in a window's text boxes, in their order, and the
// same put back into a new window of the same kind.
QStringList typedValues(const QWidget* window);
void restoreTypedValues(QWidget* window, const QStringList& values);

// Enter in a text box of the window presses its main button (the first of
// mainButtons that is shown and enabled); Escape closes the window as its
// title bar's button does.
void bindKeys(QWidget* window, std::initializer_list<QPushButton*> mainButtons);

// Placing windows. A window always lies wholly on the available area of its
// screen, its frame included: a sizable window too large for it is made
// smaller first.
void fitOnScreen(QWidget* window);
void keepOnScreen(QWidget* window);
// Centres a window on its screen.
void centerForm(QWidget* window);
// Places a window as it first shows: where it was left (kPlaced), else
// centred; wholly on the screen either way.
void placeOnOpening(QWidget* window);
// Places a window opened from another a little below and to the right of it.
void placeBeside(QWidget* window, const QWidget* opener);

// Keeps a window's size and place between runs in the window file (an INI
// file), under its object name: restores them now (kept on the screen as it
// is today) and saves them whenever the window is hidden. True when they were
// restored; the window then has the property kPlaced.
bool rememberGeometry(QWidget* window, const QString& file);
inline constexpr const char* kPlaced = "nomentaPlaced";

// A computed control size: n when n > 0, otherwise 1.
int ctrlnum(int n);

// Twips (1/1440 inch) to pixels, 15 twips a pixel.
constexpr int twips(int t) { return t / 15; }
