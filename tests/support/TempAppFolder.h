#pragma once
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <utility>
#include <vector>

// A program folder for one test: database/database.db made from the project's
// schema, and certs/ for the local CA.
class TempAppFolder {
 public:
  explicit TempAppFolder(bool withDatabase = true);

  // With a trailing separator, as the program's folder is.
  QString path() const { return dir_.path() + QStringLiteral("/"); }
  QString dbFile() const { return path() + QStringLiteral("database/database.db"); }
  QString certsDir() const { return path() + QStringLiteral("certs"); }

  // Direct access to the file, outside the program's own connections.
  void exec(const QString& sql, const QVariantList& values = {}) const;
  QVariant value(const QString& sql, const QVariantList& values = {}) const;
  // The archive as an older database has it: no search index, and no
  // triggers keeping one.
  void withoutSearchIndex() const;
  // Sets columns of the settings row.
  void setSettings(const std::vector<std::pair<QString, QVariant>>& columns) const;

 private:
  QTemporaryDir dir_;
};
