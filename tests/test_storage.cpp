// The stored-password cipher, its code page, and the local database.
#include "storage/Cipher.h"
#include "storage/Cp1252.h"
#include "storage/Database.h"
#include "tests/support/TempAppFolder.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

TEST(Cp1252, EveryByteHasOneCharacterAndComesBack) {
  for (int b = 0; b < 256; ++b) {
    const QChar c = cp1252::toChar(static_cast<unsigned char>(b));
    EXPECT_EQ(cp1252::toByte(c), b) << "byte " << b;
  }
  // The unassigned bytes stand for the control characters of the same value.
  for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(cp1252::toChar(b).unicode(), b);
  EXPECT_EQ(cp1252::toChar(0x80), QChar(0x20AC));  // euro sign
  EXPECT_EQ(cp1252::toChar(0x9F), QChar(0x0178));
  EXPECT_EQ(cp1252::toByte(QChar(0x03B1)), '?');  // Greek alpha
  EXPECT_EQ(cp1252::toByte(QChar(0x0080)), '?');  // C1 control that the page maps elsewhere
}

TEST(Cipher, OutputIndexJoinsTheDigits) {
  struct Case {
    int si, sj, t;
  };
  for (const Case c : {Case{12, 5, 125}, Case{0, 7, 7}, Case{1, 200, 176}, Case{255, 255, 23}, Case{0, 0, 0},
                       Case{25, 5, 255}, Case{9, 99, 999 % 256}}) {
    EXPECT_EQ(Cipher::outputIndex(c.si, c.sj), c.t) << c.si << "," << c.sj;
  }
}

// An independent reference of the stored format, byte by byte.
QByteArray reference(const QByteArray& plain, const QByteArray& key) {
  int s[256];
  for (int a = 0; a < 256; ++a) s[a] = a;
  int j = 0;
  for (int a = 0; a < 256; ++a) {
    j = (j + s[a] + static_cast<unsigned char>(key[a % key.size()])) % 256;
    std::swap(s[a], s[j]);
  }
  QByteArray out;
  int i = 0;
  j = 0;
  for (char ch : plain) {
    i = (i + 1) % 256;
    j = (j + s[i]) % 256;
    std::swap(s[i], s[j]);
    const int t = (QByteArray::number(s[i]) + QByteArray::number(s[j])).toLong() % 256;
    out.append(static_cast<char>(static_cast<unsigned char>(ch) ^ s[t]));
  }
  return out;
}

TEST(Cipher, MatchesTheStoredFormatAndIsNotTextbookRc4) {
  const QString plain = QStringLiteral("Segreto-2026!");
  const QString enc = EnDeCrypt(plain);
  EXPECT_EQ(cp1252::encode(enc), reference(cp1252::encode(plain), cp1252::encode(Cipher::kKey)));
  // Textbook RC4 uses (s[i] + s[j]) mod 256; the stored values would differ.
  int s[256];
  for (int a = 0; a < 256; ++a) s[a] = a;
  const QByteArray key = cp1252::encode(Cipher::kKey);
  for (int a = 0, j = 0; a < 256; ++a) {
    j = (j + s[a] + static_cast<unsigned char>(key[a % key.size()])) % 256;
    std::swap(s[a], s[j]);
  }
  QByteArray textbook;
  for (int n = 0, i = 0, j = 0; n < plain.size(); ++n) {
    i = (i + 1) % 256;
    j = (j + s[i]) % 256;
    std::swap(s[i], s[j]);
    textbook.append(static_cast<char>(plain.at(n).toLatin1() ^ s[(s[i] + s[j]) % 256]));
  }
  EXPECT_NE(cp1252::encode(enc), textbook);
}

TEST(Cipher, RoundTripsEveryWindows1252Character) {
  QString all;
  for (int b = 0; b < 256; ++b) all.append(cp1252::toChar(static_cast<unsigned char>(b)));
  const QString enc = EnDeCrypt(all);
  EXPECT_EQ(enc.size(), all.size());
  EXPECT_NE(enc, all);
  EXPECT_EQ(EnDeCrypt(enc), all);
  // Another key gives another text, and does not give the plain text back.
  EXPECT_NE(EnDeCrypt(enc, QStringLiteral("altra chiave")), all);
}

TEST(Cipher, EmptyPrefixRepeatAndForeignCharacters) {
  EXPECT_EQ(EnDeCrypt(QString()), QString());
  const QString a = EnDeCrypt(QStringLiteral("password"));
  EXPECT_EQ(EnDeCrypt(QStringLiteral("password")), a);  // the state is rebuilt on each call
  EXPECT_TRUE(EnDeCrypt(QStringLiteral("password-lunga")).startsWith(a));
  // A character outside the code page comes back as "?", the rest intact.
  EXPECT_EQ(EnDeCrypt(EnDeCrypt(QStringLiteral("pα€ss"))), QStringLiteral("p?€ss"));
}

TEST(Database, OpensReadWriteAndNeverCreates) {
  TempAppFolder folder(false);
  try {
    storage::Connection c(folder.path());
    FAIL() << "a missing database must not open";
  } catch (const storage::DbError& e) {
    EXPECT_FALSE(e.description().isEmpty());
  }
  EXPECT_FALSE(QFile::exists(folder.dbFile()));
}

TEST(Database, DeliveredRowAndCaseInsensitiveColumns) {
  TempAppFolder folder;
  storage::Connection c(folder.path());
  const QSqlRecord row = c.settingsRow();
  EXPECT_EQ(storage::text(row, QStringLiteral("registrar")), QStringLiteral("NOME-REG"));
  EXPECT_EQ(storage::text(row, QStringLiteral("LINGUA")), QStringLiteral("IT"));
  EXPECT_FALSE(storage::flag(row, QStringLiteral("autologin")));
  EXPECT_EQ(storage::text(row, QStringLiteral("not_password")), QString());
  EXPECT_THROW(storage::column(row, QStringLiteral("nonexistent")), storage::DbError);
  // The poll writes "Data"; the column is the same.
  c.exec(QStringLiteral("INSERT INTO T_messaggi (id, Data, msg, xml) VALUES (?, ?, ?, ?)"),
         {QStringLiteral("42"), QStringLiteral("2012-05-03 10:15:30"), QStringLiteral("m"), QStringLiteral("<x/>")});
  const auto rows = c.select(QStringLiteral("SELECT * FROM T_messaggi WHERE id = ?"), {42});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(storage::text(rows[0], QStringLiteral("data")), QStringLiteral("2012-05-03 10:15:30"));
  EXPECT_GT(storage::column(rows[0], QStringLiteral("KeyMessaggio")).toLongLong(), 0);
}

TEST(Database, CipherTextsWithAwkwardCharactersAreStoredWhole) {
  TempAppFolder folder;
  // Plain texts whose cipher texts hold NUL, CR, LF, quotes: find them by search.
  const QString awkward = QString::fromLatin1("\0\r\n'\"", 5);
  QString plain;
  Cipher cipher;
  for (const QChar want : awkward) {
    // The plain character at this position that enciphers to the wanted one.
    const QString prefix = plain;
    for (int b = 0; b < 256; ++b) {
      const QString candidate = prefix + cp1252::toChar(static_cast<unsigned char>(b));
      if (cipher.EnDeCrypt(candidate, Cipher::kKey).back() == want) {
        plain = candidate;
        break;
      }
    }
  }
  ASSERT_EQ(plain.size(), awkward.size());
  const QString enc = EnDeCrypt(plain);
  ASSERT_EQ(enc, awkward);
  storage::Connection c(folder.path());
  c.updateSettings({{QStringLiteral("password"), enc}, {QStringLiteral("not_password"), enc}});
  const QSqlRecord row = c.settingsRow();
  EXPECT_EQ(storage::text(row, QStringLiteral("password")), awkward);
  EXPECT_EQ(EnDeCrypt(storage::text(row, QStringLiteral("not_password"))), plain);
}

TEST(Database, ValuesAreBoundNeverJoined) {
  TempAppFolder folder;
  storage::Connection c(folder.path());
  const QString hostile = QStringLiteral("x'); DROP TABLE T_messaggi; --");
  c.updateSettings({{QStringLiteral("registrar"), hostile}});
  EXPECT_EQ(storage::text(c.settingsRow(), QStringLiteral("registrar")), hostile);
  EXPECT_NO_THROW(c.select(QStringLiteral("SELECT * FROM T_messaggi WHERE xml LIKE ?"), {QStringLiteral("%l'ora%")}));
  EXPECT_EQ(folder.value(QStringLiteral("SELECT count(*) FROM T_setting")).toInt(), 1);
}

TEST(Database, SettingsUpdateOnAnEmptyTableFailsWithoutAddingARow) {
  TempAppFolder folder;
  folder.exec(QStringLiteral("DELETE FROM T_setting"));
  storage::Connection c(folder.path());
  EXPECT_THROW(c.settingsRow(), storage::DbError);
  EXPECT_THROW(c.updateSettings({{QStringLiteral("registrar"), QStringLiteral("X")}}), storage::DbError);
  EXPECT_EQ(folder.value(QStringLiteral("SELECT count(*) FROM T_setting")).toInt(), 0);
}

// The archive search trusts the index's phrases where LIKE would give the same
// messages; that holds as long as only U+212A and U+017F fold into ASCII. The
// SQLite the program runs with is asked, for every code point.
TEST(ArchiveSearch, OnlyKelvinSignAndLongSFoldIntoAscii) {
  TempAppFolder folder;
  storage::Connection c(folder.path());
  c.exec(QStringLiteral("CREATE VIRTUAL TABLE temp.folds USING fts5(x, tokenize='trigram');"));
  c.db().transaction();
  QString doc;
  for (char32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    // Built by hand: QString::fromUcs4 would drop U+FEFF as a byte-order mark.
    doc += QLatin1Char('q');
    if (QChar::requiresSurrogates(cp))
      doc.append(QChar(QChar::highSurrogate(cp))).append(QChar(QChar::lowSurrogate(cp)));
    else
      doc += QChar(static_cast<char16_t>(cp));
    doc += QLatin1Char('q');
    if (doc.size() > 12000 || cp == 0x10FFFF) {
      c.exec(QStringLiteral("INSERT INTO temp.folds (x) VALUES (?);"), {doc});
      doc.clear();
    }
  }
  c.db().commit();
  c.exec(QStringLiteral("CREATE VIRTUAL TABLE temp.folds_terms USING fts5vocab(temp, folds, row);"));
  QStringList ascii;
  for (const QSqlRecord& r :
       c.select(QStringLiteral("SELECT term FROM temp.folds_terms WHERE length(term) = 3 AND substr(term, 1, 1) = 'q' "
                               "AND substr(term, 3, 1) = 'q' AND unicode(substr(term, 2, 1)) < 128 ORDER BY term;")))
    ascii << r.value(0).toString();
  EXPECT_EQ(ascii.join(QLatin1Char(' ')).toStdString(), "qkq qsq");
}

// The keys LIKE itself selects for a term, in the list's order, from a
// connection of the test's own.
QStringList likeKeys(const TempAppFolder& folder, const QString& term, int offset, int limit) {
  QStringList want;
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reference"));
  {
    db.setDatabaseName(folder.dbFile());
    db.open();
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("SELECT KeyMessaggio FROM T_messaggi WHERE xml LIKE ? "
                       "ORDER BY id DESC, KeyMessaggio DESC LIMIT ? OFFSET ?"));
    q.addBindValue(QStringLiteral("%") + term + QStringLiteral("%"));
    q.addBindValue(limit);
    q.addBindValue(offset);
    q.exec();
    while (q.next()) want << q.value(0).toString();
  }
  db.close();
  db = QSqlDatabase();
  QSqlDatabase::removeDatabase(QStringLiteral("reference"));
  return want;
}

QStringList keysOf(const storage::ArchivePage& page) {
  QStringList keys;
  for (const QSqlRecord& r : page.rows) keys << r.value(QStringLiteral("KeyMessaggio")).toString();
  return keys;
}

// Every search, served by the index or not, gives LIKE's messages in the
// registry-id order, page by page, with LIKE's count.
TEST(ArchiveSearch, EveryTermGivesLikesRowsOnEveryPage) {
  TempAppFolder folder;
  const QString kelvin = QString(QChar(0x212A));
  const QString longS = QString(QChar(0x017F));
  const QStringList specials = {kelvin + QStringLiteral("appa"),   longS + QStringLiteral("tato attivo"),
                                QStringLiteral("KAPPA maiuscolo"), QStringLiteral("CITTÀ maiuscola"),
                                QStringLiteral("città minuscola"), QStringLiteral("nota \"tra virgolette\""),
                                QStringLiteral("100% e 50_50"),    QStringLiteral("a😀b faccina"),
                                QStringLiteral("l'ora esatta")};
  storage::Connection c(folder.path());
  c.db().transaction();
  for (int i = 1; i <= 400; ++i) {
    QString body = QStringLiteral("<msg>Dominio esempio-%1.it in stato ok</msg>").arg(i);
    if (i % 9 == 0) body += QStringLiteral("<note>") + specials[(i / 9) % specials.size()] + QStringLiteral("</note>");
    c.exec(QStringLiteral("INSERT INTO T_messaggi (id, data, msg, xml) VALUES (?, ?, ?, ?)"),
           {i % 97, QStringLiteral("d"), QStringLiteral("m%1").arg(i), body});
  }
  c.db().commit();
  const int pageSize = 7;
  const QStringList terms = {QStringLiteral("kappa"),     QStringLiteral("stato"),    QStringLiteral("tato"),
                             QStringLiteral("città"),     QStringLiteral("CITTÀ"),    QStringLiteral("\"tra"),
                             QStringLiteral("100%"),      QStringLiteral("50_50"),    QStringLiteral("0_5"),
                             QStringLiteral("es_mpio-1"), QStringLiteral("minio%ok"), QStringLiteral("%esempio-12%"),
                             QStringLiteral("a😀b"),       QStringLiteral("😀"),        QStringLiteral("l'ora"),
                             QStringLiteral("esempio-3"), QStringLiteral("-399.it"),  QStringLiteral("zzz"),
                             QStringLiteral("ok"),        QStringLiteral("%")};
  for (const QString& term : terms) {
    const QString pattern = QStringLiteral("%") + term + QStringLiteral("%");
    const int total =
        folder.value(QStringLiteral("SELECT COUNT(*) FROM T_messaggi WHERE xml LIKE ?"), {pattern}).toInt();
    const int pages = (total + pageSize - 1) / pageSize;
    for (int page = 1; page <= pages + 1; ++page) {
      const storage::ArchivePage got = c.archivePage(term, page, pageSize);
      const int served = std::max(1, std::min(page, pages));
      const QStringList want = likeKeys(folder, term, (served - 1) * pageSize, pageSize);
      const QStringList keys = keysOf(got);
      EXPECT_EQ(keys.join(QLatin1Char(',')).toStdString(), want.join(QLatin1Char(',')).toStdString())
          << term.toStdString() << " page " << page;
      EXPECT_EQ(got.pages, pages) << term.toStdString();
      EXPECT_EQ(got.page, served) << term.toStdString();
      // The first page read ahead of its count is the same page, when a page
      // of hits is found among the newest messages.
      if (page == 1) {
        const auto ahead = c.firstPageAhead(term, pageSize);
        EXPECT_EQ(ahead.has_value(), total >= pageSize) << term.toStdString();
        if (ahead) {
          QStringList aheadKeys;
          for (const QSqlRecord& r : ahead->rows) aheadKeys << r.value(QStringLiteral("KeyMessaggio")).toString();
          EXPECT_EQ(aheadKeys, keys) << term.toStdString();
          EXPECT_EQ(ahead->pages, -1);
        }
      }
    }
  }
}

// A search's hits are kept for its other pages; whoever changes the archive
// meanwhile, another connection or the searching one, the next page counts
// and cuts the archive as it is.
TEST(ArchiveSearch, AKeptSearchFollowsEveryChangeToTheArchive) {
  TempAppFolder folder;
  storage::Connection c(folder.path());
  for (int i = 1; i <= 28; ++i)
    c.storeMessage(QString::number(i), QStringLiteral("m%1").arg(i), QStringLiteral("d"),
                   QStringLiteral("<msg>Dominio in stato ok numero %1</msg>").arg(i));
  auto firstKey = [](const storage::ArchivePage& p) {
    return p.rows.empty() ? QString() : p.rows.front().value(QStringLiteral("KeyMessaggio")).toString();
  };
  // "ok" is read by LIKE, "stato" found by the index.
  for (const QString& term : {QStringLiteral("ok"), QStringLiteral("stato")}) {
    SCOPED_TRACE(term.toStdString());
    EXPECT_EQ(c.archivePage(term, 1, 7).pages, 4);
    {
      storage::Connection other(folder.path());
      other.storeMessage(QStringLiteral("500"), QStringLiteral("nuovo"), QStringLiteral("d"),
                         QStringLiteral("<msg>Nuovo messaggio, stato ok</msg>"));
    }
    const storage::ArchivePage afterStore = c.archivePage(term, 1, 7);
    EXPECT_EQ(afterStore.pages, 5);
    ASSERT_FALSE(afterStore.rows.empty());
    EXPECT_EQ(afterStore.rows.front().value(QStringLiteral("id")).toString(), QStringLiteral("500"));
    c.deleteMessage(firstKey(afterStore).toLongLong());
    const storage::ArchivePage afterDelete = c.archivePage(term, 4, 7);
    EXPECT_EQ(afterDelete.pages, 4);
    EXPECT_EQ(afterDelete.rows.size(), 7u);
    // Unchanged, the kept hits serve every page.
    EXPECT_EQ(firstKey(c.archivePage(term, 1, 7)), firstKey(c.archivePage(term, 1, 7)));
    EXPECT_EQ(c.archivePage(term, 1, 7).rows.front().value(QStringLiteral("id")).toString(), QStringLiteral("28"));
  }
}

// A database made before the search index: the index is built in steps that
// each commit. Between them the archive is written to, searched, and the
// connection building it closed; searches give LIKE's rows throughout, and the
// finished index agrees with the table message by message.
TEST(ArchiveSearch, AnOlderArchiveIsIndexedStepByStepWhileItChanges) {
  TempAppFolder folder;
  folder.withoutSearchIndex();
  {
    storage::Connection w(folder.path());
    w.db().transaction();
    for (int i = 1; i <= 300; ++i)
      w.exec(QStringLiteral("INSERT INTO T_messaggi (id, data, msg, xml) VALUES (?, 'd', 'm', ?)"),
             {i, QStringLiteral("<msg>Dominio esempio-%1.it in stato %2</msg>")
                     .arg(i)
                     .arg(i % 7 == 0 ? QStringLiteral("sospeso ") + QChar(0x212A) : QStringLiteral("ok"))});
    w.db().commit();
  }
  auto indexAgreesWithTable = [&folder] {
    folder.exec(QStringLiteral("INSERT INTO T_messaggi_fts (T_messaggi_fts, rank) VALUES ('integrity-check', 1);"));
  };
  const QStringList terms = {QStringLiteral("stato"), QStringLiteral("sospeso k"), QStringLiteral("esempio-2"),
                             QStringLiteral("ok"), QStringLiteral("nuovo")};
  auto searchesGiveLikesRows = [&](storage::Connection& c, const char* when) {
    for (const QString& term : terms) {
      const storage::ArchivePage got = c.archivePage(term, 2, 10);
      EXPECT_EQ(keysOf(got), likeKeys(folder, term, (got.page - 1) * 10, 10)) << term.toStdString() << " " << when;
    }
  };
  {
    storage::Connection c(folder.path());
    ASSERT_TRUE(c.startSearchIndex());
    EXPECT_FALSE(c.searchIndexReady());
    EXPECT_EQ(c.searchIndexRemaining(), std::make_pair(qint64{300}, qint64{300}));
    const storage::SearchIndexStep first = c.searchIndexStep(100);
    EXPECT_EQ(first.indexed, 100);
    EXPECT_FALSE(first.finished);
    searchesGiveLikesRows(c, "after a step");
    // Another writer, on both sides of the mark: rows indexed and rows not.
    storage::Connection other(folder.path());
    other.storeMessage(QStringLiteral("50"), QStringLiteral("m"), QStringLiteral("d"),
                       QStringLiteral("<msg>nuovo testo del 50</msg>"));
    other.storeMessage(QStringLiteral("250"), QStringLiteral("m"), QStringLiteral("d"),
                       QStringLiteral("<msg>nuovo testo del 250</msg>"));
    other.storeMessage(QStringLiteral("301"), QStringLiteral("m"), QStringLiteral("d"),
                       QStringLiteral("<msg>nuovo messaggio in stato ok</msg>"));
    other.deleteMessage(10);
    other.deleteMessage(200);
    searchesGiveLikesRows(c, "after the writes");
  }  // the build is cut short here
  storage::Connection c(folder.path());
  EXPECT_TRUE(c.startSearchIndex());
  EXPECT_EQ(c.searchIndexRemaining(), std::make_pair(qint64{200}, qint64{299}));
  int steps = 0;
  qint64 indexed = 0;
  for (storage::SearchIndexStep step; !step.finished; ++steps) {
    step = c.searchIndexStep(64);
    indexed += step.indexed;
  }
  EXPECT_EQ(steps, 5);  // four of 64 rows or fewer, then the end
  EXPECT_EQ(indexed, 200);
  EXPECT_TRUE(c.searchIndexReady());
  EXPECT_FALSE(c.startSearchIndex());
  indexAgreesWithTable();
  searchesGiveLikesRows(c, "once built");
  // The ordinary triggers keep it in step from now on.
  EXPECT_EQ(folder.value(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%fts_build%'")).toInt(), 0);
  c.storeMessage(QStringLiteral("120"), QStringLiteral("m"), QStringLiteral("d"), QStringLiteral("<msg>nuovo</msg>"));
  c.deleteMessage(20);
  indexAgreesWithTable();
  searchesGiveLikesRows(c, "after later writes");
}

// A connection keeps its writes prepared: one prepared before another
// connection built the index still keeps the index in step afterwards.
TEST(ArchiveSearch, WritesPreparedBeforeTheIndexWasBuiltReachIt) {
  TempAppFolder folder;
  folder.withoutSearchIndex();
  storage::Connection early(folder.path());
  for (const char* id : {"1", "2", "1"})  // an insert, another, an update
    early.storeMessage(QString::fromLatin1(id), QStringLiteral("m"), QStringLiteral("d"),
                       QStringLiteral("<msg>primo testo</msg>"));
  {
    storage::Connection c(folder.path());
    ASSERT_TRUE(c.startSearchIndex());
    for (storage::SearchIndexStep step; !step.finished;) step = c.searchIndexStep(64);
    ASSERT_TRUE(c.searchIndexReady());
  }
  early.storeMessage(QStringLiteral("1"), QStringLiteral("m"), QStringLiteral("d"),
                     QStringLiteral("<msg>testo aggiornato</msg>"));
  early.storeMessage(QStringLiteral("3"), QStringLiteral("m"), QStringLiteral("d"),
                     QStringLiteral("<msg>testo nuovissimo</msg>"));
  folder.exec(QStringLiteral("INSERT INTO T_messaggi_fts (T_messaggi_fts, rank) VALUES ('integrity-check', 1);"));
  storage::Connection c(folder.path());
  for (const QString& term : {QStringLiteral("aggiornato"), QStringLiteral("nuovissimo"), QStringLiteral("primo")}) {
    const storage::ArchivePage got = c.archivePage(term, 1, 10);
    EXPECT_EQ(keysOf(got), likeKeys(folder, term, 0, 10)) << term.toStdString();
  }
  EXPECT_EQ(c.archivePage(QStringLiteral("nuovissimo"), 1, 10).rows.size(), 1u);
  EXPECT_EQ(
      folder.value(QStringLiteral("SELECT COUNT(*) FROM T_messaggi_fts WHERE T_messaggi_fts MATCH '\"aggiornato\"'"))
          .toInt(),
      1);
}

}  // namespace
