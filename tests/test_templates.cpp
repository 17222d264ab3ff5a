// The EPP command templates, filled by the routines that send them, against
// the registry's schemas; and the template service that serves them.
#include "contacts/EntityTypes.h"
#include "contacts/checkContatti.h"
#include "contacts/creaContatto.h"
#include "core/AppContext.h"
#include "core/Dialogs.h"
#include "core/Dnssec.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "core/TextHelpers.h"
#include "core/modificaPassword.h"
#include "domains/DsEditor.h"
#include "domains/InfoDomini.h"
#include "domains/ModificaDNS.h"
#include "domains/cambiaContatti.h"
#include "domains/checkDomini.h"
#include "domains/creaDominio.h"
#include "domains/recordDS.h"
#include "domains/setStato.h"
#include "domains/trasfDomini.h"
#include "tests/support/ClientRig.h"
#include "tests/support/EndToEndRig.h"
#include "tests/support/EppSchemas.h"
#include "tests/support/EppText.h"
#include "tests/support/HostileClients.h"
#include "tests/support/ServiceProcesses.h"
#include "tests/support/TestTls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives the client's command routines with operator input and checks each filled EPP command
// against the registry's schemas, and checks the template service that serves the templates. Each
// Driven case runs on a fresh Filler, a ClientRig that starts an active session with verify mode
// on, so the filled command is read from Text1 or, where sending does not depend on the mode, from
// the rig's last post. The case also names the template the routine must have fetched, which is
// compared with the last GET's comando parameter. Further tests check that the templates directory
// holds exactly the expected names, and that the templates hold the fragments the routines fill
// in. The TemplateService fixture starts the service process with its own TLS files on a loopback
// port, then checks how it serves templates, refuses bad names and untrusting clients, and
// withstands hostile clients.
QString templatesDir() { return QString::fromStdString(sourceDir()) + QStringLiteral("/templates/"); }

// Reads a file under tests/fixtures as UTF-8 text. It throws if the file cannot be opened, so a
// missing fixture makes the case fail loudly instead of scripting an empty registry answer.
QString fixture(const char* name) {
  QFile f(QString::fromStdString(sourceDir() + "/tests/fixtures/" + name));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("no fixture ") + name);
  return QString::fromUtf8(f.readAll());
}

// A client whose routines run as the operator runs them; with verify mode on
// each leaves its filled command in Text1.
struct Filler : ClientRig {
  // Points at the form that startActive returns. The rig owns that form, so this object never
  // deletes it.
  Form1* f = nullptr;
  // The session is already active and verify mode is on when a case starts. A case that needs real
  // sends turns verify mode off itself.
  Filler() {
    f = &startActive();
    verify(true);
  }
  // Sets the form's verificaxml checkbox, which is the switch the routines read to decide between
  // sending a command and leaving it in Text1.
  void verify(bool on) { f->verificaxml->setChecked(on); }
  // In verify mode this is the filled command the last routine built.
  QString command() const { return f->Text1->toPlainText(); }
  // A window that needs the registry's answer first: opened with verify mode
  // off against a scripted answer, then verify mode on again.
  void openWith(const std::string& answer, const QString& input, void (Form1::*button)()) {
    // Verify mode must be off here, so that the info query the button sends really reaches the
    // server and the window fills from the scripted answer.
    verify(false);
    // Both the answer and the input are queued before the click, because the button asks for the
    // input and sends the query while it runs.
    server->queueAnswer(answer);
    dialogs.answerInput(input);
    (f->*button)();
    // Every case calls next() once after the click for each dialog answer it queued.
    dialogs.next();
    // Turned back on so that the window's own button leaves its command in Text1 instead of
    // sending it.
    verify(true);
  }
  // Command7_Click opens the contact window, and fillContact then copies every field of the form
  // into it.
  void contact(const ContactForm& c) {
    f->Command7_Click();
    fillContact(*f, c);
  }
};

// A sample person that other cases copy and change. The organisation and password hold '&', '<'
// and '>', so a routine that leaves them unescaped produces XML that fails schema validation.
const ContactForm kPerson{.id = "DEMO-C1",
                          .name = "Mario Rossi",
                          .org = "R&D <Srl>",
                          .address = "Via dei Giardini 7",
                          .city = "Pisa",
                          .state = "PI",
                          .zipcode = "56121",
                          .country = "IT",
                          .telephone = "+39.050123456",
                          .email = "mario.rossi@example.it",
                          .publish = "true",
                          .password = "pw&1",
                          .nationality = "IT",
                          .regCode = "RSSMRA80A01G702X",
                          .type = 0,
                          .entity = 0};

// The domain window of a DNSSEC-accredited registrar, filled but for its DS records.
creaDominio* signedDomainWindow(Filler& s) {
  // The accredited flag is set before Command12_Click opens the window. Callers type DS records
  // into w->ds, then click Command1 and close the window.
  s.f->dnssec->setChecked(true);
  s.f->Command12_Click();
  creaDominio* w = s.f->creaDominioWindow();
  w->DOMAIN->setText(QStringLiteral("firmato.it"));
  w->NS[0]->setText(QStringLiteral("ns1.dns.example"));
  w->NS[1]->setText(QStringLiteral("ns2.dns.example"));
  w->REGISTRANT_ID->setText(QStringLiteral("DEMO-MR001"));
  w->ADMIN_ID->setText(QStringLiteral("DEMO-MR001"));
  w->TECH_ID->setText(QStringLiteral("DEMO-TECH1"));
  w->AUTHCODE->setText(QStringLiteral("Dom-pw-01"));
  return w;
}

// One case: a routine run from the operator's side, together with the template it must fetch.
struct Driven {
  // Names the case in failure messages. Several cases share one template name.
  const char* label;
  const char* name;                     // the template
  // Must return a non-empty command; the main test asserts this.
  std::function<QString(Filler&)> run;  // the command as it goes to the registry
};

// Builds a new list on each call. Every lambda assumes a Filler that is fresh, active and in
// verify mode.
std::vector<Driven> driven() {
  return {
      {"hello", "hello",
       [](Filler& s) {
         s.f->hallo_Click();
         return s.command();
       }},
      {"login", "login",
       [](Filler& s) {
         // Markup characters in the password test escaping. The language is set to EN, while the
         // template holds <lang>it</lang> exactly once.
         s.f->password->setText(QStringLiteral("pw&<1>"));
         s.f->lang->setText(QStringLiteral("EN"));
         s.f->login_Click();
         return s.command();
       }},
      {"new-password", "new-password",
       [](Filler& s) {
         s.f->Command1_Click();  // logs out first, whatever the mode
         // All three steps use the window that Command1_Click opened.
         s.f->modificaPasswordWindow()->oldpasswd->setText(QStringLiteral("old&pw"));
         s.f->modificaPasswordWindow()->newpasswd->setText(QStringLiteral("new<pw>"));
         s.f->modificaPasswordWindow()->Command1->click();
         return s.command();
       }},
      {"logout", "logout",
       [](Filler& s) {
         // Because logout is sent whatever the mode, the command is read from the last post the
         // server received, not from Text1.
         s.f->logout_Click();  // sent whatever the mode
         return QString::fromStdString(s.lastPost());
       }},
      {"check-contact, two ids", "check-contact",
       [](Filler& s) {
         s.f->Command5_Click();
         // Only the first and third id fields are filled, so an empty field lies between them.
         s.f->checkContattiWindow()->ids()[0]->setText(QStringLiteral("CID1"));
         s.f->checkContattiWindow()->ids()[2]->setText(QStringLiteral("CID2"));
         s.f->checkContattiWindow()->Command1->click();
         return s.command();
       }},
      {"info-contact", "info-contact",
       [](Filler& s) {
         // The routine asks for the contact id through an input dialog, which takes the queued
         // answer.
         s.dialogs.answerInput(QStringLiteral("CID1"));
         s.f->Command6_Click();
         s.dialogs.next();
         return s.command();
       }},
      {"delete-contact", "delete-contact",
       [](Filler& s) {
         s.dialogs.answerInput(QStringLiteral("CID1"));
         // Deletion asks for an id and then a yes/no confirmation, so two answers are queued and
         // next() is called twice.
         s.dialogs.answerYesNo(Dialogs::Answer::Yes);
         s.f->Command9_Click();
         s.dialogs.next();
         s.dialogs.next();
         return s.command();
       }},
      {"create-contact, tech", "create-contact",
       [](Filler& s) {
         // Copied from kPerson with type 1, entity -1 and no nationality or registration code. The
         // case expects this to fetch create-contact, not create-registrant.
         ContactForm tech = kPerson;
         tech.type = 1;
         tech.entity = -1;
         tech.nationality = tech.regCode = QString();
         s.contact(tech);
         s.f->creaContattoWindow()->Command4->click();
         return s.command();
       }},
      {"create-registrant, person", "create-registrant",
       [](Filler& s) {
         s.contact(kPerson);
         s.f->creaContattoWindow()->Command4->click();
         return s.command();
       }},
      {"create-registrant, school", "create-registrant",
       [](Filler& s) {
         ContactForm school = kPerson;
         // School entity with a numeric registration code. The school code field is filled after
         // fillContact.
         school.regCode = QStringLiteral("80000000000");
         school.entity = kFirstSchool;
         s.contact(school);
         s.f->creaContattoWindow()->schoolcode->setText(QStringLiteral("RMIC800000"));
         s.f->creaContattoWindow()->Command4->click();
         return s.command();
       }},
      {"update-contact, company", "update-contact",
       [](Filler& s) {
         // Loads a company contact from a fixture answer, then changes its address to text holding
         // '&' to test escaping in an update.
         s.openWith(fixture("contact-info-company.xml").toStdString(), QStringLiteral("SOC-0003"),
                    &Form1::Command8_Click);
         s.f->creaContattoWindow()->ADDRESS->setText(QStringLiteral("Via Nuova & 2"));
         s.f->creaContattoWindow()->Command3->click();
         return s.command();
       }},
      {"update-contact, person", "update-contact",
       [](Filler& s) {
         // No field is edited, so the update carries only what the window loaded from the fixture.
         s.openWith(fixture("contact-info-person.xml").toStdString(), QStringLiteral("PER-0001"),
                    &Form1::Command8_Click);
         s.f->creaContattoWindow()->Command3->click();
         return s.command();
       }},
      {"update-contact, school", "update-contact",
       [](Filler& s) {
         s.openWith(fixture("contact-info-school.xml").toStdString(), QStringLiteral("SCU-0001"),
                    &Form1::Command8_Click);
         s.f->creaContattoWindow()->Command3->click();
         return s.command();
       }},
      {"update-contact, tech", "update-contact",
       [](Filler& s) {
         s.openWith(fixture("contact-info-tech.xml").toStdString(), QStringLiteral("TEC-0001"), &Form1::Command8_Click);
         s.f->creaContattoWindow()->Command3->click();
         return s.command();
       }},
      {"check-domain, two names", "check-domain",
       [](Filler& s) {
         s.f->Command10_Click();
         // The first and third name fields are filled and dom2 is left empty.
         s.f->checkDominiWindow()->dom1->setText(QStringLiteral("uno.it"));
         s.f->checkDominiWindow()->dom3->setText(QStringLiteral("due.it"));
         s.f->checkDominiWindow()->Command1->click();
         return s.command();
       }},
      {"info-domain", "info-domain",
       [](Filler& s) {
         s.f->Command11_Click();
         s.f->InfoDominiWindow()->txtDominio->setText(QStringLiteral("esempio.it"));
         s.f->InfoDominiWindow()->Command7->click();
         return s.command();
       }},
      {"info-domain, authinfo", "info-domain",
       [](Filler& s) {
         s.f->Command11_Click();
         s.f->InfoDominiWindow()->txtDominio->setText(QStringLiteral("esempio.it"));
         // The auth info holds '&', '<' and '>', so it must be escaped inside the command.
         s.f->InfoDominiWindow()->authinfo->setText(QStringLiteral("Auth&<1>"));
         s.f->InfoDominiWindow()->Command7->click();
         return s.command();
       }},
      {"create-domain-6dns", "create-domain-6dns",
       [](Filler& s) {
         s.f->Command12_Click();
         creaDominio* w = s.f->creaDominioWindow();
         w->DOMAIN->setText(QStringLiteral("esempio-demo.it"));
         // The first name server lies inside the domain and is given an address, while the second
         // lies outside it and has none.
         w->NS[0]->setText(QStringLiteral("ns1.esempio-demo.it"));
         w->IP[0]->setText(QStringLiteral("192.0.2.1"));
         w->NS[1]->setText(QStringLiteral("ns2.dns.example"));
         w->REGISTRANT_ID->setText(QStringLiteral("DEMO-MR001"));
         w->ADMIN_ID->setText(QStringLiteral("DEMO-MR001"));
         w->TECH_ID->setText(QStringLiteral("DEMO&TECH1"));
         w->AUTHCODE->setText(QStringLiteral("Dom&pw<1>"));
         w->Command1->click();
         const QString sent = s.command();
         // The window is closed only after the command has been read, so the next case starts
         // without it.
         w->close();
         return sent;
       }},
      {"login, DNSSEC-accredited", "login",
       [](Filler& s) {
         s.f->dnssec->setChecked(true);
         s.f->password->setText(QStringLiteral("Demo-pw-1"));
         s.f->login_Click();
         const QString sent = s.command();
         // Both DNSSEC extension URIs must appear in the login once the accredited flag is on.
         EXPECT_TRUE(sent.contains(QLatin1String("<extURI>urn:ietf:params:xml:ns:secDNS-1.1</extURI>")));
         EXPECT_TRUE(sent.contains(QLatin1String("<extURI>http://www.nic.it/ITNIC-EPP/extsecDNS-1.0</extURI>")));
         return sent;
       }},
      {"create-domain-ds, one record typed and not added", "create-domain-ds",
       [](Filler& s) {
         creaDominio* w = signedDomainWindow(s);
         // The record is typed into the editor but aggiungi is never clicked. The command must
         // still carry exactly this one dsData, with the 64 lowercase 'a' digest sent as
         // uppercase.
         w->ds->keyTag->setText(QStringLiteral("12345"));
         w->ds->digest->setText(QString(64, QLatin1Char('a')));
         w->Command1->click();
         const QString sent = s.command();
         EXPECT_EQ(sent.count(QLatin1String("<secDNS:dsData>")), 1);
         EXPECT_TRUE(sent.contains(QString(64, QLatin1Char('A'))));
         w->close();
         return sent;
       }},
      {"create-domain-ds, the most records", "create-domain-ds",
       [](Filler& s) {
         creaDominio* w = signedDomainWindow(s);
         // Adds dnssec::kMaxRecords records, cycling algorithm and digest type by i modulo each
         // list's size. The digest length comes from the chosen type's digestChars, filled with
         // the character '0' + i. For example, i = 1 gives key tag 60001 and a digest of all '1'.
         for (int i = 0; i < dnssec::kMaxRecords; ++i) {
           const dnssec::Choice& type = dnssec::digestTypes()[i % dnssec::digestTypes().size()];
           w->ds->keyTag->setText(QString::number(60000 + i));
           w->ds->alg->setCurrentIndex(i % w->ds->alg->count());
           w->ds->digestType->setCurrentIndex(i % w->ds->digestType->count());
           w->ds->digest->setText(QString(type.digestChars, QLatin1Char('0' + i)));
           w->ds->aggiungi->click();
         }
         // The editor must hold every one of them, refusing none before the limit.
         EXPECT_EQ(w->ds->records().size(), dnssec::kMaxRecords);
         // One dsData per added record must reach the command.
         w->Command1->click();
         const QString sent = s.command();
         EXPECT_EQ(sent.count(QLatin1String("<secDNS:dsData>")), dnssec::kMaxRecords);
         w->close();
         return sent;
       }},
      {"update-ds-add", "update-ds-add",
       [](Filler& s) {
         s.f->dnssec->setChecked(true);
         // The info answer carries an empty DS extension, and Command22_Click then opens the
         // recordDS window. New records are typed into its nuovi editor.
         s.openWith(infoAnswer("", dsInfoExtension({})), QStringLiteral("esempio.it"), &Form1::Command22_Click);
         recordDS* w = s.f->recordDSWindow();
         w->nuovi->keyTag->setText(QStringLiteral("2371"));
         w->nuovi->digestType->setCurrentIndex(1);  // SHA-384
         w->nuovi->digest->setText(QString(96, QLatin1Char('f')));
         w->Command1->click();
         return s.command();
       }},
      {"update-ds-rem, the selected records", "update-ds-rem",
       [](Filler& s) {
         s.f->dnssec->setChecked(true);
         // The scripted info lists two DS records, with key tags 1 and 2, which fill the attuali
         // table.
         s.openWith(infoAnswer("", dsInfoExtension({"<secDNS:keyTag>1</secDNS:keyTag><secDNS:alg>8</secDNS:alg>"
                                                    "<secDNS:digestType>2</secDNS:digestType><secDNS:digest>" +
                                                        std::string(64, 'A') + "</secDNS:digest>",
                                                    "<secDNS:keyTag>2</secDNS:keyTag><secDNS:alg>13</secDNS:alg>"
                                                    "<secDNS:digestType>1</secDNS:digestType><secDNS:digest>" +
                                                        std::string(40, 'B') + "</secDNS:digest>"})),
                    QStringLiteral("esempio.it"), &Form1::Command22_Click);
         recordDS* w = s.f->recordDSWindow();
         EXPECT_EQ(w->attuali->rowCount(), 2);
         // Row 1 is the second record, with key tag 2. Only that one may be in the removal
         // command.
         w->attuali->selectRow(1);
         w->Command3->click();
         const QString sent = s.command();
         EXPECT_TRUE(sent.contains(QLatin1String("<secDNS:keyTag>2</secDNS:keyTag>")));
         EXPECT_FALSE(sent.contains(QLatin1String("<secDNS:keyTag>1</secDNS:keyTag>")));
         return sent;
       }},
      {"update-ds-remall", "update-ds-remall",
       [](Filler& s) {
         s.f->dnssec->setChecked(true);
         s.openWith(infoAnswer("", dsInfoExtension({})), QStringLiteral("esempio.it"), &Form1::Command22_Click);
         // Removing all records asks for confirmation; Yes is queued before the click.
         s.dialogs.answerYesNo(Dialogs::Answer::Yes);
         s.f->recordDSWindow()->Command4->click();
         s.dialogs.next();
         return s.command();
       }},
      {"update-nameserver, remove and add", "update-nameserver",
       [](Filler& s) {
         // The domain currently has ns1.old.it. One new server, with its address, is typed into
         // the first add fields.
         s.openWith(infoAnswer("<domain:ns><domain:hostAttr><domain:hostName>ns1.old.it</domain:hostName>"
                               "</domain:hostAttr></domain:ns>"),
                    QStringLiteral("esempio.it"), &Form1::Command16_Click);
         ModificaDNS* w = s.f->ModificaDNSWindow();
         w->addDNS[0]->setText(QStringLiteral("ns1.esempio.it"));
         w->addIP[0]->setText(QStringLiteral("192.0.2.7"));
         w->Command1->click();
         return s.command();
       }},
      {"update-nameserver, nothing", "update-nameserver",
       [](Filler& s) {
         // No change is made, yet the command must still validate.
         s.openWith(infoAnswer(""), QStringLiteral("esempio.it"), &Form1::Command16_Click);
         s.f->ModificaDNSWindow()->Command1->click();
         return s.command();
       }},
      {"change-admin-registrant", "change-admin-registrant",
       [](Filler& s) {
         // The info answer names the current registrant and admin. The window is then filled with
         // new ones and auth info holding '&'.
         s.openWith(infoAnswer("<domain:registrant>OLDREG</domain:registrant>"
                               "<domain:contact type=\"admin\">OLDADM</domain:contact>"),
                    QStringLiteral("esempio.it"), &Form1::Command15_Click);
         cambiaContatti* w = s.f->cambiaContattiWindow();
         w->newReg->setText(QStringLiteral("NEWREG"));
         w->newAdmin->setText(QStringLiteral("NEWADM"));
         w->authInfo->setText(QStringLiteral("A&1"));
         w->Command1->click();
         return s.command();
       }},
      {"delete-domain", "delete-domain",
       [](Filler& s) {
         // Like delete-contact: one input for the name, then a yes/no confirmation, so next() is
         // called twice.
         s.dialogs.answerInput(QStringLiteral("esempio.it"));
         s.dialogs.answerYesNo(Dialogs::Answer::Yes);
         s.f->Command17_Click();
         s.dialogs.next();
         s.dialogs.next();
         return s.command();
       }},
      {"restore-domain", "restore-domain",
       [](Filler& s) {
         s.dialogs.answerInput(QStringLiteral("esempio.it"));
         s.f->Command18_Click();
         s.dialogs.next();
         return s.command();
       }},
      {"set-status, add", "set-status",
       [](Filler& s) {
         // Command7 and Command1 of the same window both use set-status; one case covers each
         // button.
         s.f->Command19_Click();
         s.f->setStatoWindow()->txtDominio->setText(QStringLiteral("esempio.it"));
         s.f->setStatoWindow()->status->setText(QStringLiteral("clientHold"));
         s.f->setStatoWindow()->Command7->click();
         return s.command();
       }},
      {"set-status, remove", "set-status",
       [](Filler& s) {
         s.f->Command19_Click();
         s.f->setStatoWindow()->txtDominio->setText(QStringLiteral("esempio.it"));
         s.f->setStatoWindow()->status->setText(QStringLiteral("clientTransferProhibited"));
         s.f->setStatoWindow()->Command1->click();
         return s.command();
       }},
      {"transfer request", "transfer-domain-start",
       [](Filler& s) {
         s.f->Command13_Click();
         s.f->trasfDominiWindow()->txtDominio->setText(QStringLiteral("esempio-demo.it"));
         s.f->trasfDominiWindow()->authinfo->setText(QStringLiteral("Auth&Code<1>"));
         // With no new registrant given, this must fetch transfer-domain-start.
         s.f->trasfDominiWindow()->Command8->click();
         return s.command();
       }},
      {"transfer with trade", "transfer-domain-new-registrant",
       [](Filler& s) {
         s.f->Command13_Click();
         s.f->trasfDominiWindow()->txtDominio->setText(QStringLiteral("esempio-demo.it"));
         s.f->trasfDominiWindow()->authinfo->setText(QStringLiteral("Auth&Code<1>"));
         // Filling a new registrant and new auth info changes the template this same button must
         // fetch, to transfer-domain-new-registrant.
         s.f->trasfDominiWindow()->registrant->setText(QStringLiteral("DEMO-NEWREG"));
         s.f->trasfDominiWindow()->newauthinfo->setText(QStringLiteral("New&pw2"));
         s.f->trasfDominiWindow()->Command8->click();
         return s.command();
       }},
      {"transfer approve", "transfer-domain-start",
       [](Filler& s) {
         // Approve, reject and query each ask for the domain and then the auth info through two
         // input dialogs, and all of them fetch transfer-domain-start.
         s.dialogs.answerInput(QStringLiteral("esempio-demo.it"));
         s.dialogs.answerInput(QStringLiteral("Auth&Code<1>"));
         s.f->Command14_Click();
         s.dialogs.next();
         s.dialogs.next();
         return s.command();
       }},
      {"transfer reject", "transfer-domain-start",
       [](Filler& s) {
         s.dialogs.answerInput(QStringLiteral("esempio-demo.it"));
         s.dialogs.answerInput(QStringLiteral("Auth1"));
         s.f->Command21_Click();
         s.dialogs.next();
         s.dialogs.next();
         return s.command();
       }},
      {"transfer query", "transfer-domain-start",
       [](Filler& s) {
         s.dialogs.answerInput(QStringLiteral("esempio-demo.it"));
         s.dialogs.answerInput(QStringLiteral("Auth1"));
         s.f->Command20_Click();
         s.dialogs.next();
         s.dialogs.next();
         return s.command();
       }},
      {"polling-request", "polling-request",
       [](Filler& s) {
         s.verify(false);  // the poll does nothing in verify mode: its posts are read
         s.f->pollReq_Click();
         return QString::fromStdString(s.lastPost());
       }},
      {"polling-ack", "polling-ack",
       [](Filler& s) {
         // Verify mode is off, so the poll really sends.
         s.verify(false);
         // The queued answer holds one queued message, with id 1234. The case expects the last
         // template fetched to be polling-ack and returns the last post.
         s.server->queueAnswer(
             "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><response><result code=\"1301\"><msg>ack</msg></result>"
             "<msgQ count=\"1\" id=\"1234\"><qDate>2026-12-12T10:00:00.000+01:00</qDate><msg>m</msg></msgQ>"
             "</response></epp>");
         s.f->pollReq_Click();
         return QString::fromStdString(s.lastPost());
       }},
  };
}

// The templates directory must hold exactly these .xml names. Any extra, missing or renamed file
// fails the test.
TEST(Templates, EveryNameIsThereAndNothingElse) {
  const QStringList names = {"hello",
                             "login",
                             "logout",
                             "new-password",
                             "check-contact",
                             "info-contact",
                             "create-contact",
                             "create-registrant",
                             "update-contact",
                             "delete-contact",
                             "check-domain",
                             "info-domain",
                             "create-domain-6dns",
                             "create-domain-ds",
                             "update-nameserver",
                             "update-ds-add",
                             "update-ds-rem",
                             "update-ds-remall",
                             "change-admin-registrant",
                             "delete-domain",
                             "restore-domain",
                             "set-status",
                             "transfer-domain-start",
                             "transfer-domain-new-registrant",
                             "polling-request",
                             "polling-ack"};
  QStringList files = QDir(templatesDir()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
  // Drops the four characters of ".xml".
  for (QString& f : files) f.chop(4);
  QStringList sorted = names;
  // Sorted so that the comparison does not depend on the order the list is written in.
  sorted.sort();
  EXPECT_EQ(files, sorted);
}

// Every command as the routines build it from the operator's input, sent or
// left in Text1 by verify mode, is valid against the registry's schemas.
TEST(Templates, FilledByTheRoutinesTheyValidate) {
  // Without the schema file no case can be validated, so the whole test stops here.
  ASSERT_TRUE(QFile::exists(schemaFile())) << schemaFile().toStdString();
  // Matches a bracketed placeholder such as [DOMAIN] or [CLIENTTRID]. Any match left in a filled
  // command means a field was not substituted.
  const QRegularExpression leftover(QStringLiteral("\\[[A-Z-]+\\]"));
  QStringList covered;
  for (const Driven& c : driven()) {
    // A new client and server for each case, so that no dialog, window or queued answer carries
    // over.
    Filler s;
    const QString xml = c.run(s);
    ASSERT_FALSE(xml.isEmpty()) << c.label;
    // The comando parameter of the last GET names the template the routine fetched. With no GET at
    // all the empty string fails the comparison.
    EXPECT_EQ(s.server->gets().empty() ? std::string() : s.server->gets().back().params.at("comando"), c.name)
        << c.label;
    EXPECT_FALSE(leftover.match(xml).hasMatch()) << c.label << ": " << leftover.match(xml).captured().toStdString();
    // schemaProblems returns an empty string when the command is valid.
    const std::string problem = schemaProblems(xml.toStdString());
    EXPECT_TRUE(problem.empty()) << c.label << ":\n" << problem << xml.toStdString();
    covered << QString::fromLatin1(c.name);
  }
  // Every template is filled by some routine.
  for (const QString& file : QDir(templatesDir()).entryList({QStringLiteral("*.xml")}, QDir::Files))
    EXPECT_TRUE(covered.contains(file.chopped(4))) << file.toStdString();
}

// Checks the raw templates for the fragments that the routines substitute into or search for, and
// how many times each fragment occurs.
TEST(Templates, HoldTheFragmentsTheCommandsLookFor) {
  struct Need {
    const char* name;
    const char* fragment;
    int count;
  };
  const Need needs[] = {
      {"login", "<lang>it</lang>", 1},
      {"new-password", "<lang>it</lang>", 1},
      {"new-password", "[NEWPASSWORD]", 1},
      {"check-contact", "<contact:id>[CONTACT-ID]</contact:id>", 1},
      {"check-domain", "<domain:name>[DOMAIN]</domain:name>", 1},
      {"info-domain", "</domain:info>", 1},
      {"info-domain", "[DOMAIN]", 1},
      {"create-contact", "<contact:pw></contact:pw>", 1},
      {"create-registrant", "<contact:pw></contact:pw>", 1},
      {"update-contact", "<contact:pw></contact:pw>", 1},
      {"create-registrant", "</extcon:regCode>", 1},
      {"transfer-domain-start", "request", 1},
      {"transfer-domain-new-registrant", "request", 1},
      {"set-status", ":add", 2},  // the add element's open and close tags, nothing else
      {"polling-ack", "[ID]", 1},
  };
  // The count must be exact, so a second copy of a fragment fails just as a missing one does.
  for (const Need& n : needs)
    EXPECT_EQ(templateText(n.name).count(QString::fromUtf8(n.fragment)), n.count) << n.name << " / " << n.fragment;
  EXPECT_TRUE(templateText("set-status").contains(QStringLiteral("<domain:add>")));
  // No template quotes the template service the way the send routine refuses.
  QString service = defaultTemplateUrl().toUpper();
  service.chop(1);
  for (const QString& file : QDir(templatesDir()).entryList({QStringLiteral("*.xml")}, QDir::Files)) {
    const std::string name = file.chopped(4).toStdString();
    const QString t = templateText(name);
    EXPECT_FALSE(t.contains(service)) << name;
    // Every template except hello must hold the client transaction id placeholder exactly once.
    if (name != "hello") {
      EXPECT_EQ(t.count(QStringLiteral("[CLIENTTRID]")), 1) << name;
    }
  }
}

// The real nomenta-templates binary on a loopback port.
class TemplateService : public ::testing::Test {
 protected:
  // Makes certificates in a temporary directory and starts the service with them. The client
  // trusts only that CA, and its timeouts keep a hung service from stalling the test.
  void SetUp() override {
    tls_ = makeTls(certs_.path().toStdString());
    service_ = std::make_unique<TemplateServiceProcess>(tls_);
    base_ = service_->base();
    http_ = std::make_unique<HttpClient>(QString::fromStdString(tls_.caPem));
    http_->setTimeouts(5000, 10000);
  }
  void TearDown() override {
    http_.reset();  // closes the kept-alive connection, so the service stops at once
    // Stopped after the client, so that no open connection is left for it to wait on.
    service_.reset();
  }
  // Every request goes to getXml.asp under the service's base URL, with the query given as is.
  HttpResponse get(const QString& query) { return http_->get(base_ + QStringLiteral("getXml.asp?") + query); }

  // Declared first, so the directory holding the certificates is destroyed after everything that
  // uses them.
  QTemporaryDir certs_;
  TlsFiles tls_;
  std::unique_ptr<TemplateServiceProcess> service_;
  QString base_;
  std::unique_ptr<HttpClient> http_;
};

TEST_F(TemplateService, ServesTemplatesByName) {
  for (const char* name : {"hello", "login", "transfer-domain-new-registrant", "polling-ack"}) {
    // The extra reg, ver and rnd parameters must not change which template is served.
    const HttpResponse r = get(QStringLiteral("comando=%1&reg=DEMO-REG&ver=3.2&rnd=0123").arg(QLatin1String(name)));
    ASSERT_TRUE(r.ok) << name << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.contentType.startsWith(QStringLiteral("text/xml")));
    // The body must equal the template file's text exactly.
    EXPECT_EQ(r.text, templateText(name));
  }
}

TEST_F(TemplateService, RefusesUnknownAndMalformedNames) {
  // These cover an unknown name, wrong case, encoded relative and absolute paths, an empty name,
  // no comando at all, a name with its extension, and an encoded NUL.
  for (const char* q :
       {"comando=nessuno", "comando=Login", "comando=..%2FCMakeLists.txt", "comando=..%2F..%2Fetc%2Fpasswd",
        "comando=%2Fetc%2Fhostname", "comando=", "reg=DEMO", "comando=hello.xml", "comando=hello%00"}) {
    const HttpResponse r = get(QString::fromLatin1(q));
    ASSERT_TRUE(r.ok) << q;
    EXPECT_EQ(r.status, 404) << q;
    // The refusal is a single line ending in one newline and carries no template text.
    EXPECT_EQ(r.text.count(QLatin1Char('\n')), 1) << q << ": one line";
    EXPECT_FALSE(r.text.contains(QStringLiteral("<epp"))) << q;
  }
}

TEST_F(TemplateService, AnUntrustingClientGetsNothing) {
  QTemporaryDir other;
  // Certificates from a second, unrelated CA. This client cannot verify the service's certificate,
  // so the request fails with no body.
  const TlsFiles foreign = makeTls(other.path().toStdString());
  HttpClient stranger(QString::fromStdString(foreign.caPem));
  stranger.setTimeouts(5000, 10000);
  const HttpResponse r = stranger.get(base_ + QStringLiteral("getXml.asp?comando=hello"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body.isEmpty());
}

// Bodies and slow clients: the service reads no more than a few kilobytes of
// a body it has no use for, and clients that say nothing hold no one up.
TEST_F(TemplateService, StandsUpToHostileClients) {
  // Posts a chunked body of 5u << 20 = 5,242,880 bytes. Either a 413 or a status of 0 passes.
  const int status = postChunked(service_->port(), tls_.caPem, "/nomenta/getXml.asp", 5u << 20);
  EXPECT_TRUE(status == 413 || status == 0) << status;
  // Opens 24 connections that send nothing and keeps them open while a normal request is made.
  SilentConnections silent(service_->port(), 24);
  ASSERT_EQ(silent.open(), 24);
  // Shorter timeouts, so a service held up by the silent connections fails the test quickly.
  http_->setTimeouts(2000, 3000);
  const HttpResponse r = get(QStringLiteral("comando=hello&reg=DEMO-REG&ver=3.2&rnd=1"));
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.status, 200);
}

}  // namespace
