/*
 * Runs a throwaway PostgreSQL cluster under /tmp: the constructor makes the folder, runs initdb
 * and starts the server, each program through run(), which keeps the failure text in error_. Each
 * step stops at its first failure, so started() is true only when all succeeded. restart and the
 * destructor stop the server abruptly, and the destructor deletes the folder.
 */
#include "tests/support/PgServer.h"

#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

namespace {

const char* const kBin = "/usr/lib/postgresql/15/bin/";

}  // namespace

PgServer::PgServer() {
  // As root the cluster belongs to postgres; otherwise to the calling user, whose name stays empty
  // when getpwuid finds none.
  asPostgres_ = ::geteuid() == 0;
  if (asPostgres_) {
    user_ = QStringLiteral("postgres");
  } else if (const passwd* pw = ::getpwuid(::geteuid())) {
    user_ = QString::fromLocal8Bit(pw->pw_name);
  }
  // A short path: a Unix socket's path is limited to about 100 bytes.
  root_ = QStringLiteral("/tmp/nomenta-pg-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
  dataDir_ = root_ + QStringLiteral("/data");
  socketDir_ = root_ + QStringLiteral("/sock");
  // mkpath also makes root_, which holds the data, the socket and the log.
  if (!QDir().mkpath(socketDir_)) {
    error_ = QStringLiteral("cannot make ") + socketDir_;
    return;
  }
  if (asPostgres_ && !run(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("postgres:postgres"), root_}))
    return;
  // -A trust with -U user_ lets that user log in over the socket with no password, as
  // createDatabase does.
  if (!run(QString::fromLatin1(kBin) + QStringLiteral("initdb"),
           {QStringLiteral("-D"), dataDir_, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"),
            QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("-U"), user_}))
    return;
  started_ = start();
}

bool PgServer::start() {
  // listen_addresses='' turns off TCP; with -k the port only names the socket file inside
  // socketDir_, so servers in separate folders share kPort without clashing. -w waits up to 60 s
  // for readiness.
  const QString options = QStringLiteral("-c listen_addresses='' -k %1 -p %2 -c fsync=off -c max_connections=60")
                              .arg(socketDir_)
                              .arg(kPort);
  return run(
      QString::fromLatin1(kBin) + QStringLiteral("pg_ctl"),
      {QStringLiteral("start"), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-D"),
       dataDir_, QStringLiteral("-o"), options, QStringLiteral("-l"), root_ + QStringLiteral("/log")});
}

PgServer::~PgServer() {
  if (started_)
    run(QString::fromLatin1(kBin) + QStringLiteral("pg_ctl"),
        {QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-D"), dataDir_});
  if (!root_.isEmpty()) QDir(root_).removeRecursively();
}

bool PgServer::restart() {
  // The stop's result is not checked, so a server already down still gets a fresh start.
  run(QString::fromLatin1(kBin) + QStringLiteral("pg_ctl"),
      {QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-D"), dataDir_});
  started_ = start();
  return started_;
}

bool PgServer::run(const QString& program, const QStringList& args, QString* output) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  // The server's programs refuse root: they run as postgres.
  if (asPostgres_ && program.startsWith(QString::fromLatin1(kBin)))
    p.start(QStringLiteral("runuser"),
            QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} + args);
  else
    p.start(program, args);
  // Success needs a normal exit with code 0 within 120 s; error_ keeps at most the last 2000
  // characters of the merged output.
  const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  const QString out = QString::fromLocal8Bit(p.readAll());
  if (output) *output = out;
  if (!ok) error_ = program + QStringLiteral(": ") + out.right(2000);
  return ok;
}

bool PgServer::createDatabase(const QString& name) {
  const QString connection = QStringLiteral("pgserver-admin-") + QUuid::createUuid().toString(QUuid::Id128);
  bool ok = false;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
    // A folder path as host makes the driver connect over the Unix socket in it.
    db.setHostName(socketDir_);
    db.setPort(kPort);
    db.setUserName(user_);
    db.setDatabaseName(QStringLiteral("postgres"));
    if (db.open()) {
      QSqlQuery q(db);
      ok = q.exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
      if (!ok) error_ = q.lastError().text();
    } else {
      error_ = db.lastError().text();
    }
    db.close();
  }
  QSqlDatabase::removeDatabase(connection);
  return ok;
}
