#pragma once
#include <QList>
#include <QString>

// The registry's report of a DNS check, as a message brings it
// (extdom:dnsErrorMsgData, extdom:dnsWarningMsgData, extsecDNS:secDnsErrorMsgData):
// every test and its result for each name server, as a table.
namespace dnsreport {

struct Row {
  QString nameserver;  // for a test of DS records, the record the line is about
  QString test;
  QString result;  // in words: "superato", "avviso", "non superato", "non eseguito"
  QString detail;
};

struct Report {
  QString title;  // "Controllo DNS di esempio.it: non superato"
  QList<Row> rows;
};

// The reports a message carries; none when it carries no check.
QList<Report> read(const QString& xml);
// The reports as HTML tables (every value escaped), and as plain-text tables.
QString html(const QList<Report>& reports);
QString text(const QList<Report>& reports);

}  // namespace dnsreport
