/*
 * Moves settings between database rows and the controls of a window. A fixed table gives each
 * column its kind, which decides the conversion both ways: flags are read as booleans and stored
 * as 1 or 0, secrets pass through EnDeCrypt on reading and on storing, and text passes as it is.
 * On reading, a row's value is converted and then shown in whichever control type the widget turns
 * out to be; on saving, the control's value is read back and converted for the row. Controls are
 * looked up by object name, and a missing one throws.
 */
#include "core/SettingsRow.h"

#include "storage/Cipher.h"
#include "storage/Database.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <stdexcept>

namespace settingsrow {

// Built once on first call and shared by every caller; the entries keep this order.
const std::vector<Column>& columns() {
  static const std::vector<Column> table = {
      {"registrar", Kind::Text, "registrar", "registrar", true},
      {"password", Kind::Secret, "password", "password", false},
      {"eppurl", Kind::Text, "eppurl", "eppurl", false},
      {"ns1", Kind::Text, "ns1", nullptr, false},
      {"ns2", Kind::Text, "ns2", nullptr, false},
      {"ns3", Kind::Text, "ns3", nullptr, false},
      {"ns4", Kind::Text, "ns4", nullptr, false},
      {"ns5", Kind::Text, "ns5", nullptr, false},
      {"ns6", Kind::Text, "ns6", nullptr, false},
      {"techid", Kind::Text, "techid", nullptr, false},
      {"autologin", Kind::Flag, "Check1", nullptr, false},
      {"chkmsg", Kind::Flag, "Check2", nullptr, false},
      {"lingua", Kind::Text, "lingua", "lang", true},
      {"inoltra", Kind::Flag, "inoltra", "inoltra", true},
      {"not_mittente", Kind::Text, "not_mittente", "not_mittente", true},
      {"not_destinatario", Kind::Text, "not_destinatario", "not_destinatario", true},
      {"not_smtp", Kind::Text, "not_smtp", "not_smtp", true},
      {"autenticazione", Kind::Flag, "autenticazione", "autenticazione", true},
      {"not_user", Kind::Text, "not_user", "not_user", true},
      {"not_password", Kind::Secret, "not_password", "not_password", true},
      {"not_porta", Kind::Text, "not_porta", "not_porta", true},
      {"utilizzaSSL", Kind::Flag, "utilizzaSSL", "utilizzaSSL", true},
      {"dnssec", Kind::Flag, "dnssec", "dnssec", true},
      {"archivio_condiviso", Kind::Flag, "archivio_condiviso", nullptr, false},
      {"pg_host", Kind::Text, "pg_host", nullptr, false},
      {"pg_porta", Kind::Text, "pg_porta", nullptr, false},
      {"pg_database", Kind::Text, "pg_database", nullptr, false},
      {"pg_utente", Kind::Text, "pg_utente", nullptr, false},
      {"pg_password", Kind::Secret, "pg_password", nullptr, false},
      {"pg_ssl", Kind::Text, "pg_ssl", nullptr, false},
      {"giornale_giorni", Kind::Text, "giornale_giorni", nullptr, false},
  };
  return table;
}

// The Text case breaks out of the switch, so every kind is handled and plain text is read after
// it.
QVariant shown(const Column& c, const QSqlRecord& row) {
  const QString name = QString::fromLatin1(c.name);
  switch (c.kind) {
    case Kind::Flag:
      return storage::flag(row, name);
    case Kind::Secret:
      return EnDeCrypt(storage::text(row, name));
    case Kind::Text:
      break;
  }
  return storage::text(row, name);
}

// The control's type is tried in turn, and a widget that is none of the three is left unchanged. A
// combo box without the value shows its first entry, because findText's -1 is raised to 0.
void show(QWidget* control, const QVariant& value) {
  if (auto* box = qobject_cast<QCheckBox*>(control))
    box->setChecked(value.toBool());
  else if (auto* list = qobject_cast<QComboBox*>(control))
    list->setCurrentIndex(std::max(0, list->findText(value.toString())));  // an unknown value: the first, the safest
  else if (auto* edit = qobject_cast<QLineEdit*>(control))
    edit->setText(value.toString());
}

// Any other widget gives an invalid QVariant, which stored() turns into 0 for a flag and an empty
// string for text.
QVariant held(QWidget* control) {
  if (auto* box = qobject_cast<QCheckBox*>(control)) return box->isChecked();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* list = qobject_cast<QComboBox*>(control)) return list->currentText();
  return {};
}

// The inverse of shown(): a checked box becomes 1 and an unchecked one 0, and a secret goes
// through the same EnDeCrypt call as on reading.
QVariant stored(const Column& c, QWidget* control) {
  const QVariant v = held(control);
  switch (c.kind) {
    case Kind::Flag:
      return v.toBool() ? 1 : 0;
    case Kind::Secret:
      return EnDeCrypt(v.toString());
    case Kind::Text:
      break;
  }
  return v.toString();
}

// Throws std::logic_error naming the control when the window has no child with that object name,
// so a table entry without its control fails at once.
QWidget* control(QWidget* window, const char* name) {
  auto* w = window->findChild<QWidget*>(QString::fromLatin1(name));
  if (!w) throw std::logic_error(std::string("no control ") + name);
  return w;
}

}  // namespace settingsrow
