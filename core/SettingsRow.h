#pragma once
#include <QSqlRecord>
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

class QWidget;

// The columns of the settings row, in the order the settings window writes
// them, with the control that edits each one in the settings window and the
// hidden field of the main window that carries it at run time. Loading, saving
// and handing the values over all read this one table.
namespace settingsrow {

enum class Kind {
  Text,    // a text box, stored as its text
  Secret,  // a password box, stored enciphered
  Flag,    // a check box, stored as 0 or 1
};

struct Column {
  const char* name;  // column of T_setting
  Kind kind;
  const char* control;  // object name of the settings window's control
  const char* field;    // object name of the main window's hidden field; nullptr: not handed over
  bool atStart;         // the main window loads it at start-up (the others at the settings check)
};

const std::vector<Column>& columns();

// The value a control shows for a column of the row (deciphered, a flag as a
// boolean); a Null column shows as empty or unchecked.
QVariant shown(const Column& c, const QSqlRecord& row);
// Puts a shown value into a line edit or check box.
void show(QWidget* control, const QVariant& value);
// What a control holds: the text of a line edit, the state of a check box.
QVariant held(QWidget* control);
// The value to store for what a control holds.
QVariant stored(const Column& c, QWidget* control);

// The control with the given object name among a window's children; throws
// std::logic_error when absent (a table that names no control is a bug).
QWidget* control(QWidget* window, const char* name);

}  // namespace settingsrow
