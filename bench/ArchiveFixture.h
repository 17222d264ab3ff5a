/*
 * Builds and caches a SQLite archive of synthetic poll answers for the benchmarks. pollAnswer
 * makes the XML for message i. makeArchive writes messages 1..n into T_messaggi of a file freshly
 * created from the schema. ensureArchive counts the rows of an existing file and calls makeArchive
 * only when that count is not n. Each step opens its own named QSQLITE connection through FileDb,
 * so two FileDbs with the same name must not be alive at once: the second addDatabase would
 * replace the first.
 */
#pragma once
// The archive the benchmarks read: a file of realistic poll answers (about
// 1 KB each, five kinds, 2% mentioning one domain), made once and kept.
#include "bench/BenchSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <algorithm>
#include <cstdio>

namespace {

// Every message whose number is a multiple of 50 names this domain, so an archive of n messages
// holds exactly n / 50 of them, e.g. 20,000 in a million.
const char* const kTerm = "dominio-ricercato.it";
// In the oldest 2% of the messages only.
const char* const kOldTerm = "dominio-storico.it";

// A poll answer of one of five kinds, about 1 KB.
QString pollAnswer(int i) {
  // Every multiple of 50 is also a multiple of 5, so the searched domain only ever lands in the
  // kind 0 answer. Other numbers get a name of their own, such as esempio-7.it.
  const QString domain = i % 50 == 0 ? QString::fromLatin1(kTerm) : QStringLiteral("esempio-%1.it").arg(i);
  QString body;
  // The kind cycles with i: i = 7 gives 7 % 5 = 2, the password reminder, which carries no domain
  // at all.
  switch (i % 5) {
    case 0:
      body = QStringLiteral(
                 "<extension><extdom:chgStatusMsgData xmlns:extdom=\"http://www.nic.it/ITNIC-EPP/extdom-2.0\">"
                 "<extdom:name>%1</extdom:name><extdom:targetStatus><domain:status s=\"pendingDelete\"/>"
                 "<rgp:rgpStatus s=\"redemptionPeriod\"/></extdom:targetStatus></extdom:chgStatusMsgData></extension>")
                 .arg(domain);
      break;
    case 1:
      body = QStringLiteral(
                 "<resData><domain:trnData><domain:name>%1</domain:name><domain:trStatus>pending</domain:trStatus>"
                 "<domain:reID>ALTRO-REG</domain:reID><domain:reDate>2024-03-01T10:20:00.000+01:00</domain:reDate>"
                 "<domain:acID>DEMO-REG</domain:acID><domain:acDate>2024-03-06T10:20:00.000+01:00</domain:acDate>"
                 "</domain:trnData></resData>")
                 .arg(domain);
      break;
    case 2:
      body = QStringLiteral(
          "<extension><extepp:passwdReminder xmlns:extepp=\"http://www.nic.it/ITNIC-EPP/extepp-2.0\">"
          "<extepp:exDate>2024-09-01T00:00:00.000+02:00</extepp:exDate></extepp:passwdReminder></extension>");
      break;
    case 3:
      body = QStringLiteral(
                 "<extension><extdom:dnsErrorMsgData xmlns:extdom=\"http://www.nic.it/ITNIC-EPP/extdom-2.0\">"
                 "<extdom:domain>%1</extdom:domain><extdom:status>FAILED</extdom:status>"
                 "<extdom:test status=\"FAILED\" name=\"NameserversResolvable\"/></extdom:dnsErrorMsgData></extension>")
                 .arg(domain);
      break;
    default:
      body = QStringLiteral(
                 "<extension><extdom:simpleMsgData xmlns:extdom=\"http://www.nic.it/ITNIC-EPP/extdom-2.0\">"
                 "<extdom:name>%1</extdom:name></extdom:simpleMsgData></extension>")
                 .arg(domain);
  }
  // All kinds share this envelope. i fills the queue id, the message text and both transaction
  // ids, and the queue count falls as i grows (1,000,000 - i), so no two answers are identical.
  QString xml = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><epp "
                    "xmlns=\"urn:ietf:params:xml:ns:epp-1.0\" xmlns:domain=\"urn:ietf:params:xml:ns:domain-1.0\" "
                    "xmlns:rgp=\"urn:ietf:params:xml:ns:rgp-1.0\"><response><result code=\"1301\"><msg>Command "
                    "completed successfully; ack to dequeue</msg></result><msgQ count=\"%1\" id=\"%2\"><qDate>"
                    "2024-03-01T10:20:00.000+01:00</qDate><msg>Messaggio di servizio numero %2</msg></msgQ>")
                    .arg(1000000 - i)
                    .arg(i) +
                body +
                QStringLiteral(
                    "<trID><clTRID>NOM-%1-AB12CD34EF</clTRID><svTRID>RSV-%1-0000000000</svTRID></trID>"
                    "</response></epp>")
                    .arg(i);
  while (xml.size() < 1000) xml.insert(xml.size() - 17, QLatin1Char(' '));
  // The loop above pads short answers to 1,000 characters with blanks inserted 17 characters from
  // the end. That is just before the closing </response></epp>, so the XML stays well formed;
  // longer answers are left as they are.
  return xml;
}

// A connection of the bench's own to a file, closed and removed at the end
// of its scope (after the queries declared below it).
struct FileDb {
  QString name;
  QSqlDatabase db;
  bool open;
  FileDb(const QString& file, const QString& connection)
      : name(connection), db(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection)) {
    db.setDatabaseName(file);
    open = db.open();
  }
  ~FileDb() {
    db.close();
    // The handle is dropped before removeDatabase, since Qt removes a connection cleanly only once
    // no QSqlDatabase still refers to it.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
  }
};

void makeArchive(const QString& file, int n) {
  // The old file goes first so the schema is applied to a new, empty file.
  QFile::remove(file);
  createDatabase(file);
  FileDb f(file, QStringLiteral("make"));
  QSqlDatabase& db = f.db;
  QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = WAL;"));
  // Rows go in 20,000 per transaction, with one prepared statement per chunk: for n = 50,000 the
  // chunks start at 1, 20,001 and 40,001, and the last one stops at n.
  const int chunk = 20000;
  for (int start = 1; start <= n; start += chunk) {
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO T_messaggi (id, data, msg, xml) VALUES (?, ?, ?, ?)"));
    for (int i = start; i < start + chunk && i <= n; ++i) {
      q.addBindValue(i);
      q.addBindValue(QStringLiteral("2024-03-01 10:20:00/000"));
      q.addBindValue(QStringLiteral("Messaggio di servizio numero %1").arg(i));
      q.addBindValue(pollAnswer(i));
      q.exec();
    }
    db.commit();
    // The \r rewrites one terminal line, and the min caps the last figure, so n = 50,000 ends with
    // 50000/50000 rather than 60000.
    std::fprintf(stderr, "\r%d/%d", std::min(start + chunk - 1, n), n);
  }
  std::fprintf(stderr, "\n");
  // The checkpoint moves everything out of the -wal file and empties it, and DELETE mode then
  // leaves a single file, so a plain copy of the archive carries every row.
  QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
  QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = DELETE;"));
}

// The archive file of n messages at `file`: reused when it holds as many,
// made again otherwise.
inline void ensureArchive(const QString& file, int n) {
  // -1 stands for unknown: a missing file, one that does not open, or one without the table all
  // leave it, and the archive is then made again.
  int have = -1;
  if (QFileInfo::exists(file)) {
    FileDb f(file, QStringLiteral("check"));
    QSqlQuery q(f.db);
    if (f.open && q.exec(QStringLiteral("SELECT COUNT(*) FROM T_messaggi")) && q.next()) have = q.value(0).toInt();
  }
  if (have != n) {
    QElapsedTimer t;
    t.start();
    makeArchive(file, n);
    std::printf("archive made: %d messages in %.0f s\n", n, t.elapsed() / 1000.0);
  }
}

}  // namespace
