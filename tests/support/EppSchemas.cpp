/*
 * Checks EPP documents against the registry schemas by writing each one to a temporary file and
 * running xmllint on it with the schema file from schemaFile.
 */
#include "tests/support/EppSchemas.h"

#include "tests/support/TestTls.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

QString schemaFile() {
  const QByteArray env = qgetenv("NOMENTA_EPP_SCHEMAS");
  const QString dir = env.isEmpty() ? QString::fromStdString(sourceDir()) + QStringLiteral("/epp-schemas")
                                    : QString::fromLocal8Bit(env);
  return QDir(dir).absoluteFilePath(QStringLiteral("all.xsd"));
}

std::string schemaProblems(const std::string& xml) {
  // The folder and its file last only for this call.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("doc.xml"));
  QFile f(file);
  f.open(QIODevice::WriteOnly);
  f.write(QByteArray::fromStdString(xml));
  f.close();
  QProcess p;
  p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schemaFile(), file});
  p.waitForFinished(30000);
  // A document is valid only on a normal exit with code 0; a crash, a 30 s time-out or a failure
  // to start counts as a problem.
  if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
  const std::string said = p.readAllStandardError().toStdString();
  return said.empty() ? std::string("xmllint did not run") : said;
}
