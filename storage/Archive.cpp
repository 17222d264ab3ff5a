/*
 * Picks the message archive from the settings row. It returns the local database connection unless
 * the shared-archive flag column exists and is set; otherwise it builds a shared archive from the
 * row's server fields.
 */
#include "storage/Archive.h"

#include "storage/Cipher.h"
#include "storage/Database.h"
#include "storage/SharedArchive.h"

namespace storage {

std::unique_ptr<Archive> openArchive(const QString& appPath) {
  auto local = std::make_unique<Connection>(appPath);
  const QSqlRecord row = local->settingsRow();
  // A database made before the shared archive has no column for it: local.
  if (row.indexOf(QStringLiteral("archivio_condiviso")) < 0 || !flag(row, QStringLiteral("archivio_condiviso")))
    return local;
  SharedSettings s;
  s.host = text(row, QStringLiteral("pg_host")).trimmed();
  bool ok = false;
  s.port = text(row, QStringLiteral("pg_porta")).toInt(&ok);
  // A port that is not a number or is out of range, e.g. empty or 70000, falls back to 5432.
  if (!ok || s.port < 1 || s.port > 65535) s.port = 5432;
  s.database = text(row, QStringLiteral("pg_database")).trimmed();
  s.user = text(row, QStringLiteral("pg_utente")).trimmed();
  // Deciphered with the program's default key.
  s.password = EnDeCrypt(text(row, QStringLiteral("pg_password")));
  const QString mode = text(row, QStringLiteral("pg_ssl")).trimmed();
  // An empty mode keeps SharedSettings' own default.
  if (!mode.isEmpty()) s.sslMode = mode;
  s.registrar = text(row, QStringLiteral("registrar"));
  return std::make_unique<SharedArchive>(s);
}

}  // namespace storage
