#pragma once
#include <QList>
#include <QString>

// DS records (the dsData interface of secDNS-1.1) as the windows edit them.
namespace dnssec {

// The most DS records the registry takes for one domain.
inline constexpr int kMaxRecords = 6;

struct Choice {
  int number;
  const char* name;
  int digestChars;  // digest types: the hex characters of a digest; algorithms: 0
};
// The algorithms and digest types the registry accepts, in list order.
const QList<Choice>& algorithms();
const QList<Choice>& digestTypes();
// "13 - ECDSAP256SHA256", as the lists show a choice.
QString caption(const Choice& c);

struct Record {
  int keyTag = 0;
  int alg = 0;
  int digestType = 0;
  QString digest;  // hex, upper case
  bool operator==(const Record&) const = default;
};

// Why a typed record cannot be sent (in the program's words), or nothing.
// The key tag is a number from 0 to 65535; the digest, blanks aside, is hex
// of the length of its type.
QString refused(const QString& keyTag, int alg, int digestType, const QString& digest);
// The record of typed values that refused() accepts.
Record record(const QString& keyTag, int alg, int digestType, const QString& digest);
// The dsData elements of records, for a template.
QString dsDataXml(const QList<Record>& records);
// The DS records of an info answer (secDNS:infData), at most a few hundred.
QList<Record> fromInfo(const QString& answer);

}  // namespace dnssec
