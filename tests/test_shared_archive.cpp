// The shared archive on a private PostgreSQL server: stored once per
// registrar and id, polled by one workstation at a time, searched with the
// local archive's meaning, announced to the others, filled from a local file.
#include "contacts/creaContatto.h"
#include "core/Form1.h"
#include "core/modificaPassword.h"
#include "domains/creaDominio.h"
#include "messages/messaggi.h"
#include "storage/Cipher.h"
#include "storage/Database.h"
#include "storage/SharedArchive.h"
#include "tests/support/EndToEndRig.h"
#include "tests/support/PgServer.h"
#include "tests/support/TempAppFolder.h"

#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

#include <signal.h>

namespace {

struct Shared : ::testing::Test {
  PgServer pg;
  QString database = QStringLiteral("archivio");
  void SetUp() override {
    ASSERT_TRUE(pg.started()) << pg.error().toStdString();
    ASSERT_TRUE(pg.createDatabase(database)) << pg.error().toStdString();
  }
  storage::SharedSettings settings(const QString& registrar = QStringLiteral("DEMO-REG")) const {
    storage::SharedSettings s;
    s.host = pg.host();
    s.port = pg.port();
    s.database = database;
    s.user = pg.user();
    s.sslMode = QStringLiteral("disable");  // a Unix socket of this machine
    s.registrar = registrar;
    return s;
  }
  std::unique_ptr<storage::SharedArchive> open(const QString& registrar = QStringLiteral("DEMO-REG")) const {
    return std::make_unique<storage::SharedArchive>(settings(registrar));
  }
};

QStringList idsOf(const storage::ArchivePage& p) {
  QStringList out;
  for (const QSqlRecord& r : p.rows) out << storage::text(r, QStringLiteral("id"));
  return out;
}

TEST_F(Shared, EachMessageOncePerRegistrarAndId) {
  auto a = open(), b = open();
  auto altro = open(QStringLiteral("ALTRO-REG"));
  a->storeMessage(QStringLiteral("41"), QStringLiteral("primo"), QStringLiteral("2026-12-13 10:00:00"),
                  QStringLiteral("<epp>uno</epp>"));
  b->storeMessage(QStringLiteral("041"), QStringLiteral("di nuovo"), QStringLiteral("2026-12-13 10:00:01"),
                  QStringLiteral("<epp>due</epp>"));
  altro->storeMessage(QStringLiteral("41"), QStringLiteral("altro"), QStringLiteral("d"), QStringLiteral("<epp/>"));
  EXPECT_EQ(a->count(), 1) << "the same id, written otherwise, overwrites its row";
  EXPECT_EQ(altro->count(), 1);
  const storage::ArchivePage page = a->archivePage(QString(), 1, 52);
  ASSERT_EQ(page.rows.size(), 1u);
  const qint64 key = storage::column(page.rows[0], QStringLiteral("KeyMessaggio")).toLongLong();
  const std::optional<QSqlRecord> row = b->message(key);
  ASSERT_TRUE(row);
  EXPECT_EQ(storage::text(*row, QStringLiteral("msg")), QStringLiteral("di nuovo"));
  EXPECT_EQ(storage::text(*row, QStringLiteral("xml")), QStringLiteral("<epp>due</epp>"));
  EXPECT_FALSE(altro->message(key)) << "another registrar's row is not there for it";
  altro->deleteMessage(key);
  EXPECT_EQ(a->count(), 1);
  a->deleteMessage(key);
  EXPECT_EQ(b->count(), 0);
  EXPECT_EQ(altro->count(), 1);
}

TEST_F(Shared, OneWorkstationPollsAtATime) {
  auto a = open(), b = open();
  auto altro = open(QStringLiteral("ALTRO-REG"));
  EXPECT_TRUE(a->tryPollLock());
  EXPECT_TRUE(a->tryPollLock()) << "held already";
  EXPECT_FALSE(b->tryPollLock());
  EXPECT_TRUE(altro->tryPollLock()) << "another registrar polls its own queue";
  a->releasePollLock();
  EXPECT_TRUE(b->tryPollLock());
  // A workstation that goes away, however it goes, lets the others poll.
  b.reset();
  EXPECT_TRUE(a->tryPollLock());
}

// The local archive's search-equivalence table: the same rows, page by page,
// from both archives.
TEST_F(Shared, SearchGivesTheLocalArchivesPages) {
  TempAppFolder folder;
  storage::Connection local(folder.path());
  auto shared = open();
  const QString kelvin = QString(QChar(0x212A));
  for (int i = 1; i <= 120; ++i) {
    const QString xml = QStringLiteral("<epp><msg>numero %1%2</msg><domain:name>dominio_%1.it</domain:name>%3</epp>")
                            .arg(i)
                            .arg(i % 7 == 0 ? QStringLiteral(" l'ora esatta") : QString())
                            .arg(i % 11 == 0   ? QStringLiteral("<x>%1elvin 50%</x>").arg(kelvin)
                                 : i % 13 == 0 ? QStringLiteral("<x>KELVIN</x>")
                                               : QString());
    local.storeMessage(QString::number(i), QStringLiteral("Messaggio %1").arg(i), QStringLiteral("d"), xml);
    shared->storeMessage(QString::number(i), QStringLiteral("Messaggio %1").arg(i), QStringLiteral("d"), xml);
  }
  for (const QString& term : {QString(), QStringLiteral("l'ora"), QStringLiteral("L'ORA ESATTA"), QStringLiteral("%"),
                              QStringLiteral("dominio_1_.it"), QStringLiteral("o_1"), QStringLiteral("99"),
                              QStringLiteral("nessuna traccia"), QStringLiteral("'"), QStringLiteral("_"),
                              QStringLiteral("50%"), QStringLiteral("kelvin"), kelvin, kelvin + QStringLiteral("ELVIN"),
                              QStringLiteral("\\"), QStringLiteral("numero 1"), QStringLiteral("numero") + QChar(0)}) {
    const storage::ArchivePage first = local.archivePage(term, 1, 7);
    // The first page ahead of its count: the same rows, when a whole page is found.
    const std::optional<storage::ArchivePage> ahead = shared->firstPageAhead(term, 7);
    if (ahead) {
      EXPECT_EQ(idsOf(*ahead), idsOf(first)) << term.toStdString();
      EXPECT_EQ(ahead->pages, -1);
    } else {
      EXPECT_LT(first.rows.size(), 7u) << term.toStdString() << ": a whole page was there to be found";
    }
    for (int page = 1; page <= std::max(first.pages, 1) + 1; ++page) {
      const storage::ArchivePage l = local.archivePage(term, page, 7), s = shared->archivePage(term, page, 7);
      EXPECT_EQ(s.pages, l.pages) << term.toStdString();
      EXPECT_EQ(s.page, l.page) << term.toStdString();
      EXPECT_EQ(idsOf(s), idsOf(l)) << term.toStdString() << " page " << page;
    }
  }
}

TEST_F(Shared, AStoreIsAnnouncedToTheOtherWorkstations) {
  auto a = open(), b = open();
  QSqlDriver* driver = b->db().driver();
  ASSERT_TRUE(driver->subscribeToNotification(QString::fromLatin1(storage::kArchiveChannel)));
  QSignalSpy spy(driver, &QSqlDriver::notification);
  a->storeMessage(QStringLiteral("7"), QStringLiteral("m"), QStringLiteral("d"), QStringLiteral("<epp/>"));
  ASSERT_TRUE(spy.wait(5000));
  EXPECT_EQ(spy.at(0).at(0).toString(), QString::fromLatin1(storage::kArchiveChannel));
  EXPECT_EQ(spy.at(0).at(2).toString(), QStringLiteral("DEMO-REG"));
}

TEST_F(Shared, ALocalFileMovesIntoTheSharedArchive) {
  TempAppFolder folder;
  {
    storage::Connection local(folder.path());
    for (int i = 1; i <= 30; ++i)
      local.storeMessage(QString::number(i), QStringLiteral("m%1").arg(i), QStringLiteral("d"),
                         QStringLiteral("<epp>%1</epp>").arg(i));
  }
  auto shared = open();
  shared->storeMessage(QStringLiteral("5"), QStringLiteral("già qui"), QStringLiteral("d"), QStringLiteral("<epp/>"));
  int told = 0;
  EXPECT_FALSE(shared->importMessages(folder.dbFile(), [&](qint64 done, qint64 total) {
    ++told;
    EXPECT_EQ(total, 30);
    return done < 10;
  }));
  EXPECT_EQ(told, 10);
  EXPECT_EQ(shared->count(), 1) << "a stopped import leaves nothing";
  EXPECT_TRUE(shared->importMessages(folder.dbFile()));
  EXPECT_EQ(shared->count(), 30) << "id 5 overwritten, not doubled";
  EXPECT_THROW(shared->importMessages(folder.path() + QStringLiteral("assente.db")), storage::DbError);
}

TEST_F(Shared, AnUnreachableServerIsAnError) {
  storage::SharedSettings s = settings();
  s.database = QStringLiteral("non_esiste");
  EXPECT_THROW(storage::SharedArchive{s}, storage::DbError);
}

}  // namespace

namespace {

// The settings that point a program folder at the shared archive.
std::vector<std::pair<QString, QVariant>> sharedSettings(const PgServer& pg, const QString& database) {
  return {{QStringLiteral("archivio_condiviso"), 1},
          {QStringLiteral("pg_host"), pg.host()},
          {QStringLiteral("pg_porta"), QString::number(pg.port())},
          {QStringLiteral("pg_database"), database},
          {QStringLiteral("pg_utente"), pg.user()},
          {QStringLiteral("pg_ssl"), QStringLiteral("disable")}};
}

// A second workstation of the same registrar: a program folder, dialogs and
// a client of its own, the same sandbox and template service.
struct Workstation {
  TempAppFolder folder;
  ScriptedDialogs dialogs;
  std::unique_ptr<HttpClient> http;
  AppContext ctx;
  std::unique_ptr<Form1> f;
  Workstation(EndToEndRig& rig, const PgServer& pg, const QString& database) : http(rig.sandbox.client()) {
    folder.setSettings({{QStringLiteral("registrar"), QStringLiteral("DEMO-REG")},
                        {QStringLiteral("password"), EnDeCrypt(QStringLiteral("Demo-pw-1"))},
                        {QStringLiteral("eppurl"), QString::fromStdString(rig.sandbox.eppUrl())},
                        {QStringLiteral("autologin"), 1}});
    folder.setSettings(sharedSettings(pg, database));
    ctx = rig.ctx;
    ctx.appPath = folder.path();
    ctx.dialogs = &dialogs;
    ctx.http = http.get();
    f = std::make_unique<Form1>(ctx);
  }
};

struct SharedEndToEnd : Shared {
  std::unique_ptr<EndToEndRig> rig;
  void SetUp() override {
    Shared::SetUp();
    rig = std::make_unique<EndToEndRig>(true);
    rig->folder.setSettings(sharedSettings(pg, database));
  }
  int queued() { return rig->sandbox.control("queue?clID=DEMO-REG").text.trimmed().toInt(); }
  qint64 sharedRows() { return open()->count(); }
  qint64 distinctIds() {
    const auto archive = open();
    QSqlQuery q(archive->db());
    q.exec(QStringLiteral("SELECT count(DISTINCT id) FROM t_messaggi"));
    return q.next() ? q.value(0).toLongLong() : -1;
  }
};

// Two workstations of one registrar poll one queue: while one polls, the
// other's unattended polls pass silently and its operator is told; every
// message is in the shared archive once, acknowledged once, and no local file
// holds one.
TEST_F(SharedEndToEnd, TwoWorkstationsPollOneQueue) {
  Form1 a(rig->ctx);
  a.Form_Activate();
  ASSERT_EQ(code(a), 1000);
  Workstation second(*rig, pg, database);
  Form1& b = *second.f;
  b.Form_Activate();
  ASSERT_EQ(code(b), 1000);
  const int total = 40;
  ASSERT_EQ(rig->sandbox.control("enqueue?clID=DEMO-REG&n=" + std::to_string(total)).text.trimmed(),
            QString::number(total));
  // While a polls, b's timer ticks, and once its operator asks.
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    b.Timer1_Timer();
    if (ticks == 3) {
      b.pollReq_Click();
    }
  });
  tick.start(5);
  a.pollReq_Click();
  tick.stop();
  EXPECT_GE(ticks, 3);
  EXPECT_TRUE(second.dialogs.expectBox(
      QStringLiteral("Un'altra postazione sta ricevendo i messaggi del registro: riprovare tra poco."),
      Dialogs::Icon::Information));
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(sharedRows(), total);
  EXPECT_EQ(distinctIds(), total);
  EXPECT_EQ(rig->folder.value(QStringLiteral("SELECT COUNT(*) FROM T_messaggi")).toInt(), 0);
  EXPECT_EQ(second.folder.value(QStringLiteral("SELECT COUNT(*) FROM T_messaggi")).toInt(), 0);
  // Now b polls: nothing is left, and nothing is stored twice.
  b.pollReq_Click();
  EXPECT_EQ(sharedRows(), total);
  EXPECT_TRUE(rig->dialogs.boxes().empty());
  b.close();
  a.close();
}

// A workstation that stored a message and never acknowledged it (its
// acknowledgement lost, the workstation gone) loses nothing: the other one
// polls as soon as the first is gone, stores the message again in its own row,
// and acknowledges it.
TEST_F(SharedEndToEnd, AMessageStoredAndNotAcknowledgedIsStoredOnce) {
  Workstation second(*rig, pg, database);
  Form1& b = *second.f;
  b.Form_Activate();
  ASSERT_EQ(code(b), 1000);
  ASSERT_TRUE(rig->sandbox.control("enqueue?clID=DEMO-REG&n=5").ok);
  {
    Form1 a(rig->ctx);
    a.Form_Activate();
    ASSERT_EQ(code(a), 1000);
    rig->http->setTimeouts(2000, 1500);
    // The poll request goes through; its acknowledgement is dropped.
    ASSERT_TRUE(rig->sandbox.control("fault?kind=drop&count=1&after=1").ok);
    a.Timer1_Timer();
    EXPECT_EQ(sharedRows(), 1) << "stored before the acknowledgement";
    EXPECT_EQ(queued(), 5) << "and still queued";
    // a's cycle is over and its lock released; b polls while a still runs.
    b.Timer1_Timer();
    EXPECT_EQ(queued(), 0);
    a.close();
  }
  EXPECT_EQ(sharedRows(), 5);
  EXPECT_EQ(distinctIds(), 5);
  b.close();
}

// An archive window open at one workstation follows what another stores: it
// says how many messages came and shows them, without a search of its own.
TEST_F(SharedEndToEnd, AnOpenArchiveWindowHearsOfTheOtherWorkstationsMessages) {
  Workstation second(*rig, pg, database);
  Form1& b = *second.f;
  b.Command3_Click();
  waitForArchives();
  messaggi* w = b.messaggiWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->listInterventi->topLevelItemCount(), 0);
  EXPECT_TRUE(w->LabelNuovi->isHidden());

  Form1 a(rig->ctx);
  a.Form_Activate();
  ASSERT_EQ(code(a), 1000);
  ASSERT_TRUE(rig->sandbox.control("enqueue?clID=DEMO-REG&n=3").ok);
  a.pollReq_Click();
  ASSERT_EQ(sharedRows(), 3);
  // The announcements come as the window's thread turns.
  for (int i = 0; i < 100 && (w->storedSinceOpened() < 3 || w->loading() || w->listInterventi->topLevelItemCount() < 3);
       ++i)
    QTest::qWait(50);
  EXPECT_EQ(w->storedSinceOpened(), 3);
  EXPECT_EQ(w->LabelNuovi->text(), QStringLiteral("3 nuovi messaggi nell'archivio condiviso"));
  EXPECT_FALSE(w->LabelNuovi->isHidden());
  EXPECT_EQ(w->listInterventi->topLevelItemCount(), 3);
  w->close();
  a.close();
  b.close();
}

// Whether any of the secrets is in the files, in UTF-8, UTF-16 (both byte
// orders) or Latin-1; the ones found, with the file.
QStringList secretsIn(const QStringList& files, const QStringList& secrets) {
  QStringList found;
  for (const QString& file : files) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = f.readAll();
    for (const QString& s : secrets) {
      QByteArray be;
      for (const char16_t c : s.toStdU16String()) be.append(char(c >> 8)).append(char(c & 0xFF));
      const QByteArray le(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
      for (const QByteArray& form : {s.toUtf8(), s.toLatin1(), le, be})
        if (bytes.contains(form)) found << s + QStringLiteral(" in ") + file;
    }
  }
  return found;
}

QStringList filesUnder(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  return out;
}

// An end-to-end run keeps every exchange in the journal, beside the archive
// (the local file, or the shared database): one entry per request the
// registry answered, in order, and no password or authInfo in clear in any
// byte of either database.
TEST_F(SharedEndToEnd, TheJournalHoldsEveryExchangeAndNoSecret) {
  const QString contactPw = QStringLiteral("Contattò-pw-77"), authInfo = QStringLiteral("Dominiò-auth-77"),
                newPw = QStringLiteral("Nuova-pw-777");
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "local");
    EndToEndRig local(true);
    EndToEndRig& r = shared ? *rig : local;
    Form1 f(r.ctx);
    f.Form_Activate();
    ASSERT_EQ(code(f), 1000);
    f.Command7_Click();
    fillContact(f, ContactForm{.id = shared ? QStringLiteral("SEG2") : QStringLiteral("SEG1"),
                               .name = QStringLiteral("Mario Rossi"),
                               .address = QStringLiteral("Via Roma 1"),
                               .city = QStringLiteral("Roma"),
                               .state = QStringLiteral("RM"),
                               .zipcode = QStringLiteral("00100"),
                               .country = QStringLiteral("IT"),
                               .telephone = QStringLiteral("+39.06123456"),
                               .email = QStringLiteral("mario@esempio.it"),
                               .publish = QStringLiteral("true"),
                               .nationality = QStringLiteral("IT"),
                               .regCode = QStringLiteral("RSSMRA80A01H501U"),
                               .type = 0,
                               .entity = 0});
    f.creaContattoWindow()->passwd->setText(contactPw);  // typed as it is: keyClicks takes ASCII only
    QTest::mouseClick(f.creaContattoWindow()->Command4, Qt::LeftButton);
    ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
    const QString domain = shared ? QStringLiteral("segreto-due.it") : QStringLiteral("segreto-uno.it");
    f.Command12_Click();
    creaDominio* d = f.creaDominioWindow();
    d->DOMAIN->setText(domain);
    d->NS[0]->setText(QStringLiteral("ns1.dns-esterno.net"));
    d->NS[1]->setText(QStringLiteral("ns2.dns-esterno.net"));
    for (QLineEdit* box : {d->REGISTRANT_ID, d->ADMIN_ID, d->TECH_ID}) box->setText(shared ? "SEG2" : "SEG1");
    d->AUTHCODE->setText(authInfo);
    QTest::mouseClick(d->Command1, Qt::LeftButton);
    ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
    ASSERT_EQ(f.infoDomain(domain, authInfo), Form1::Outcome::Succeeded);
    // A new authInfo the registry refuses, and echoes in its error.
    f.sendCommand(f.fillCommand(
        QStringLiteral("change-admin-registrant"),
        {{QStringLiteral("[DOMAIN]"), domain},
         {QStringLiteral("[ADDREMCONTACT]"), QString()},
         {QStringLiteral("[CHANGEREG]"), QStringLiteral("<domain:chg><domain:authInfo><domain:pw>Cortò1</domain:pw>"
                                                        "</domain:authInfo></domain:chg>")},
         f.clientTrid()}));
    ASSERT_EQ(code(f), 2306) << f.Text1->toPlainText().toStdString();
    ASSERT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("Cortò1"))) << "the registry echoes it";
    // The password changed, and changed back.
    for (const auto& [from, to] :
         {std::pair{QStringLiteral("Demo-pw-1"), newPw}, {newPw, QStringLiteral("Demo-pw-1")}}) {
      f.Command1_Click();
      modificaPassword* m = f.modificaPasswordWindow();
      m->oldpasswd->setText(from);
      m->newpasswd->setText(to);
      QTest::mouseClick(m->Command1, Qt::LeftButton);
      EXPECT_TRUE(r.dialogs.expectBox(QStringLiteral("Password modificata con successo"), Dialogs::Icon::Information));
      ASSERT_EQ(code(f), 1000) << "logged in again with the new password";
    }
    f.pollReq_Click();
    f.logout_Click();

    // One entry per request, each with the next server transaction id.
    storage::Archive& journal = f.archive();
    const storage::ArchivePage all = journal.journalPage(QString(), 1, 500);
    ASSERT_GE(all.rows.size(), 12u);
    std::vector<int> trids;
    for (const QSqlRecord& row : all.rows) {
      const QString sv = storage::text(row, QStringLiteral("svtrid"));
      ASSERT_TRUE(sv.startsWith(QStringLiteral("SANDBOX-"))) << sv.toStdString();
      trids.push_back(sv.mid(8).toInt());
    }
    for (std::size_t i = 1; i < trids.size(); ++i) EXPECT_EQ(trids[i - 1], trids[i] + 1) << "an exchange is missing";
    const QStringList commands = [&] {
      QStringList c;
      for (const QSqlRecord& row : all.rows) c << storage::text(row, QStringLiteral("comando"));
      return c;
    }();
    for (const char* expected : {"login", "create contact", "create domain", "info domain", "logout", "poll req"})
      EXPECT_TRUE(commands.contains(QString::fromLatin1(expected))) << expected;
    f.close();
    // Every byte of the databases: the program folder's files and the
    // PostgreSQL server's, its write-ahead log included.
    const QStringList secrets = {QStringLiteral("Demo-pw-1"), contactPw, authInfo, newPw, QStringLiteral("Cortò1")};
    QStringList files = filesUnder(r.folder.path() + QStringLiteral("database"));
    if (shared) files << filesUnder(pg.dataDir());
    ASSERT_GT(files.size(), shared ? 10 : 0);
    EXPECT_EQ(secretsIn(files, secrets).join(QLatin1Char('\n')).toStdString(), "");
  }
}

// A workstation killed between storing a message and acknowledging it (its
// process ended by SIGKILL while it waits for the acknowledgement's answer)
// loses nothing: its connection, and so its poll lock, go with it; the other
// workstation polls, stores the message again in the same row, and
// acknowledges it with the rest.
TEST_F(SharedEndToEnd, AWorkstationKilledBetweenStoreAndAcknowledgementLosesNothing) {
  Workstation second(*rig, pg, database);
  Form1& b = *second.f;
  b.Form_Activate();
  ASSERT_EQ(code(b), 1000);
  ASSERT_TRUE(rig->sandbox.control("enqueue?clID=DEMO-REG&n=4").ok);
  // The first workstation's poll request is answered; its acknowledgement
  // stalls, not executed, for a minute.
  ASSERT_TRUE(rig->sandbox.control("fault?kind=stall&count=1&ms=60000&after=2").ok);
  QProcess first;
  first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  first.setProcessEnvironment(env);
  first.start(QStringLiteral(NOMENTA_POLL_ONCE),
              {rig->folder.path(), QString::fromStdString(rig->sandbox.tls().caPem), rig->templates.base()});
  ASSERT_TRUE(first.waitForStarted());
  // Its login, then its poll request: the message is stored before the
  // acknowledgement is sent.
  for (int i = 0; i < 200 && sharedRows() < 1; ++i) QTest::qWait(50);
  ASSERT_EQ(sharedRows(), 1);
  QTest::qWait(300);  // the acknowledgement on its way, its answer delayed
  EXPECT_EQ(queued(), 4);
  ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
  ASSERT_TRUE(first.waitForFinished(10000));
  EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);
  // The server notices the connection gone; the lock goes with it.
  for (int i = 0; i < 100 && queued() > 0; ++i) {
    b.Timer1_Timer();
    if (queued() > 0) QTest::qWait(100);
  }
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(sharedRows(), 4);
  EXPECT_EQ(distinctIds(), 4);
  b.close();
}

}  // namespace
