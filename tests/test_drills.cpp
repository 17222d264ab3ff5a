// Fault drills through the windows against the sandbox registry: every fault
// it can make (an answer later than the time-out, a dropped connection, an
// HTTP 500 page, bytes that are not XML, an expired session) on the login, a
// contact create, a domain info that opens a window, and the poll's request
// and acknowledgement. Each drill ends with a clear message, a window that
// still holds the operator's values and works once the fault has passed, and
// for the poll no acknowledgement without a stored row.
#include "domains/ModificaDNS.h"
#include "tests/support/EndToEndRig.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <chrono>
#include <thread>

namespace {

const char* const kFaults[] = {"delay", "drop", "http500", "garbage", "expire"};

const QString kServerFailure = QStringLiteral("Server non raggiungibile o errore di sistema.");
const QString kSessionOver = QStringLiteral("Sessione inattiva o scaduta effettuare il login.");

struct Drill : EndToEndRig {
  Form1 f;
  Drill() : EndToEndRig(false), f(ctx) {
    // An answer 2.5 s late arrives after the client has given up (1.5 s).
    http->setTimeouts(2000, 1500);
    f.Form_Activate();
  }
  void inject(const char* kind, int after = 0) {
    ASSERT_TRUE(
        sandbox.control(std::string("fault?kind=") + kind + "&count=1&ms=2500&after=" + std::to_string(after)).ok);
  }
  // A delayed command is still carried out once its delay is over.
  void settle(const char* kind) {
    if (std::string(kind) == "delay") std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  void logIn() {
    QTest::mouseClick(f.login, Qt::LeftButton);
    ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
  }
  // The texts of the boxes shown since the last call, taken.
  QStringList told() {
    QStringList out;
    while (dialogs.pending() > 0) out << dialogs.next().text;
    return out;
  }
  int queued() { return sandbox.control("queue?clID=DEMO-REG").text.trimmed().toInt(); }
  int rows() { return folder.value(QStringLiteral("SELECT COUNT(*) FROM T_messaggi")).toInt(); }
};

// What the operator is told of a fault: the server failure for a transport
// fault or an HTTP error page, the session message for an expired session,
// and for bytes that are not XML either the parser's words or the command's
// own failure message.
bool clear(const QStringList& boxes, const char* kind) {
  if (boxes.isEmpty()) return false;
  const QString& first = boxes.front();
  const std::string k = kind;
  if (k == "expire") return first == kSessionOver;
  if (k == "garbage")
    return first.startsWith(QStringLiteral("XML error: ")) || first == QStringLiteral("Comando Fallito");
  return first.startsWith(kServerFailure);
}

TEST(Drills, Login) {
  Drill d;
  const QString url = d.f.eppurl->text();
  for (const char* kind : kFaults) {
    d.inject(kind);
    QTest::mouseClick(d.f.login, Qt::LeftButton);
    const QStringList boxes = d.told();
    if (std::string(kind) == "expire") {
      // A login opens a session of its own: an expired one is no fault for it.
      EXPECT_EQ(code(d.f), 1000) << kind;
      EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
      QTest::mouseClick(d.f.logout, Qt::LeftButton);
      d.told();
      continue;
    }
    EXPECT_TRUE(clear(boxes, kind)) << kind << ": " << boxes.join("|").toStdString();
    EXPECT_EQ(d.f.eppurl->text(), url) << kind;
    d.settle(kind);
    d.logIn();
    QTest::mouseClick(d.f.logout, Qt::LeftButton);
    d.told();
  }
}

TEST(Drills, ContactCreate) {
  Drill d;
  d.logIn();
  int n = 0;
  for (const char* kind : kFaults) {
    const QString id = QStringLiteral("DRILL%1").arg(++n);
    const ContactForm values{.id = id,
                             .name = QStringLiteral("Maria Rossi"),
                             .org = QString(),
                             .address = QStringLiteral("Via Roma 2"),
                             .city = QStringLiteral("Pisa"),
                             .state = QStringLiteral("PI"),
                             .zipcode = QStringLiteral("56100"),
                             .country = QStringLiteral("IT"),
                             .telephone = QStringLiteral("+39.050111222"),
                             .email = QStringLiteral("maria@example.it"),
                             .publish = QStringLiteral("true"),
                             .password = QStringLiteral("Drill-pw1"),
                             .nationality = QStringLiteral("IT"),
                             .regCode = QStringLiteral("RSSMRA80A41G702X"),
                             .type = 0,
                             .entity = 0};
    d.f.Command7_Click();
    fillContact(d.f, values);
    creaContatto* e = d.f.creaContattoWindow();
    ASSERT_NE(e, nullptr);
    d.inject(kind);
    QTest::mouseClick(e->Command4, Qt::LeftButton);
    QApplication::processEvents();
    const QStringList boxes = d.told();
    EXPECT_TRUE(clear(boxes, kind)) << kind << ": " << boxes.join("|").toStdString();
    // The editor is still open with everything the operator typed.
    ASSERT_EQ(d.f.creaContattoWindow(), e) << kind;
    EXPECT_EQ(e->CONTACT_ID->text(), id) << kind;
    EXPECT_EQ(e->CONTACT_NAME->text(), values.name) << kind;
    EXPECT_EQ(e->EMAIL->text(), values.email) << kind;
    EXPECT_EQ(e->CONTACT_CF->text(), values.regCode) << kind;
    // Once the fault has passed, the same editor saves (under a fresh id: a
    // delayed create may have reached the registry after all).
    d.settle(kind);
    if (std::string(kind) == "expire") d.logIn();
    e->CONTACT_ID->setText(id + QStringLiteral("B"));
    QTest::mouseClick(e->Command4, Qt::LeftButton);
    EXPECT_EQ(code(d.f), 1000) << kind << ": " << d.f.Text1->toPlainText().toStdString();
    QApplication::processEvents();
    EXPECT_EQ(d.f.creaContattoWindow(), nullptr) << kind;
    d.told();
  }
}

TEST(Drills, DomainInfoOpeningTheNameServerWindow) {
  Drill d;
  d.logIn();
  // A domain with two name servers.
  for (const std::string& cmd :
       {fillTemplate("create-registrant", {{"[CONTACT-ID]", "DRILLREG"},
                                           {"[CONTACT-NT]", "IT"},
                                           {"[CONTACT-TYPE]", "1"},
                                           {"[CONTACT-CF]", "RSSMRA80A41G702X"},
                                           {"[NOMEORG]", "<contact:name>Maria Rossi</contact:name>"},
                                           {"[ADDRESS]", "Via Roma 2"},
                                           {"[CITY]", "Pisa"},
                                           {"[STATE]", "PI"},
                                           {"[ZIPCODE]", "56100"},
                                           {"[COUNTRY]", "IT"},
                                           {"[TELEPHONE]", "+39.050111222"},
                                           {"[FAX]", ""},
                                           {"[EMAIL]", "maria@example.it"},
                                           {"[PUBBLISH]", "true"},
                                           {"[CLIENTTRID]", "DRILL-1"}}),
        fillTemplate("create-domain-6dns",
                     {{"[DOMAIN]", "esercitazione.it"},
                      {"[DOMAIN-YEARS]", "1"},
                      {"[NS]",
                       "<domain:hostAttr><domain:hostName>ns1.esterno.net</domain:hostName>"
                       "</domain:hostAttr><domain:hostAttr><domain:hostName>ns2.esterno.net</domain:hostName>"
                       "</domain:hostAttr>"},
                      {"[REGISTRANT-ID]", "DRILLREG"},
                      {"[ADMIN-ID]", "DRILLREG"},
                      {"[TECH-ID]", "DRILLREG"},
                      {"[AUTHCODE]", "Drill-auth1"},
                      {"[CLIENTTRID]", "DRILL-2"}})}) {
    d.f.Text1->setPlainText(QString::fromStdString(cmd));
    d.f.Command2_Click();
  }
  ASSERT_EQ(code(d.f), 1000) << d.f.Text1->toPlainText().toStdString();
  for (const char* kind : kFaults) {
    d.inject(kind);
    d.dialogs.answerInput(QStringLiteral("esercitazione.it"));
    d.f.Command16_Click();
    QStringList boxes = d.told();
    boxes.removeFirst();  // the input box
    EXPECT_TRUE(clear(boxes, kind)) << kind << ": " << boxes.join("|").toStdString();
    // The window opens for the domain the operator asked for, with nothing
    // read from an answer that did not come.
    ModificaDNS* w = d.f.ModificaDNSWindow();
    ASSERT_NE(w, nullptr) << kind;
    EXPECT_EQ(w->dominio->text(), QStringLiteral("esercitazione.it")) << kind;
    EXPECT_TRUE(w->DNS[0]->text().isEmpty()) << kind << ": " << w->DNS[0]->text().toStdString();
    d.settle(kind);
    if (std::string(kind) == "expire") d.logIn();
    // Once the fault has passed, the same window fills.
    d.dialogs.answerInput(QStringLiteral("esercitazione.it"));
    d.f.Command16_Click();
    d.told();
    EXPECT_EQ(d.f.ModificaDNSWindow(), w) << kind;
    EXPECT_EQ(w->DNS[0]->text(), QStringLiteral("ns1.esterno.net")) << kind;
    EXPECT_EQ(w->DNS[1]->text(), QStringLiteral("ns2.esterno.net")) << kind;
  }
}

TEST(Drills, OperatorsPollDuringRequestAndAcknowledgement) {
  Drill d;
  d.logIn();
  const int total = 10;
  ASSERT_EQ(d.sandbox.control("enqueue?clID=DEMO-REG&n=" + std::to_string(total)).text.trimmed(),
            QString::number(total));
  for (const char* kind : kFaults) {
    for (int phase : {0, 1}) {  // 0: the poll request, 1: its acknowledgement
      d.inject(kind, phase);
      d.f.pollReq_Click();
      const QStringList boxes = d.told();
      EXPECT_TRUE(clear(boxes, kind)) << kind << " phase " << phase << ": " << boxes.join("|").toStdString();
      d.settle(kind);
      // Whatever left the queue is in the archive.
      EXPECT_GE(d.rows(), total - d.queued()) << kind << " phase " << phase;
      if (std::string(kind) == "expire") d.logIn();
    }
  }
  // The faults over, one poll drains the rest, each message stored once.
  d.http->setTimeouts(5000, 20000);
  d.f.pollReq_Click();
  EXPECT_TRUE(d.told().isEmpty());
  EXPECT_EQ(d.queued(), 0);
  EXPECT_EQ(d.rows(), total);
  EXPECT_EQ(d.folder.value(QStringLiteral("SELECT COUNT(DISTINCT id) FROM T_messaggi")).toInt(), total);
}

}  // namespace
