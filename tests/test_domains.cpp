// Domains: the domain window and its create command, alone and as the last
// step of the new-domain wizard, against the loopback test server.
#include "contacts/creaContatto.h"
#include "core/Form1.h"
#include "core/Idn.h"
#include "core/WindowHelpers.h"
#include "domains/InfoDomini.h"
#include "domains/ModificaDNS.h"
#include "domains/cambiaContatti.h"
#include "domains/checkDomini.h"
#include "domains/creaDominio.h"
#include "domains/nuovodominio.h"
#include "domains/setStato.h"
#include "domains/trasfDomini.h"
#include "tests/support/ClientRig.h"
#include "tests/support/EppSchemas.h"
#include "tests/support/EppText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Counts the places where what occurs in s. The search restarts one character after each hit, so
// overlapping matches count: count("aaa", "aa") is 2. An empty what matches at every position, so
// it returns s.size() + 1. The info test uses it to prove that authInfo appears exactly once, or
// not at all.
int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// Fixture for these tests. It is a ClientRig whose settings give the create window two default
// name servers, an empty sixth one and a default tech contact, and it then starts the main form as
// active. Each test builds its own fixture, so queued answers, dialogs and open windows never
// carry over from one test to the next.
struct Domains : ClientRig {
  Form1* f = nullptr;
  Domains() {
    // The settings are stored before startActive runs. ns6 is a null QVariant, so the test can
    // check how a missing value reaches the sixth name-server box.
    folder.setSettings({{QStringLiteral("ns1"), QStringLiteral("ns1.default.it")},
                        {QStringLiteral("ns2"), QStringLiteral("ns2.default.it")},
                        {QStringLiteral("ns6"), QVariant()},
                        {QStringLiteral("techid"), QStringLiteral("TECH-DEF")}});
    // f keeps the form that startActive returns. Every test reaches the command buttons, the
    // windows and the wizard state through it.
    f = &startActive();
  }
};

TEST(DomainCreate, DefaultsNameServersAndEscaping) {
  Domains s;
  // A real click goes through the button's clicked connection, so the test also proves that
  // Command12 is wired to open the create window.
  QTest::mouseClick(s.f->Command12, Qt::LeftButton);
  creaDominio* d = s.f->creaDominioWindow();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), QStringLiteral(" Nomenta - Crea un nuovo dominio"));
  // Box i is filled from setting ns(i+1). NS[0] reads ns1, and NS[5] reads the null ns6 just
  // below.
  EXPECT_EQ(d->NS[0]->text(), QStringLiteral("ns1.default.it"));
  EXPECT_EQ(d->NS[5]->text(), QString()) << "a Null column reads as empty";
  // With no wizard running, only the settings fill the window: the tech ID comes from techid and
  // the domain box stays blank.
  EXPECT_EQ(d->TECH_ID->text(), QStringLiteral("TECH-DEF"));
  EXPECT_EQ(d->DOMAIN->text(), QString()) << "outside the wizard nothing else is filled";

  // A name IDNA2008 refuses ("&" is no letter of a name) sends nothing.
  d->DOMAIN->setText(QStringLiteral("a&b.it"));
  // The name is checked before any request is built, so posts() stays empty. The message quotes
  // the typed name and names the character that is not allowed.
  QTest::mouseClick(d->Command1, Qt::LeftButton);
  EXPECT_TRUE(s.server->posts().empty());
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Nome a dominio non valido: \"a&b.it\" (il carattere \"&\" non è "
                                                 "ammesso)."),
                                  Dialogs::Icon::Exclamation));
  // Mixed case plus a non-ASCII letter: the body must carry the name in lower case, with è written
  // as a numeric character reference.
  d->DOMAIN->setText(QStringLiteral("Caffè-Rossi.IT"));
  // Clearing NS[0] leaves ns2.default.it in NS[1] as the first host, paired with IP[1]. NS[2]
  // becomes the second host, with no address.
  d->NS[0]->clear();
  d->IP[0]->setText(QStringLiteral("192.0.2.99"));  // an address without its name server is ignored
  d->IP[1]->setText(QStringLiteral("192.0.2.2"));
  d->NS[2]->setText(QStringLiteral("ns3.altro.net"));
  // Every one of these values holds an ampersand, so the escaping of each element it lands in can
  // be checked on its own.
  d->REGISTRANT_ID->setText(QStringLiteral("R&1"));
  d->ADMIN_ID->setText(QStringLiteral("A&1"));
  d->AUTHCODE->setText(QStringLiteral("Auth&code1"));
  // The guard turns null if the window is deleted after the click, which a plain pointer could not
  // reveal.
  QPointer<creaDominio> guard(d);
  QTest::mouseClick(d->Command1, Qt::LeftButton);
  // ASSERT, not EXPECT, so body below is read only when a post exists.
  ASSERT_FALSE(s.server->posts().empty());
  const std::string body = s.server->posts().back().body;
  // In its Unicode form, lower case, as numeric character references in the ASCII body.
  EXPECT_NE(body.find("<domain:name>caff&#232;-rossi.it</domain:name>"), std::string::npos) << body;
  // schemaProblems validates the body against the EPP schemas; an empty string means it found
  // nothing to report.
  EXPECT_EQ(schemaProblems(body), "") << body;
  // Each line of the list ends in CR LF; the command text box keeps its own line break.
  EXPECT_NE(body.find("<domain:hostAttr>\n<domain:hostName>ns2.default.it</domain:hostName>\n"
                      "<domain:hostAddr ip=\"v4\">192.0.2.2</domain:hostAddr>\n</domain:hostAttr>\n"
                      "<domain:hostAttr>\n<domain:hostName>ns3.altro.net</domain:hostName>\n</domain:hostAttr>\n"),
            std::string::npos)
      << body;
  // The address typed beside the cleared NS[0] must not appear anywhere in the body, not even as a
  // stray host.
  EXPECT_EQ(body.find("192.0.2.99"), std::string::npos);
  // Registrant, admin, default tech and auth code, each escaped as needed, plus a one-year period
  // that the test never typed.
  for (const char* sent : {"<domain:registrant>R&amp;1</domain:registrant>", "A&amp;1", "TECH-DEF",
                           "<domain:pw>Auth&amp;code1</domain:pw>", "<domain:period unit=\"y\">1</domain:period>"})
    EXPECT_NE(body.find(sent), std::string::npos) << sent;
  // Deferred deletion runs only in the event loop, so it is run once before the guard is checked.
  // A window that was only hidden also passes.
  QApplication::processEvents();
  EXPECT_TRUE(guard.isNull() || !guard->isVisible()) << "a success outside the wizard closes without a message";
}

TEST(DomainCreate, TheWizardsLastStep) {
  Domains s;
  // The wizard state is set directly, as if the earlier steps had run. It is switched on and
  // carries the domain name plus the two contact IDs that the create window is expected to show.
  s.f->wizard = {true, QStringLiteral("nuovo.it"), 1, true, QStringLiteral("REG1"), QStringLiteral("ADM1")};
  // The slot is called directly. Because the wizard is running, the window opens already filled
  // from the wizard state.
  s.f->Command12_Click();
  creaDominio* d = s.f->creaDominioWindow();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->DOMAIN->text(), QStringLiteral("nuovo.it"));
  EXPECT_EQ(d->REGISTRANT_ID->text(), QStringLiteral("REG1"));
  EXPECT_EQ(d->ADMIN_ID->text(), QStringLiteral("ADM1"));

  // Refused: the values stay, cliccato goes back, and closing asks.
  s.server->queueAnswer(answer("2306"));
  QTest::mouseClick(d->Command1, Qt::LeftButton);
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Comando Fallito"), Dialogs::Icon::Critical));
  // cliccato goes back to false after the failure, so the close below treats the window as not yet
  // sent and asks first.
  EXPECT_FALSE(d->cliccato);
  EXPECT_EQ(d->DOMAIN->text(), QStringLiteral("nuovo.it"));
  // The answer is queued before close() because the confirmation is modal and the rig answers it
  // from its queue.
  s.dialogs.answerYesNo(Dialogs::Answer::No);
  // close() returns false when the close event is ignored. The window stays open and the wizard
  // goes on.
  EXPECT_FALSE(d->close());
  EXPECT_EQ(s.dialogs.next().text, QStringLiteral("Sicuro di voler uscire dalla procedura guidata?"));

  // Accepted: the window closes, the success is told, the wizard ends.
  QTest::mouseClick(d->Command1, Qt::LeftButton);
  EXPECT_TRUE(
      s.dialogs.expectBox(QStringLiteral("Registrazione effettuata con successo!"), Dialogs::Icon::Information));
  // Ending the wizard clears its state: procedura is off and id1 is emptied, so a later create
  // window opens blank.
  EXPECT_FALSE(s.f->wizard.procedura);
  EXPECT_EQ(s.f->wizard.id1, QString());
  QApplication::processEvents();
  // After the event loop runs, the window is gone and the form no longer returns it.
  EXPECT_EQ(s.f->creaDominioWindow(), nullptr);
}

// A domain info answer with the given inner elements of domain:infData.
std::string hosts(int n) {
  // Builds the domain:ns element of an info answer with n hosts, named ns1.esempio.net to
  // ns<n>.esempio.net. For example, hosts(7) gives one host more than the six boxes the
  // name-server window has.
  std::string out = "<domain:ns>";
  for (int i = 1; i <= n; ++i)
    out +=
        "<domain:hostAttr><domain:hostName>ns" + std::to_string(i) + ".esempio.net</domain:hostName></domain:hostAttr>";
  return out + "</domain:ns>";
}

TEST(DomainCheckAndInfo, BoxesAuthInfoAndVerifyMode) {
  Domains s;
  // Command10 opens the check window; it has several domain boxes, dom1 to dom5 among them.
  QTest::mouseClick(s.f->Command10, Qt::LeftButton);
  checkDomini* c = s.f->checkDominiWindow();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->windowTitle(), QStringLiteral(" Nomenta - Check Domini"));
  // With every box empty, the check stops at a message and sends nothing.
  c->Command1_Click();
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Inserire almeno un dominio."), Dialogs::Icon::Exclamation));
  EXPECT_TRUE(s.server->requests().empty());
  // A name IDNA2008 refuses, or a box of blanks, sends nothing; the boxes stay.
  c->dom3->setText(QStringLiteral("terzo&<.it"));
  c->Command1_Click();
  EXPECT_TRUE(s.dialogs.expectBox(
      QStringLiteral("Nome a dominio non valido: \"terzo&<.it\" (il carattere \"&\" non è ammesso)."),
      Dialogs::Icon::Exclamation));
  c->dom3->setText(QStringLiteral("Terzo.IT"));
  // dom3 is now valid, but dom5 holds only blanks. A box that is not empty yet blank is refused as
  // a missing domain, even though another box is fine.
  c->dom5->setText(QStringLiteral("  "));
  c->Command1_Click();
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Inserire il dominio."), Dialogs::Icon::Exclamation));
  EXPECT_TRUE(s.server->requests().empty());
  c->dom5->clear();
  // A refusal code: the request does go out, and the answer is shown as a failure.
  s.server->queueAnswer(answer("2400"));
  c->Command1_Click();
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Comando Fallito"), Dialogs::Icon::Critical));
  // The name was sent in lower case, while the box (checked below) still shows what was typed.
  EXPECT_NE(s.lastPost().find("<domain:name>terzo.it</domain:name>"), std::string::npos) << s.lastPost();
  EXPECT_TRUE(c->isVisible());
  EXPECT_EQ(c->dom3->text(), QStringLiteral("Terzo.IT"));
  QPointer<checkDomini> guard(c);
  // No answer is queued, so the default reply is taken as a success and the window deletes itself.
  c->Command1_Click();
  QApplication::processEvents();
  EXPECT_TRUE(guard.isNull()) << "a successful check closes the window";

  // Info: the authInfo enters before </domain:info> only when given; the window closes in every case.
  struct Case {
    QString auth;
    std::string sent;
  };
  // Two cases: without authInfo, the closing name tag is followed directly by </domain:info> with
  // its indentation; with it, the escaped password element sits right before </domain:info> with
  // no whitespace.
  for (const Case& k : {Case{QString(), "</domain:name>\n      </domain:info>"},
                        Case{QStringLiteral("Auth&1"),
                             "<domain:authInfo><domain:pw>Auth&amp;1</domain:pw></domain:authInfo></domain:info>"}}) {
    // Each pass opens a fresh info window, because the previous one closed after its send.
    s.f->Command11_Click();
    InfoDomini* w = s.f->InfoDominiWindow();
    ASSERT_NE(w, nullptr);
    w->txtDominio->setText(QStringLiteral("esempio.it"));
    w->authinfo->setText(k.auth);
    QPointer<InfoDomini> g(w);
    QTest::mouseClick(w->Command7, Qt::LeftButton);
    EXPECT_NE(s.lastPost().find(k.sent), std::string::npos) << s.lastPost();
    // The count is 0 or 1, so an authInfo added twice would fail even if the fragment above
    // matched.
    EXPECT_EQ(count(s.lastPost(), "<domain:authInfo>"), k.auth.isEmpty() ? 0 : 1);
    QApplication::processEvents();
    EXPECT_TRUE(g.isNull());
  }
  s.f->Command11_Click();
  // An empty domain box stops at a message. The window stays open, which is why it is closed by
  // hand before the next part.
  s.f->InfoDominiWindow()->Command7_Click();
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Inserire il dominio."), Dialogs::Icon::Exclamation));
  s.f->InfoDominiWindow()->close();

  // Verify mode: the check window stays, the info window closes, nothing is sent.
  s.server->clearRequests();
  // verificaxml on: each command is written into Text1 instead of being posted.
  s.f->verificaxml->setChecked(true);
  s.f->Command10_Click();
  s.f->checkDominiWindow()->dom1->setText(QStringLiteral("uno.it"));
  s.f->checkDominiWindow()->Command1_Click();
  // In verify mode the check window stays open, unlike after a real successful check.
  EXPECT_TRUE(s.f->checkDominiWindow()->isVisible());
  s.f->Command11_Click();
  s.f->InfoDominiWindow()->txtDominio->setText(QStringLiteral("uno.it"));
  QPointer<InfoDomini> g(s.f->InfoDominiWindow());
  s.f->InfoDominiWindow()->Command7_Click();
  QApplication::processEvents();
  // The info window closes even in verify mode; the command it built stays in Text1.
  EXPECT_TRUE(g.isNull());
  EXPECT_TRUE(s.server->posts().empty());
  EXPECT_TRUE(s.f->Text1->toPlainText().contains(QStringLiteral("<domain:info>")));
}

TEST(DomainCreate, NameServerListCases) {
  struct Case {
    // Each pair is a box index (0 to 5) and the text put into that box.
    std::vector<std::pair<int, QString>> ns, ip;  // position (0-5), text
    std::string list;
  };
  // Three layouts. Case 1: a name server and its address in the same row give one hostAttr with
  // hostAddr. Case 2: an address whose row has no name server is dropped. Case 3: addresses only
  // give an empty ns element.
  const std::vector<Case> cases = {
      {{{2, "ns3.esempio.it"}},
       {{2, "192.0.2.3"}},
       "<domain:ns>\n<domain:hostAttr>\n<domain:hostName>ns3.esempio.it</domain:hostName>\n"
       "<domain:hostAddr ip=\"v4\">192.0.2.3</domain:hostAddr>\n</domain:hostAttr>\n\n"},
      {{{0, "ns1.x.net"}},
       {{1, "192.0.2.2"}},
       "<domain:ns>\n<domain:hostAttr>\n<domain:hostName>ns1.x.net</domain:hostName>\n</domain:hostAttr>\n\n"},
      {{}, {{0, "192.0.2.1"}}, "<domain:ns>\n\n"},
  };
  for (const Case& c : cases) {
    // A fresh fixture per case, because the settings refill the default name servers every time
    // the window opens.
    Domains s;
    s.f->Command12_Click();
    creaDominio* d = s.f->creaDominioWindow();
    ASSERT_NE(d, nullptr);
    d->DOMAIN->setText(QStringLiteral("esempio.it"));
    // Clears the default ns1 and ns2, so that only the case's own boxes are filled.
    for (QLineEdit* b : d->NS) b->clear();
    for (const auto& [pos, text] : c.ns) d->NS[pos]->setText(text);
    for (const auto& [pos, text] : c.ip) d->IP[pos]->setText(text);
    d->Command1_Click();
    std::string body = s.lastPost();
    // Spaces are stripped from both the body and the expected text, so indentation does not matter
    // but line breaks and order do.
    body.erase(std::remove(body.begin(), body.end(), ' '), body.end());
    std::string want = c.list;
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    EXPECT_NE(body.find(want), std::string::npos) << body;
  }
}

// Glue addresses, IPv4 and IPv6, in the create window and in the name-server
// update: each sent with its kind and in canonical form, and the command valid
// against the schemas; anything else refused before a byte is sent, the
// window keeping what was typed.
TEST(NameServers, GlueAddressesOfBothKinds) {
  struct Case {
    QString typed;
    std::string element;  // empty: refused
  };
  // Accepted forms: surrounding spaces trimmed, IPv6 hex lowered with its zero run compressed, and
  // a mapped IPv4 kept dotted. Refused: a shortened IPv4, an octet over 255, a leading zero, a hex
  // octet, a zone index, a non-hex digit, markup, and a host name.
  const std::vector<Case> cases = {
      {QStringLiteral("192.0.2.1"), "<domain:hostAddr ip=\"v4\">192.0.2.1</domain:hostAddr>"},
      {QStringLiteral(" 192.0.2.7 "), "<domain:hostAddr ip=\"v4\">192.0.2.7</domain:hostAddr>"},
      {QStringLiteral("2001:DB8:0:0:0:0:0:1"), "<domain:hostAddr ip=\"v6\">2001:db8::1</domain:hostAddr>"},
      {QStringLiteral("2001:db8:1::53"), "<domain:hostAddr ip=\"v6\">2001:db8:1::53</domain:hostAddr>"},
      {QStringLiteral("::ffff:192.0.2.8"), "<domain:hostAddr ip=\"v6\">::ffff:192.0.2.8</domain:hostAddr>"},
      {QStringLiteral("10.1"), ""},
      {QStringLiteral("192.0.2.256"), ""},
      {QStringLiteral("010.0.0.1"), ""},
      {QStringLiteral("0x7f.0.0.1"), ""},
      {QStringLiteral("fe80::1%eth0"), ""},
      {QStringLiteral("2001:db8::g"), ""},
      {QStringLiteral("192.0.2.1</domain:hostAddr><x/>"), ""},
      {QStringLiteral("ns1.esempio.it"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    // Each typed address goes through both windows: the create window first, then the name-server
    // update.
    for (const bool update : {false, true}) {
      Domains s;
      QLineEdit* address = nullptr;
      QWidget* window = nullptr;
      if (update) {
        // The update window is filled from an info answer with one host, so the window opens with
        // that host listed.
        s.server->queueAnswer(infoAnswer(hosts(1)));
        // The domain prompt is answered before the click; next() below consumes that prompt so it
        // is not mistaken for a refusal.
        s.dialogs.answerInput(QStringLiteral("esempio.it"));
        s.f->Command16_Click();
        s.dialogs.next();
        ModificaDNS* w = s.f->ModificaDNSWindow();
        ASSERT_NE(w, nullptr);
        // The info request is cleared, so posts() afterwards holds only the update, or nothing at
        // all.
        s.server->clearRequests();
        // An address is taken only from a row that also has a name server, so a name is put beside
        // it here.
        w->addDNS[0]->setText(QStringLiteral("ns1.esempio.it"));
        address = w->addIP[0];
        window = w;
      } else {
        s.f->Command12_Click();
        creaDominio* d = s.f->creaDominioWindow();
        ASSERT_NE(d, nullptr);
        d->DOMAIN->setText(QStringLiteral("esempio.it"));
        d->NS[0]->setText(QStringLiteral("ns1.esempio.it"));
        // Every other required field is filled, so the address alone decides whether the command
        // goes out.
        d->REGISTRANT_ID->setText(QStringLiteral("REG1"));
        d->ADMIN_ID->setText(QStringLiteral("ADM1"));
        d->AUTHCODE->setText(QStringLiteral("Auth-code1"));
        address = d->IP[0];
        window = d;
      }
      address->setText(c.typed);
      QPointer<QWidget> guard(window);
      // The button is found by object name because window is a plain QWidget, and both window
      // types name their send button Command1.
      QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
      if (c.element.empty()) {
        EXPECT_TRUE(s.server->posts().empty()) << "update " << update;
        // The message quotes the typed text trimmed, the same way it is trimmed before it is
        // checked.
        EXPECT_TRUE(s.dialogs.expectBox(
            QStringLiteral("L'indirizzo IP \"%1\" non è valido: indicare un indirizzo IPv4 (ad esempio 192.0.2.1) "
                           "o IPv6 (ad esempio 2001:db8::1).")
                .arg(c.typed.trimmed()),
            Dialogs::Icon::Exclamation));
        ASSERT_FALSE(guard.isNull());
        // The window survives the refusal, and the box still holds the untrimmed text exactly as
        // typed.
        EXPECT_EQ(address->text(), c.typed);
      } else {
        ASSERT_FALSE(s.server->posts().empty()) << "update " << update;
        const std::string body = s.server->posts().back().body;
        EXPECT_NE(body.find(c.element), std::string::npos) << body;
        EXPECT_EQ(schemaProblems(body), "") << body;
      }
    }
  }
}

TEST(NameServers, FillLimitAndTheUpdate) {
  Domains s;
  // Seven hosts in the answer, one more than there are boxes.
  s.server->queueAnswer(infoAnswer(hosts(7)));
  s.dialogs.answerInput(QStringLiteral("esempio.it"));
  QTest::mouseClick(s.f->Command16, Qt::LeftButton);
  // The first dialog is the domain prompt, under the name-server window's title.
  EXPECT_EQ(s.dialogs.next().title, QStringLiteral("Nomenta - Gestione DNS domini"));
  ModificaDNS* w = s.f->ModificaDNSWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->dominio->text(), QStringLiteral("esempio.it"));
  // Only six boxes exist, so the seventh host is left out.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(w->DNS[i]->text(), QStringLiteral("ns%1.esempio.net").arg(i + 1));

  // Only DNS[0] keeps its name. The removal in the body lists only ns1.esempio.net, so a box
  // emptied here does not enter the removal list.
  w->DNS[1]->clear();
  for (int i = 2; i < 6; ++i) w->DNS[i]->clear();
  w->addDNS[0]->setText(QStringLiteral("ns1.esempio.it"));
  w->addIP[0]->setText(QStringLiteral("192.0.2.1"));
  // addIP[1] has no addDNS[1] beside it, so it is ignored, just as in the create window.
  w->addIP[1]->setText(QStringLiteral("192.0.2.2"));  // no name server on its row: ignored
  w->addDNS[2]->setText(QStringLiteral("ns9.altro.net"));
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  const std::string body = s.lastPost();
  // Removal entries end in a line break; additions do not.
  EXPECT_NE(body.find("<domain:rem><domain:ns><domain:hostAttr><domain:hostName>ns1.esempio.net</domain:hostName>"
                      "</domain:hostAttr>\n</domain:ns></domain:rem>"),
            std::string::npos)
      << body;
  // The first addition carries its address; the second, from row 2, has none.
  EXPECT_NE(body.find("<domain:add><domain:ns><domain:hostAttr><domain:hostName>ns1.esempio.it</domain:hostName>\n"
                      "<domain:hostAddr ip=\"v4\">192.0.2.1</domain:hostAddr>\n</domain:hostAttr><domain:hostAttr>"
                      "<domain:hostName>ns9.altro.net</domain:hostName>\n</domain:hostAttr></domain:ns></domain:add>"),
            std::string::npos)
      << body;
  EXPECT_EQ(body.find("192.0.2.2"), std::string::npos);
  // The update leaves the window open, unlike the contacts window.
  EXPECT_TRUE(w->isVisible()) << "the window stays for corrections";

  // A second "mod. NS" fills the open window from the new answer.
  s.server->queueAnswer(infoAnswer(hosts(2)));
  s.dialogs.answerInput(QStringLiteral("altro.it"));
  s.f->Command16_Click();
  s.dialogs.next();
  EXPECT_EQ(s.f->ModificaDNSWindow(), w);
  EXPECT_EQ(w->dominio->text(), QStringLiteral("altro.it"));
  EXPECT_EQ(w->DNS[1]->text(), QStringLiteral("ns2.esempio.net"));
  // The new answer has two hosts, so DNS[2], cleared above, stays empty.
  EXPECT_EQ(w->DNS[2]->text(), QString());

  // Not XML: the message, and the boxes empty.
  s.server->queueAnswer("non xml");
  s.dialogs.answerInput(QStringLiteral("rotto.it"));
  s.f->Command16_Click();
  s.dialogs.next();
  // The first dialog is the domain prompt; the second is the parse error, and the boxes are
  // emptied.
  EXPECT_TRUE(s.dialogs.next().text.startsWith(QStringLiteral("XML error: ")));
  EXPECT_EQ(w->DNS[0]->text(), QString());
}

TEST(DomainContacts, FillAndTheUpdate) {
  Domains s;
  // The answer lists two tech contacts, and its password is escaped as &amp;.
  s.server->queueAnswer(
      infoAnswer("<domain:registrant>REG1</domain:registrant>"
                 "<domain:contact type=\"admin\">ADM1</domain:contact>"
                 "<domain:contact type=\"tech\">TEC1</domain:contact>"
                 "<domain:contact type=\"tech\">TEC2</domain:contact>"
                 "<domain:authInfo><domain:pw>Old&amp;pw1</domain:pw></domain:authInfo>"));
  s.dialogs.answerInput(QStringLiteral("esempio.it"));
  QTest::mouseClick(s.f->Command15, Qt::LeftButton);
  EXPECT_EQ(s.dialogs.next().title, QStringLiteral("Nomenta - Modifica contatti dominio"));
  cambiaContatti* w = s.f->cambiaContattiWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->LabelDominio->text(), QStringLiteral("esempio.it"));
  EXPECT_EQ(w->oldReg->text(), QStringLiteral("REG1"));
  EXPECT_EQ(w->oldAdmin->text(), QStringLiteral("ADM1"));
  // Each tech contact overwrites the previous one, so only TEC2 is shown and only TEC2 is removed.
  EXPECT_EQ(w->oldTech->text(), QStringLiteral("TEC2")) << "the last tech wins";
  // The box shows the password with its entity decoded.
  EXPECT_EQ(w->oldauthinfo->text(), QStringLiteral("Old&pw1"));

  // An emptied box still gives an admin removal, with empty content.
  w->oldAdmin->clear();  // an emptied current admin is still removed
  w->newAdmin->setText(QStringLiteral("ADM&2"));
  w->newTech->setText(QStringLiteral("TEC3"));
  w->newReg->setText(QStringLiteral("REG&2"));
  w->authInfo->setText(QStringLiteral("New&pw2"));
  QPointer<cambiaContatti> guard(w);
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(guard.isNull()) << "the window goes with the command";
  const std::string body = s.lastPost();
  // The expected layout is add, then rem, then chg. The registrant and the password are escaped,
  // and the new admin and tech contacts go in add.
  EXPECT_NE(body.find("<domain:add><domain:contact type=\"admin\">ADM&2</domain:contact>\n"
                      "<domain:contact type=\"tech\">TEC3</domain:contact>\n</domain:add>\n"
                      "<domain:rem><domain:contact type=\"admin\"></domain:contact>\n"
                      "<domain:contact type=\"tech\">TEC2</domain:contact>\n</domain:rem>\n"
                      "<domain:chg><domain:registrant>REG&amp;2</domain:registrant><domain:authInfo><domain:pw>"
                      "New&amp;pw2</domain:pw></domain:authInfo></domain:chg>"),
            std::string::npos)
      << body;

  // Another registrar's domain: no registrant or authInfo in the answer, the boxes stay empty.
  s.server->queueAnswer(infoAnswer("<domain:contact type=\"admin\">ADM9</domain:contact>"));
  s.dialogs.answerInput(QStringLiteral("altrui.it"));
  s.f->Command15_Click();
  s.dialogs.next();
  ASSERT_NE(s.f->cambiaContattiWindow(), nullptr);
  EXPECT_EQ(s.f->cambiaContattiWindow()->oldReg->text(), QString());
  EXPECT_EQ(s.f->cambiaContattiWindow()->oldauthinfo->text(), QString());
  EXPECT_EQ(s.f->cambiaContattiWindow()->oldAdmin->text(), QStringLiteral("ADM9"));
  s.f->cambiaContattiWindow()->close();

  // A refused info: no window.
  s.server->queueAnswer(answer("2303"));
  s.dialogs.answerInput(QStringLiteral("nessuno.it"));
  s.f->Command15_Click();
  s.dialogs.next();
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Impossibile caricare i dati del dominio"), Dialogs::Icon::Critical));
}

TEST(DomainStatus, DeleteRestoreAndStatus) {
  Domains s;
  // Delete answered No: nothing goes out. Restore: no confirmation.
  s.dialogs.answerInput(QStringLiteral("via.it"));
  s.dialogs.answerYesNo(Dialogs::Answer::No);
  s.f->Command17_Click();
  s.dialogs.next();
  // The first next() is the domain prompt; the second is the confirmation, checked for both text
  // and title.
  const auto confirm = s.dialogs.next();
  EXPECT_EQ(confirm.text, QStringLiteral("Sicuro di voler cancellare il dominio via.it"));
  EXPECT_EQ(confirm.title, QStringLiteral("Confermi Cancellazione?"));
  EXPECT_TRUE(s.server->requests().empty());
  s.dialogs.answerInput(QStringLiteral("via.it"));
  // Restore asks only for the domain and posts at once, with no confirmation.
  s.f->Command18_Click();
  EXPECT_EQ(s.dialogs.next().text, QStringLiteral("inserire il dominio"));
  EXPECT_NE(s.lastPost().find("<rgp:restore op=\"request\"/>"), std::string::npos) << s.lastPost();

  // Status: "remove" turns :add into :rem; "add" leaves it; 1001 is no success.
  s.f->Command19_Click();
  // The status window has two send buttons: Command1 for removal and Command7 for adding.
  setStato* w = s.f->setStatoWindow();
  ASSERT_NE(w, nullptr);
  w->txtDominio->setText(QStringLiteral("via.it"));
  w->status->setText(QStringLiteral("clientHold"));
  // The queued code is treated as a failure: the message appears and the window stays open.
  s.server->queueAnswer(answer("1001"));
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Comando Fallito"), Dialogs::Icon::Critical));
  EXPECT_NE(s.lastPost().find("<domain:rem><domain:status s=\"clientHold\"/></domain:rem>"), std::string::npos);
  // Removal replaces :add everywhere, so no :add remains in the body.
  EXPECT_EQ(s.lastPost().find(":add"), std::string::npos);
  EXPECT_TRUE(w->isVisible());
  s.f->verificaxml->setChecked(true);
  s.server->clearRequests();
  // In verify mode Command7 posts nothing, and the window stays open.
  QTest::mouseClick(w->Command7, Qt::LeftButton);
  EXPECT_TRUE(s.server->posts().empty());
  EXPECT_TRUE(w->isVisible());
  s.f->verificaxml->setChecked(false);
  QPointer<setStato> guard(w);
  // With verify mode off and no answer queued, the default success sends the add and deletes the
  // window.
  QTest::mouseClick(w->Command7, Qt::LeftButton);
  EXPECT_NE(s.lastPost().find("<domain:add><domain:status s=\"clientHold\"/></domain:add>"), std::string::npos);
  QApplication::processEvents();
  EXPECT_TRUE(guard.isNull());
}

TEST(DomainTransfer, OperationsTemplatesAndValues) {
  Domains s;
  // The three answers: the operation word is set before any value enters.
  const struct {
    std::function<void()> press;
    const char* op;
  } answers[] = {{[&] { s.f->Command14_Click(); }, "approve"},
                 {[&] { s.f->Command20_Click(); }, "query"},
                 {[&] { s.f->Command21_Click(); }, "reject"}};
  for (const auto& a : answers) {
    // Both values contain "request". If the operation word were written after they entered, they
    // would be altered, and the name and pw checks below would fail.
    s.dialogs.answerInput(QStringLiteral("request.it"));
    s.dialogs.answerInput(QStringLiteral("request&pw"));
    a.press();
    EXPECT_EQ(s.dialogs.next().title, QStringLiteral("Nomenta - Gestione trasferimenti"));
    EXPECT_EQ(s.dialogs.next().text, QStringLiteral("Inserire authinfo"));
    const std::string body = s.lastPost();
    EXPECT_NE(body.find(std::string("<transfer op=\"") + a.op + "\">"), std::string::npos) << body;
    EXPECT_NE(body.find("<domain:name>request.it</domain:name>"), std::string::npos);
    EXPECT_NE(body.find("<domain:pw>request&amp;pw</domain:pw>"), std::string::npos);
    // All three answers use the same comando parameter as a transfer start.
    EXPECT_EQ(s.server->gets().back().params.at("comando"), "transfer-domain-start");
  }
  // No auth info: nothing.
  s.server->clearRequests();
  // The domain is given but the authinfo prompt gets an empty answer.
  s.dialogs.answerInput(QStringLiteral("x.it"));
  s.dialogs.answerInput(QString());
  s.f->Command14_Click();
  s.dialogs.next();
  s.dialogs.next();
  // Both prompts are consumed above, and no request of any kind goes out.
  EXPECT_TRUE(s.server->requests().empty());

  // The request window: the trade template only with a new registrant.
  for (const bool trade : {false, true}) {
    s.f->Command13_Click();
    trasfDomini* w = s.f->trasfDominiWindow();
    ASSERT_NE(w, nullptr);
    w->txtDominio->setText(QStringLiteral("preso.it"));
    w->authinfo->setText(QStringLiteral("Auth&1"));
    w->newauthinfo->setText(QStringLiteral("New&2"));
    // The registrant box is filled only in the trade case; it is what switches the command.
    if (trade) w->registrant->setText(QStringLiteral("REG&9"));
    QPointer<trasfDomini> guard(w);
    QTest::mouseClick(w->Command8, Qt::LeftButton);
    QApplication::processEvents();
    // The window deletes itself after the send, so the next pass opens a new one.
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(s.server->gets().back().params.at("comando"),
              trade ? "transfer-domain-new-registrant" : "transfer-domain-start");
    const std::string body = s.lastPost();
    EXPECT_NE(body.find("<transfer op=\"request\">"), std::string::npos);
    EXPECT_NE(body.find("<domain:pw>Auth&amp;1</domain:pw>"), std::string::npos) << body;
    if (trade) {
      EXPECT_NE(body.find("<extdom:newRegistrant>REG&amp;9</extdom:newRegistrant>"), std::string::npos) << body;
      // The new authinfo is sent only in the trade case, escaped.
      EXPECT_NE(body.find("New&amp;2"), std::string::npos);
    }
  }
}

// Names in either form, as IDNA2008 (UTS #46, non-transitional) takes them:
// the Unicode form lower case and NFC, the ASCII-compatible form beside it;
// and what it refuses, with the reason.
TEST(Idn, NamesInEitherFormAndWhatIsRefused) {
  struct Case {
    QString typed;
    QString unicode;  // empty: refused
    QString ascii;
    QString why;
  };
  // Sixty copies of one non-ASCII letter: within 63 characters as typed, but longer than 63 once
  // encoded in the xn-- form, since that form adds four characters of prefix alone.
  const QString longLabel = QString(60, QChar(0xE0)) + QStringLiteral(".it");
  // Lower-casing and trimming, the composed and decomposed è, the ACE forms in either case, ß kept
  // as is, then the refusals, each with its reason.
  const std::vector<Case> cases = {
      {QStringLiteral("esempio.it"), QStringLiteral("esempio.it"), QStringLiteral("esempio.it"), {}},
      {QStringLiteral(" ESEMPIO.It "), QStringLiteral("esempio.it"), QStringLiteral("esempio.it"), {}},
      {QStringLiteral("caffè-rossi.it"), QStringLiteral("caffè-rossi.it"), QStringLiteral("xn--caff-rossi-26a.it"), {}},
      {QStringLiteral("CAFFÈ-Rossi.IT"), QStringLiteral("caffè-rossi.it"), QStringLiteral("xn--caff-rossi-26a.it"), {}},
      {QStringLiteral("caffe\u0300-rossi.it"),
       QStringLiteral("caffè-rossi.it"),
       QStringLiteral("xn--caff-rossi-26a.it"),
       {}},
      {QStringLiteral("xn--caff-rossi-26a.it"),
       QStringLiteral("caffè-rossi.it"),
       QStringLiteral("xn--caff-rossi-26a.it"),
       {}},
      {QStringLiteral("straße.it"), QStringLiteral("straße.it"), QStringLiteral("xn--strae-oqa.it"), {}},
      {QStringLiteral("XN--STRAE-OQA.IT"), QStringLiteral("straße.it"), QStringLiteral("xn--strae-oqa.it"), {}},
      {QStringLiteral("àèìòù-ç-œ.it"), QStringLiteral("àèìòù-ç-œ.it"), {}, {}},
      {QStringLiteral("xn--a.it"), {}, {}, QStringLiteral("forma \"xn--\" non valida")},
      {longLabel, {}, {}, QStringLiteral("un'etichetta supera 63 caratteri una volta codificata")},
      {QStringLiteral("ab--cd.it"), {}, {}, QStringLiteral("trattini in terza e quarta posizione")},
      {QStringLiteral("-abc.it"), {}, {}, QStringLiteral("un'etichetta inizia o finisce con un trattino")},
      {QStringLiteral("ab_c.it"), {}, {}, QStringLiteral("il carattere \"_\" non è ammesso")},
      {QStringLiteral("a..it"), {}, {}, QStringLiteral("etichetta vuota")},
      {QStringLiteral("😀.it"), {}, {}, QStringLiteral("carattere o sequenza non ammessi da IDNA2008")},
  };
  for (const Case& c : cases) {
    QString why;
    // why receives the reason whenever the name is refused.
    const std::optional<idn::Name> got = idn::name(c.typed, &why);
    if (c.unicode.isEmpty()) {
      EXPECT_FALSE(got.has_value()) << c.typed.toStdString();
      EXPECT_EQ(why.toStdString(), c.why.toStdString()) << c.typed.toStdString();
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.typed.toStdString() << ": " << why.toStdString();
    EXPECT_EQ(got->unicode.toStdString(), c.unicode.toStdString());
    // An empty ascii means that form is not checked, as for the case listing several accented
    // letters.
    if (!c.ascii.isEmpty()) {
      EXPECT_EQ(got->ascii.toStdString(), c.ascii.toStdString());
    }
    // Either form of a name gives the same two forms.
    const std::optional<idn::Name> back = idn::name(got->ascii);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->unicode, got->unicode);
  }
}

// The registry tells the name it created when it differs from the one sent:
// the operator is shown that one, and the wizard ends with it.
TEST(Wizard, TheNameTheRegistryCreatedIsTheOneShown) {
  Domains s;
  // The wizard is set for caffe.it, and an auth code is added so the create can go out.
  s.f->wizard = {true, QStringLiteral("caffe.it"), 1, true, QStringLiteral("REG1"), QStringLiteral("ADM1")};
  s.f->Command12_Click();
  creaDominio* d = s.f->creaDominioWindow();
  ASSERT_NE(d, nullptr);
  d->AUTHCODE->setText(QStringLiteral("Auth-code1"));
  // A success answer whose extension gives the requested name and the created one; the created
  // name comes back in upper case.
  s.server->queueAnswer(
      "<?xml version=\"1.0\"?><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><response><result code=\"1000\">"
      "<msg>ok</msg></result><extension><extdom:remappedIdnData "
      "xmlns:extdom=\"http://www.nic.it/ITNIC-EPP/extdom-2.0\">"
      "<extdom:idnRequested>caffe.it</extdom:idnRequested><extdom:idnCreated>CAFF\u00c8.it</extdom:idnCreated>"
      "</extdom:remappedIdnData></extension><trID><svTRID>S</svTRID></trID></response></epp>");
  QTest::mouseClick(d->Command1, Qt::LeftButton);
  // The created name is shown lowered, before the usual success message.
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Il registro ha creato il dominio \"caffè.it\" (richiesto come "
                                                 "\"caffe.it\")."),
                                  Dialogs::Icon::Information));
  EXPECT_TRUE(
      s.dialogs.expectBox(QStringLiteral("Registrazione effettuata con successo!"), Dialogs::Icon::Information));
  // The wizard ends with the created name as well.
  EXPECT_FALSE(s.f->wizard.procedura);
}

// The wizard checks the name before it creates any contact.
TEST(Wizard, ARefusedNameCreatesNothing) {
  Domains s;
  s.f->btnnuovodominio_Click();
  nuovodominio* n = s.f->nuovodominioWindow();
  ASSERT_NE(n, nullptr);
  n->dominio->setText(QStringLiteral("ab--cd.it"));
  // Index 1 is the company type, which would lead to two contact steps.
  n->intestatoa->setCurrentIndex(1);
  n->Command1_Click();
  EXPECT_TRUE(s.dialogs.expectBox(
      QStringLiteral("Nome a dominio non valido: \"ab--cd.it\" (trattini in terza e quarta posizione)."),
      Dialogs::Icon::Exclamation));
  EXPECT_FALSE(s.f->wizard.procedura);
  // The name is checked first, so no contact window opens and the wizard stays off.
  EXPECT_EQ(s.f->creaContattoWindow(), nullptr);
  EXPECT_TRUE(n->isVisible()) << "the name stays to be corrected";
  EXPECT_EQ(n->dominio->text(), QStringLiteral("ab--cd.it"));
  EXPECT_TRUE(s.server->requests().empty());
}

TEST(Wizard, CompanyPersonAndTheWaysOut) {
  {  // The first window: what is missing, on two lines.
    Domains s;
    QTest::mouseClick(s.f->btnnuovodominio, Qt::LeftButton);
    nuovodominio* n = s.f->nuovodominioWindow();
    ASSERT_NE(n, nullptr);
    // The type list has ten entries and none is preselected.
    EXPECT_EQ(n->intestatoa->count(), 10);
    EXPECT_EQ(n->intestatoa->currentIndex(), -1);
    n->Command1_Click();
    // Both missing items are reported in one message, each line ending in CR LF.
    EXPECT_TRUE(
        s.dialogs.expectBox(QStringLiteral("Inserire il dominio.\r\nSelezionare la tipologia dell'intestatario.\r\n"),
                            Dialogs::Icon::Exclamation));
    EXPECT_FALSE(s.f->wizard.procedura);
    n->close();
    EXPECT_FALSE(s.f->wizard.procedura) << "closing the first window sets nothing";
  }
  {  // A company: registrant, admin, domain.
    Domains s;
    // Text1 holds the tail of an earlier contact info, yet the registrant window must still open
    // as a create, not as a change.
    s.f->Text1->setPlainText(QStringLiteral("<contact:name>resto di una info</contact:name>"));
    s.f->btnnuovodominio_Click();
    nuovodominio* n = s.f->nuovodominioWindow();
    n->dominio->setText(QStringLiteral("azienda.it"));
    n->intestatoa->setCurrentIndex(1);
    n->Command1_Click();
    EXPECT_TRUE(s.f->wizard.procedura);
    EXPECT_EQ(s.f->wizard.nomedominio, QStringLiteral("azienda.it"));
    creaContatto* reg = s.f->creaContattoWindow();
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->windowTitle(), QStringLiteral(" Nomenta - Crea Registrant")) << "not a change of a contact";
    // The company type (index 1) appears in the contact window as type 2.
    EXPECT_EQ(reg->CONTACT_TYPE->text(), QStringLiteral("2"));
    reg->CONTACT_ID->setText(QStringLiteral("AZ-REG"));
    reg->Command4_Click();
    // The registrant step uses create-registrant; the admin step below uses create-contact.
    EXPECT_EQ(s.server->gets().back().params.at("comando"), "create-registrant");
    // The next window is opened through the event loop, so it is run before the window is fetched.
    QApplication::processEvents();
    creaContatto* adm = s.f->creaContattoWindow();
    ASSERT_NE(adm, nullptr);
    EXPECT_EQ(adm->windowTitle(), QStringLiteral(" Nomenta - Crea Admin"));
    adm->CONTACT_ID->setText(QStringLiteral("AZ-ADM"));
    adm->Command4_Click();
    EXPECT_EQ(s.server->gets().back().params.at("comando"), "create-contact");
    QApplication::processEvents();
    creaDominio* d = s.f->creaDominioWindow();
    ASSERT_NE(d, nullptr);
    // The domain window receives the name and both contact IDs from the earlier steps.
    EXPECT_EQ(d->DOMAIN->text(), QStringLiteral("azienda.it"));
    EXPECT_EQ(d->REGISTRANT_ID->text(), QStringLiteral("AZ-REG"));
    EXPECT_EQ(d->ADMIN_ID->text(), QStringLiteral("AZ-ADM"));
    d->Command1_Click();
    EXPECT_TRUE(
        s.dialogs.expectBox(QStringLiteral("Registrazione effettuata con successo!"), Dialogs::Icon::Information));
    EXPECT_FALSE(s.f->wizard.procedura);
  }
  {  // A natural person: one contact step; then leaving the domain step with No, then Yes.
    Domains s;
    s.f->btnnuovodominio_Click();
    s.f->nuovodominioWindow()->dominio->setText(QStringLiteral("persona.it"));
    // Index 0 is a natural person: one contact is used as both registrant and admin.
    s.f->nuovodominioWindow()->intestatoa->setCurrentIndex(0);
    s.f->nuovodominioWindow()->Command1_Click();
    s.f->creaContattoWindow()->CONTACT_ID->setText(QStringLiteral("PF-1"));
    s.f->creaContattoWindow()->Command4_Click();
    QApplication::processEvents();
    creaDominio* d = s.f->creaDominioWindow();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->REGISTRANT_ID->text(), QStringLiteral("PF-1"));
    EXPECT_EQ(d->ADMIN_ID->text(), QStringLiteral("PF-1"));
    // No keeps the window and the wizard running; Yes closes the window and clears the wizard.
    s.dialogs.answerYesNo(Dialogs::Answer::No);
    EXPECT_FALSE(d->close());
    s.dialogs.next();
    EXPECT_TRUE(s.f->wizard.procedura);
    s.dialogs.answerYesNo(Dialogs::Answer::Yes);
    EXPECT_TRUE(d->close());
    s.dialogs.next();
    EXPECT_FALSE(s.f->wizard.procedura);
    EXPECT_EQ(s.f->wizard.id1, QString());
  }
  {  // A save held by verify mode does not let the step slip out of the wizard unasked.
    Domains s;
    s.f->btnnuovodominio_Click();
    s.f->nuovodominioWindow()->dominio->setText(QStringLiteral("verifica.it"));
    s.f->nuovodominioWindow()->intestatoa->setCurrentIndex(0);
    s.f->nuovodominioWindow()->Command1_Click();
    // Verify mode is turned on only after the wizard starts, so just the registrant save is held
    // back.
    s.f->verificaxml->setChecked(true);
    creaContatto* reg = s.f->creaContattoWindow();
    reg->Command4_Click();
    // cliccato is set though nothing was sent, and closing still asks before leaving the wizard.
    EXPECT_TRUE(reg->cliccato);
    s.dialogs.answerYesNo(Dialogs::Answer::Yes);
    EXPECT_TRUE(reg->close());
    EXPECT_EQ(s.dialogs.next().text, QStringLiteral("Sicuro di voler uscire dalla procedura guidata?"));
    EXPECT_FALSE(s.f->wizard.procedura);
  }
}

// Verify mode on the windows that send: the command waits in Text1 and
// nothing goes out; the windows that unload before sending still do.
// The info, transfer and contacts windows go when their command is sent.
// When it fails (a refusal, or no answer at all) the window comes back
// holding what the operator typed; a success leaves it closed.
TEST(DomainWindows, AFailedSendReopensTheWindowWithWhatWasTyped) {
  // Each entry opens one window and types into it, fetches it, and sends its command.
  struct Window {
    const char* what;
    std::function<void(Domains&)> open;  // opens it and types into it
    std::function<QWidget*(Domains&)> get;
    std::function<void(Domains&)> send;
  };
  const std::vector<Window> windows = {
      {"info",
       [](Domains& s) {
         s.f->Command11_Click();
         s.f->InfoDominiWindow()->txtDominio->setText(QStringLiteral("cercato.it"));
         s.f->InfoDominiWindow()->authinfo->setText(QStringLiteral("Auth&1"));
       },
       [](Domains& s) -> QWidget* { return s.f->InfoDominiWindow(); },
       [](Domains& s) { s.f->InfoDominiWindow()->Command7->click(); }},
      {"transfer",
       [](Domains& s) {
         s.f->Command13_Click();
         s.f->trasfDominiWindow()->txtDominio->setText(QStringLiteral("preso.it"));
         s.f->trasfDominiWindow()->authinfo->setText(QStringLiteral("Auth&1"));
         s.f->trasfDominiWindow()->registrant->setText(QStringLiteral("REG9"));
         s.f->trasfDominiWindow()->newauthinfo->setText(QStringLiteral("New&2"));
       },
       [](Domains& s) -> QWidget* { return s.f->trasfDominiWindow(); },
       [](Domains& s) { s.f->trasfDominiWindow()->Command8->click(); }},
      {"contacts",
       [](Domains& s) {
         s.server->queueAnswer(
             infoAnswer("<domain:registrant>REG1</domain:registrant>"
                        "<domain:contact type=\"admin\">ADM1</domain:contact>"));
         s.dialogs.answerInput(QStringLiteral("esempio.it"));
         s.f->Command15_Click();
         s.dialogs.next();
         s.f->cambiaContattiWindow()->newReg->setText(QStringLiteral("REG2"));
         s.f->cambiaContattiWindow()->newAdmin->setText(QStringLiteral("ADM2"));
         s.f->cambiaContattiWindow()->authInfo->setText(QStringLiteral("Nuova&3"));
       },
       [](Domains& s) -> QWidget* { return s.f->cambiaContattiWindow(); },
       [](Domains& s) { s.f->cambiaContattiWindow()->Command1->click(); }},
  };
  // Three outcomes: a refusal code, an HTTP error with no EPP answer, and the default success.
  enum Fate { Refused, NoAnswer, Done };
  for (const Window& w : windows) {
    for (Fate fate : {Refused, NoAnswer, Done}) {
      // A new fixture for each window and outcome, so nothing left from a previous run affects the
      // reopened window.
      Domains s;
      w.open(s);
      QPointer<QWidget> first(w.get(s));
      ASSERT_TRUE(first);
      // The typed values are captured before the send; the reopened window must match them
      // exactly.
      const QStringList typed = typedValues(first);
      // Only the contacts window has a LabelDominio, so the list is empty for the other two.
      const QList<QLabel*> labels = first->findChildren<QLabel*>(QStringLiteral("LabelDominio"));
      if (fate == Refused) s.server->queueAnswer(answer("2303"));
      // A 502 plain-text reply gives no EPP answer; the send reports the server as unreachable.
      if (fate == NoAnswer) s.server->queueAnswer(TestHttpsServer::Answer{"guasto", "text/plain", 502});
      w.send(s);
      if (fate == NoAnswer) {
        EXPECT_TRUE(s.dialogs.next().text.startsWith(QStringLiteral("Server non raggiungibile")));
      }
      QApplication::processEvents();
      // The first window is gone whatever the outcome; a failure opens a new one.
      EXPECT_TRUE(first.isNull()) << w.what << " " << fate;
      QWidget* again = w.get(s);
      if (fate == Done) {
        EXPECT_TRUE(!again || !again->isVisible()) << w.what;
        continue;
      }
      ASSERT_TRUE(again && again->isVisible()) << w.what << " " << fate;
      // The new window holds exactly what was typed in the first.
      EXPECT_EQ(typedValues(again), typed) << w.what << " " << fate;
      if (!labels.isEmpty()) {
        // The contacts window also gets back its domain label, which comes from the info done on
        // opening.
        EXPECT_EQ(again->findChild<QLabel*>(QStringLiteral("LabelDominio"))->text(), QStringLiteral("esempio.it"));
      }
      again->close();
    }
  }
}

TEST(DomainWindows, VerifyModeOnEachOfThem) {
  Domains s;
  // The name-server and contacts windows are filled through real info sends before verify mode is
  // switched on.
  s.server->queueAnswer(infoAnswer(hosts(2)));
  s.dialogs.answerInput(QStringLiteral("esempio.it"));
  s.f->Command16_Click();  // fills from a sent info
  s.dialogs.next();
  s.server->queueAnswer(infoAnswer("<domain:registrant>REG1</domain:registrant>"));
  s.dialogs.answerInput(QStringLiteral("esempio.it"));
  s.f->Command15_Click();
  s.dialogs.next();
  // Opens the create and transfer windows empty; each case types what it needs.
  s.f->Command12_Click();
  s.f->Command13_Click();
  ASSERT_NE(s.f->ModificaDNSWindow(), nullptr);
  ASSERT_NE(s.f->cambiaContattiWindow(), nullptr);
  s.f->verificaxml->setChecked(true);
  // Clears the info requests, so the final check covers only verify mode.
  s.server->clearRequests();
  struct Case {
    const char* what;
    std::function<void()> press;
    const char* built;  // a fragment of the command left in Text1
    std::function<bool()> windowOpen;
    bool staysOpen;
  };
  // The create and name-server windows stay open in verify mode; the contacts and transfer windows
  // close.
  const std::vector<Case> cases = {
      {"domain window",
       [&] {
         s.f->creaDominioWindow()->DOMAIN->setText(QStringLiteral("verifica.it"));
         s.f->creaDominioWindow()->Command1_Click();
       },
       "<domain:create>", [&] { return s.f->creaDominioWindow() && s.f->creaDominioWindow()->isVisible(); }, true},
      {"name servers", [&] { s.f->ModificaDNSWindow()->Command1_Click(); }, "<domain:rem><domain:ns>",
       [&] { return s.f->ModificaDNSWindow() && s.f->ModificaDNSWindow()->isVisible(); }, true},
      {"contacts",
       [&] {
         s.f->cambiaContattiWindow()->newReg->setText(QStringLiteral("REG2"));
         s.f->cambiaContattiWindow()->Command1_Click();
       },
       "<domain:registrant>REG2</domain:registrant>",
       [&] { return s.f->cambiaContattiWindow() && s.f->cambiaContattiWindow()->isVisible(); }, false},
      {"transfer request",
       [&] {
         s.f->trasfDominiWindow()->txtDominio->setText(QStringLiteral("preso.it"));
         s.f->trasfDominiWindow()->Command8_Click();
       },
       "<transfer op=\"request\">", [&] { return s.f->trasfDominiWindow() && s.f->trasfDominiWindow()->isVisible(); },
       false},
  };
  for (const Case& c : cases) {
    c.press();
    QApplication::processEvents();
    // Each window leaves its own command in Text1, replacing the previous one.
    EXPECT_TRUE(s.f->Text1->toPlainText().contains(QString::fromUtf8(c.built))) << c.what;
    EXPECT_EQ(c.windowOpen(), c.staysOpen) << c.what;
  }
  EXPECT_TRUE(s.server->posts().empty()) << "verify mode sends nothing";
  // The create window stayed open in verify mode and is closed by hand here.
  s.f->creaDominioWindow()->close();
}

}  // namespace
