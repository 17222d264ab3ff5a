#pragma once
#include <QString>
#include <QStringList>

// A private PostgreSQL 15 server for a test: a cluster made by initdb in a
// folder of its own, started by pg_ctl on a Unix socket in that folder (no
// TCP port), stopped and removed when the object goes. Run as root, the
// server runs as the system user postgres, which owns the folder.
class PgServer {
 public:
  PgServer();
  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  bool started() const { return started_; }
  // Why it did not start.
  QString error() const { return error_; }
  // Where a client connects: the socket's folder (as a host) and the port
  // that names the socket.
  QString host() const { return socketDir_; }
  int port() const { return kPort; }
  // The superuser, who logs in without a password over the socket.
  QString user() const { return user_; }
  // The cluster's folder: every byte the server keeps.
  QString dataDir() const { return dataDir_; }
  // Creates an empty database; false when it could not.
  bool createDatabase(const QString& name);
  // Stops the server at once, as a crash would (-m immediate), and starts it again.
  bool restart();

 private:
  static constexpr int kPort = 5432;
  bool run(const QString& program, const QStringList& args, QString* output = nullptr);
  bool start();
  QString root_, dataDir_, socketDir_, user_, error_;
  bool asPostgres_ = false;
  bool started_ = false;
};
