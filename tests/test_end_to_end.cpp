// The client against the real template service and the real sandbox registry.
#include "contacts/checkContatti.h"
#include "contacts/creaContatto.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "core/modificaPassword.h"
#include "domains/DsEditor.h"
#include "domains/ModificaDNS.h"
#include "domains/cambiaContatti.h"
#include "domains/creaDominio.h"
#include "domains/nuovodominio.h"
#include "domains/recordDS.h"
#include "domains/setStato.h"
#include "domains/trasfDomini.h"
#include "messages/dettmessaggi.h"
#include "messages/messaggi.h"
#include "storage/Cipher.h"
#include "tests/support/EndToEndRig.h"
#include "tests/support/SmtpServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// The true flag turns the automatic login on. The faults test passes false and must press the
// login button itself, and the idle test passes its loop variable named autologin in this place.
TEST(EndToEnd, SessionAndPasswordChangeAgainstTheSandbox) {
  EndToEndRig rig(true);
  ScriptedDialogs& dialogs = rig.dialogs;
  TempAppFolder& folder = rig.folder;
  AppContext& ctx = rig.ctx;
  {
    Form1 f(ctx);
    f.Form_Activate();  // automatic login
    // Two checks must both hold: result code 1000 in the raw answer, and the success sentence in
    // the rendered body.
    EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<result code=\"1000\">")))
        << f.Text1->toPlainText().toStdString();
    EXPECT_TRUE(f.bodyHtml().contains(QStringLiteral("Command completed successfully")));

    QTest::mouseClick(f.hallo, Qt::LeftButton);
    EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<svID>Nomenta sandbox registry</svID>")));

    QTest::mouseClick(f.login, Qt::LeftButton);  // a second login: the session is open
    // The count is exactly one because the automatic login raised no box, so this box can only
    // come from the refused second login.
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_TRUE(
        dialogs.expectBox(QStringLiteral("La sessione risulta essere già aperta."), Dialogs::Icon::Information));

    // The password change: logout, new-password, logout, login with the new one.
    QTest::mouseClick(f.Command1, Qt::LeftButton);
    // Command1 on the main window opens the password window. A null pointer means it did not open,
    // and the test stops before typing into it.
    modificaPassword* w = f.modificaPasswordWindow();
    ASSERT_NE(w, nullptr);
    QTest::keyClicks(w->oldpasswd, QStringLiteral("Demo-pw-1"));
    QTest::keyClicks(w->newpasswd, QStringLiteral("Nuova&pw-2"));
    // One click runs the whole sequence named above. Its results are read afterwards from the
    // boxes, the raw answer and the settings table.
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    // The count goes from 1 to 2, so only the success box was added. On failure the texts of every
    // box are printed, joined by '|'.
    ASSERT_EQ(dialogs.boxes().size(), 2u) << dialogs.texts().join("|").toStdString();
    EXPECT_TRUE(dialogs.expectBox(QStringLiteral("Password modificata con successo"), Dialogs::Icon::Information));
    EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<result code=\"1000\">")))
        << "the login with the new password";
    // The stored value is compared with the same EnDeCrypt transform of the new password, so the
    // test needs no knowledge of the stored form.
    EXPECT_EQ(folder.value(QStringLiteral("SELECT password FROM T_setting")).toString(),
              EnDeCrypt(QStringLiteral("Nuova&pw-2")));
    f.close();  // logs out
    // 1500 is the EPP result for a completed logout, so closing the window sent one.
    EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<result code=\"1500\">")));
  }
  // A new run logs in with the stored password.
  auto http2 = rig.sandbox.client();
  // The second window gets a client of its own from the sandbox. It is set into the shared context
  // before the window is built, after the first window was destroyed at the closing brace.
  ctx.http = http2.get();
  Form1 again(ctx);
  // No password is typed here. A 1000 can only come from the password saved in T_setting by the
  // change.
  again.Form_Activate();
  EXPECT_TRUE(again.Text1->toPlainText().contains(QStringLiteral("<result code=\"1000\">")));
}

// Checks what the operator sees for three sandbox faults: a dropped connection, bytes that are not
// XML, and an expired session.
TEST(EndToEnd, RegistryFaultsReachTheOperatorAsMessages) {
  // false: the automatic login is off, so the login button is pressed by hand below.
  EndToEndRig rig(false);
  SandboxProcess& sandbox = rig.sandbox;
  ScriptedDialogs& dialogs = rig.dialogs;
  Form1 f(rig.ctx);
  f.Form_Activate();
  QTest::mouseClick(f.login, Qt::LeftButton);
  ASSERT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<result code=\"1000\">")));

  // A dropped connection: the command stays, the operator is told.
  ASSERT_TRUE(sandbox.control("fault?kind=drop").ok);
  QTest::mouseClick(f.hallo, Qt::LeftButton);
  ASSERT_EQ(dialogs.boxes().size(), 1u);
  // Only the start of the text is compared, so any detail appended after the fixed sentence does
  // not matter.
  EXPECT_TRUE(dialogs.next().text.startsWith(QStringLiteral("Server non raggiungibile o errore di sistema.")));
  EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<hello/>")));

  // Bytes that are not XML: shown as they came, the view does not break.
  ASSERT_TRUE(sandbox.control("fault?kind=garbage").ok);
  QTest::mouseClick(f.hallo, Qt::LeftButton);
  // The unparsed bytes are shown wrapped in pre. The box count staying at 1 shows that no new box
  // was raised for them.
  EXPECT_TRUE(f.bodyHtml().startsWith(QStringLiteral("<pre>")));
  EXPECT_EQ(dialogs.boxes().size(), 1u);

  // An expired session: the operator is asked to log in again.
  ASSERT_TRUE(sandbox.control("fault?kind=expire").ok);
  // The check-domain command is filled from its template and put straight into the text box.
  // Command2 then sends it as typed, without going through a window.
  f.Text1->setPlainText(
      QString::fromStdString(fillTemplate("check-domain", {{"[DOMAIN]", "libero.it"}, {"[CLIENTTRID]", "ABC-1"}})));
  f.Command2_Click();
  // The count is two: the dropped connection's box plus this one, since the garbage answer added
  // none.
  ASSERT_EQ(dialogs.boxes().size(), 2u);
  EXPECT_TRUE(dialogs.expectBox(QStringLiteral("Sessione inattiva o scaduta effettuare il login."),
                                Dialogs::Icon::Information));
}

// Creates three contacts of different kinds and reads each back into the editor. It then links two
// of them to a domain, deletes two, and checks five ids at once.
TEST(EndToEnd, ContactsThroughTheWindows) {
  EndToEndRig rig(true);
  Form1 f(rig.ctx);
  f.Form_Activate();
  ASSERT_EQ(code(f), 1000) << "logged in";

  // A company registrant that is a school, with its code.
  f.Command7_Click();
  // Type 0 with entity 7 is read back below as the for-profit private school. The window stays
  // open after fillContact, so the school code can be typed into it before the save.
  fillContact(f, {.id = "SCUOLA1",
                  .name = "Mario Preside",
                  .org = "Scuola Paritaria Srl",
                  .address = "Via delle Scuole 3",
                  .city = "Pisa",
                  .state = "PI",
                  .zipcode = "56122",
                  .country = "IT",
                  .telephone = "+39.050555111",
                  .email = "segreteria@scuola.example",
                  .publish = "true",
                  .password = "Scuola-pw1",
                  .nationality = "IT",
                  .regCode = "01234567890",
                  .type = 0,
                  .entity = 7});
  QTest::keyClicks(f.creaContattoWindow()->schoolcode, QStringLiteral("PIPS01500A"));
  QTest::mouseClick(f.creaContattoWindow()->Command4, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
  QApplication::processEvents();
  // processEvents above lets queued events run before the window pointer is asked for. After a
  // successful save it must come back null.
  EXPECT_EQ(f.creaContattoWindow(), nullptr);

  // A technical contact.
  f.Command7_Click();
  // Type 1, with no nationality, code or entity, is read back with an empty entity and the role
  // Tech admin. The '&' in the name checks that it comes back as typed.
  fillContact(f, {.id = "TECNICO1",
                  .name = "Luca Bianchi & C",
                  .org = "",
                  .address = "Via Roma 1",
                  .city = "Milano",
                  .state = "MI",
                  .zipcode = "20121",
                  .country = "IT",
                  .telephone = "+39.0212345",
                  .email = "tech@hosting.example",
                  .publish = "false",
                  .password = "Tecnico-pw1",
                  .type = 1});
  QTest::mouseClick(f.creaContattoWindow()->Command4, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();

  // A natural person.
  f.Command7_Click();
  // Entity 0 is the natural person. Its name box is read back disabled, and the city change below
  // must leave this name as it is.
  fillContact(f, {.id = "PERSONA1",
                  .name = "Anna & Co",
                  .org = "",
                  .address = "Corso Italia 40",
                  .city = "Firenze",
                  .state = "FI",
                  .zipcode = "50123",
                  .country = "IT",
                  .telephone = "+39.055123456",
                  .email = "anna@example.it",
                  .publish = "true",
                  .password = "Persona-pw1",
                  .nationality = "IT",
                  .regCode = "VRDNNA80A41D612X",
                  .type = 0,
                  .entity = 0});
  QTest::mouseClick(f.creaContattoWindow()->Command4, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
  QApplication::processEvents();

  // Each read back into the editor.
  struct Back {
    const char* id;
    QString entity;
    bool nameOpen;
  };
  for (const Back& b : {Back{"SCUOLA1", QStringLiteral("Istituto scolastico paritario con finalità di lucro"), true},
                        Back{"TECNICO1", QString(), true}, Back{"PERSONA1", QStringLiteral("Persona fisica"), false}}) {
    // The id is scripted as the answer before Command8 raises its input box. next() then moves
    // past that box.
    rig.dialogs.answerInput(QString::fromLatin1(b.id));
    f.Command8_Click();
    rig.dialogs.next();
    ASSERT_EQ(code(f), 1000) << b.id;
    creaContatto* e = f.creaContattoWindow();
    ASSERT_NE(e, nullptr) << b.id;
    EXPECT_EQ(e->CONTACT_ID->text(), QString::fromLatin1(b.id));
    EXPECT_EQ(e->ComboEntity->currentText(), b.entity) << b.id;
    EXPECT_EQ(e->CONTACT_NAME->isEnabled(), b.nameOpen) << b.id;
    if (QLatin1String(b.id) == QLatin1String("SCUOLA1")) {
      EXPECT_EQ(e->schoolcode->text(), QStringLiteral("PIPS01500A"));
      EXPECT_EQ(e->CONTACT_ORG->text(), QStringLiteral("Scuola Paritaria Srl"));
    }
    if (QLatin1String(b.id) == QLatin1String("TECNICO1")) {
      EXPECT_EQ(e->CONTACT_NAME->text(), QStringLiteral("Luca Bianchi & C"));
      EXPECT_TRUE(e->CONTACT_ORG->isEnabled());
      EXPECT_EQ(e->Combo1->currentText(), QStringLiteral("Tech admin"));
    }
    if (QLatin1String(b.id) == QLatin1String("PERSONA1")) {
      // The natural person moves: the change goes through, the name untouched.
      e->CITY->clear();
      QTest::keyClicks(e->CITY, QStringLiteral("Prato"));
      QTest::mouseClick(e->Command3, Qt::LeftButton);
      ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
      // info_contact asks the registry again, so the city and name checked next are the registry's
      // values, not the editor's.
      f.info_contact(QStringLiteral("PERSONA1"));
      ASSERT_EQ(code(f), 1000);
      EXPECT_EQ(elementText(f.Text1->toPlainText().toStdString(), "contact:city"), "Prato");
      EXPECT_EQ(elementText(f.Text1->toPlainText().toStdString(), "contact:name"), "Anna & Co");
    } else {
      // Only the contacts that were not updated are closed here. processEvents below lets the
      // close run before the next Command8.
      e->close();
    }
    QApplication::processEvents();
  }

  // A domain links the school and the technical contact.
  f.Command12_Click();
  creaDominio* d = f.creaDominioWindow();
  ASSERT_NE(d, nullptr);
  QTest::keyClicks(d->DOMAIN, QStringLiteral("scuola-paritaria.it"));
  // Name server 1 lies inside the new domain, so it carries the glue address 192.0.2.10. Name
  // server 2 is outside the domain and gets none.
  QTest::keyClicks(d->NS[0], QStringLiteral("ns1.scuola-paritaria.it"));
  QTest::keyClicks(d->IP[0], QStringLiteral("192.0.2.10"));
  QTest::keyClicks(d->NS[1], QStringLiteral("ns2.dns-esterno.net"));
  // SCUOLA1 is both registrant and admin and TECNICO1 is the tech contact. This link is what
  // blocks TECNICO1's deletion below.
  QTest::keyClicks(d->REGISTRANT_ID, QStringLiteral("SCUOLA1"));
  QTest::keyClicks(d->ADMIN_ID, QStringLiteral("SCUOLA1"));
  QTest::keyClicks(d->TECH_ID, QStringLiteral("TECNICO1"));
  QTest::keyClicks(d->AUTHCODE, QStringLiteral("Scuola&auth1"));
  QTest::mouseClick(d->Command1, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();

  // Delete: the free one goes; the linked one is refused, as the rendered answer shows.
  for (const auto& [id, expected] : {std::pair{"PERSONA1", 1000}, std::pair{"TECNICO1", 2305}}) {
    rig.dialogs.answerInput(QString::fromLatin1(id));
    rig.dialogs.answerYesNo(Dialogs::Answer::Yes);
    // Each deletion raises an input box for the id and a yes/no box. Both answers are scripted
    // before the click, and next() is called once for each after it.
    f.Command9_Click();
    rig.dialogs.next();
    rig.dialogs.next();
    EXPECT_EQ(code(f), expected) << id;
  }
  // The rendered body is that of the last answer, the refused TECNICO1 deletion.
  EXPECT_TRUE(f.bodyHtml().contains(QStringLiteral("Object association prohibits operation")));

  // Check them all.
  f.Command5_Click();
  checkContatti* c = f.checkContattiWindow();
  ASSERT_NE(c, nullptr);
  // Five ids, one of them repeated. The two contacts that still exist must come back avail 0,
  // while PERSONA1 (deleted above) and NUOVO1 (never created) must come back avail 1.
  const QStringList ids = {"SCUOLA1", "TECNICO1", "PERSONA1", "NUOVO1", "SCUOLA1"};
  for (int i = 0; i < 5; ++i) QTest::keyClicks(c->ids()[i], ids[i]);
  QTest::mouseClick(c->Command1, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000);
  const std::string answer = f.Text1->toPlainText().toStdString();
  EXPECT_NE(answer.find("<contact:id avail=\"0\">SCUOLA1</contact:id>"), std::string::npos);
  EXPECT_NE(answer.find("<contact:id avail=\"0\">TECNICO1</contact:id>"), std::string::npos);
  EXPECT_NE(answer.find("<contact:id avail=\"1\">PERSONA1</contact:id>"), std::string::npos);
  EXPECT_NE(answer.find("<contact:id avail=\"1\">NUOVO1</contact:id>"), std::string::npos);
  f.close();
}

// Runs the wizard through the windows: the first window, the registrant (and,
// for a company, the admin), the domain. The result code of each save.
std::vector<int> runWizard(Form1& f, const QString& domain, int holder, const QString& regId, const QString& admId,
                           const std::function<void(creaDominio*)>& lastStep = {}) {
  // codes gets one entry per save actually clicked. A window that fails to open therefore shows up
  // as a shorter vector in the caller's comparison.
  std::vector<int> codes;
  f.btnnuovodominio_Click();
  nuovodominio* n = f.nuovodominioWindow();
  n->dominio->setText(domain);
  // Index 0 is the natural person and any other index a company. This choice decides below whether
  // an admin is created, whether the organisation is filled in, and which id becomes the tech
  // contact.
  n->intestatoa->setCurrentIndex(holder);
  QTest::mouseClick(n->Command1, Qt::LeftButton);
  auto contact = [&](const QString& id, bool registrant) {
    creaContatto* e = f.creaContattoWindow();
    // If the contact editor is not open, nothing is filled or saved and no code is recorded.
    if (!e) return;
    // setText replaces any text already in a box, where keyClicks would append to it.
    e->CONTACT_ID->setText(id);
    e->CONTACT_NAME->setText(QStringLiteral("Referente ") + id);
    e->CONTACT_ORG->setText(holder == 0 ? QString() : QStringLiteral("Azienda Srl"));
    e->ADDRESS->setText(QStringLiteral("Via Roma 1"));
    e->CITY->setText(QStringLiteral("Roma"));
    e->STATE->setText(QStringLiteral("RM"));
    e->ZIPCODE->setText(QStringLiteral("00100"));
    e->COUNTRY->setText(QStringLiteral("IT"));
    e->TELEPHONE->setText(QStringLiteral("+39.06123456"));
    e->EMAIL->setText(QStringLiteral("info@esempio.it"));
    e->PUBBLISH->setText(QStringLiteral("true"));
    e->passwd->setText(QStringLiteral("Contatto-pw1"));
    // Nationality and code are set only on the registrant. A company's admin is saved without
    // them.
    if (registrant) {
      e->CONTACT_NT->setText(QStringLiteral("IT"));
      e->CONTACT_CF->setText(QStringLiteral("01234567890"));
    }
    QTest::mouseClick(e->Command4, Qt::LeftButton);
    codes.push_back(code(f));
    QApplication::processEvents();
  };
  contact(regId, true);
  if (holder != 0) contact(admId, false);
  creaDominio* d = f.creaDominioWindow();
  // Without a domain window, the codes collected so far are returned, one per contact saved.
  if (!d) return codes;
  d->NS[0]->setText(QStringLiteral("ns1.") + domain);
  d->IP[0]->setText(QStringLiteral("192.0.2.10"));
  d->NS[1]->setText(QStringLiteral("ns2.dns-esterno.net"));
  // A person's domain uses its registrant as tech contact and a company's uses its admin. For
  // example, TECH_ID is PFREG1 for persona-e2e.it and AZADM1 for azienda-e2e.it.
  d->TECH_ID->setText(holder == 0 ? regId : admId);
  d->AUTHCODE->setText(QStringLiteral("Dominio&auth1"));
  // lastStep runs after the defaults above and before the save, so it can add to or overwrite any
  // field.
  if (lastStep) lastStep(d);
  QTest::mouseClick(d->Command1, Qt::LeftButton);
  codes.push_back(code(f));
  QApplication::processEvents();
  return codes;
}

// The text of an element of the info answer for a domain, read as its registrar.
std::string infoOf(Form1& f, const QString& domain, const char* qname) {
  // The second argument is empty. The element is then read from the raw answer left in Text1,
  // which callers also read afterwards for other elements.
  f.infoDomain(domain, QString());
  return elementText(f.Text1->toPlainText().toStdString(), qname);
}

// Walks domains through the wizard, the name server and contact changes, status, deletion and
// restore, and three transfers to a second registrar.
TEST(EndToEnd, DomainsThroughTheWindows) {
  EndToEndRig rig(true);
  Form1 f(rig.ctx);
  f.Form_Activate();
  ASSERT_EQ(code(f), 1000);

  // The wizard: a company (registrant, admin, domain), a natural person (one contact).
  EXPECT_EQ(runWizard(f, QStringLiteral("azienda-e2e.it"), 1, QStringLiteral("AZREG1"), QStringLiteral("AZADM1")),
            (std::vector<int>{1000, 1000, 1000}));
  EXPECT_TRUE(
      rig.dialogs.expectBox(QStringLiteral("Registrazione effettuata con successo!"), Dialogs::Icon::Information));
  EXPECT_EQ(runWizard(f, QStringLiteral("persona-e2e.it"), 0, QStringLiteral("PFREG1"), QString()),
            (std::vector<int>{1000, 1000}));
  EXPECT_TRUE(
      rig.dialogs.expectBox(QStringLiteral("Registrazione effettuata con successo!"), Dialogs::Icon::Information));
  // The wizard flag is off again once both runs have finished.
  EXPECT_FALSE(f.wizard.procedura);
  EXPECT_EQ(infoOf(f, QStringLiteral("persona-e2e.it"), "domain:registrant"), "PFREG1");
  // The auth info containing '&' must come back from the info answer exactly as typed.
  EXPECT_EQ(elementText(f.Text1->toPlainText().toStdString(), "domain:pw"), "Dominio&auth1");

  // Name servers: the external one out, one inside the domain with its glue in.
  rig.dialogs.answerInput(QStringLiteral("azienda-e2e.it"));
  // Command16 takes the scripted domain name from its input box and opens the name server window
  // filled from the registry.
  f.Command16_Click();
  rig.dialogs.next();
  ModificaDNS* dns = f.ModificaDNSWindow();
  ASSERT_NE(dns, nullptr);
  // The external server from the wizard, found in the second box, shows that the window loaded
  // before anything is changed.
  ASSERT_EQ(dns->DNS[1]->text(), QStringLiteral("ns2.dns-esterno.net"));
  dns->DNS[0]->clear();
  dns->addDNS[0]->setText(QStringLiteral("ns3.azienda-e2e.it"));
  dns->addIP[0]->setText(QStringLiteral("192.0.2.33"));
  dns->addDNS[1]->setText(QStringLiteral("ns4.azienda-e2e.it"));
  dns->addIP[1]->setText(QStringLiteral("2001:DB8::33"));  // IPv6 glue, sent as 2001:db8::33
  QTest::mouseClick(dns->Command1, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
  dns->close();
  f.infoDomain(QStringLiteral("azienda-e2e.it"), QString());
  const QString info = f.Text1->toPlainText();
  EXPECT_TRUE(info.contains(QStringLiteral("<domain:hostName>ns3.azienda-e2e.it</domain:hostName>")));
  EXPECT_TRUE(info.contains(QStringLiteral("192.0.2.33")));
  EXPECT_TRUE(info.contains(QStringLiteral("<domain:hostAddr ip=\"v6\">2001:db8::33</domain:hostAddr>")))
      << info.toStdString();
  EXPECT_FALSE(info.contains(QStringLiteral("ns2.dns-esterno.net")));

  // Contacts: a new registrant, admin and authInfo.
  rig.dialogs.answerInput(QStringLiteral("azienda-e2e.it"));
  // Command15 asks for the domain and opens the contact window with the current registrant and
  // admin.
  f.Command15_Click();
  rig.dialogs.next();
  cambiaContatti* cc = f.cambiaContattiWindow();
  ASSERT_NE(cc, nullptr);
  EXPECT_EQ(cc->oldReg->text(), QStringLiteral("AZREG1"));
  EXPECT_EQ(cc->oldAdmin->text(), QStringLiteral("AZADM1"));
  cc->newReg->setText(QStringLiteral("PFREG1"));
  cc->newAdmin->setText(QStringLiteral("PFREG1"));
  cc->authInfo->setText(QStringLiteral("Nuovo&auth2"));
  QTest::mouseClick(cc->Command1, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
  EXPECT_EQ(infoOf(f, QStringLiteral("azienda-e2e.it"), "domain:registrant"), "PFREG1");
  EXPECT_EQ(elementText(f.Text1->toPlainText().toStdString(), "domain:pw"), "Nuovo&auth2");

  // The second registrar, with a program folder and a session of its own.
  TempAppFolder altroFolder;
  altroFolder.setSettings({{QStringLiteral("registrar"), QStringLiteral("ALTRO-REG")},
                           {QStringLiteral("password"), EnDeCrypt(QStringLiteral("Altro-pw-2"))},
                           {QStringLiteral("eppurl"), QString::fromStdString(rig.sandbox.eppUrl())},
                           {QStringLiteral("autologin"), 1}});
  ScriptedDialogs altroDialogs;
  std::unique_ptr<HttpClient> altroHttp = rig.sandbox.client();
  // The context is copied from the first registrar's, and only the folder, the dialogs and the
  // client are replaced. The two windows therefore keep separate settings, scripted boxes and
  // connections.
  AppContext altroCtx = rig.ctx;
  altroCtx.appPath = altroFolder.path();
  altroCtx.dialogs = &altroDialogs;
  altroCtx.http = altroHttp.get();
  Form1 altro(altroCtx);
  altro.Form_Activate();
  ASSERT_EQ(code(altro), 1000);
  // request works on the second registrar. It opens the transfer window, fills the domain, the
  // current auth info and, for a trade, the new registrant and auth info, then returns the result
  // code of Command8.
  auto request = [&](const QString& domain, const QString& auth, const QString& newReg = {},
                     const QString& newAuth = {}) {
    altro.Command13_Click();
    trasfDomini* t = altro.trasfDominiWindow();
    t->txtDominio->setText(domain);
    t->authinfo->setText(auth);
    t->registrant->setText(newReg);
    t->newauthinfo->setText(newAuth);
    QTest::mouseClick(t->Command8, Qt::LeftButton);
    return code(altro);
  };
  // answer runs one of the first registrar's transfer buttons through a pointer to member. Each
  // button asks for the domain and then the auth info, scripted in that order before the call and
  // stepped past after it.
  auto answer = [&](void (Form1::*button)(), const QString& domain, const QString& auth) {
    rig.dialogs.answerInput(domain);
    rig.dialogs.answerInput(auth);
    (f.*button)();
    rig.dialogs.next();
    rig.dialogs.next();
    return code(f);
  };

  // Status: while clientTransferProhibited is set, a transfer is refused.
  f.Command19_Click();
  setStato* st = f.setStatoWindow();
  st->txtDominio->setText(QStringLiteral("azienda-e2e.it"));
  st->status->setText(QStringLiteral("clientTransferProhibited"));
  QTest::mouseClick(st->Command7, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000);
  // A non-empty domain:name only confirms that an info answer arrived. The status attribute is
  // then checked in the same raw text.
  EXPECT_NE(infoOf(f, QStringLiteral("azienda-e2e.it"), "domain:name"), "");
  EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("s=\"clientTransferProhibited\"")));
  // 2304 is the EPP code for an object status that prohibits the operation.
  EXPECT_EQ(request(QStringLiteral("azienda-e2e.it"), QStringLiteral("Nuovo&auth2")), 2304);
  f.Command19_Click();
  st = f.setStatoWindow();
  st->txtDominio->setText(QStringLiteral("azienda-e2e.it"));
  st->status->setText(QStringLiteral("clientTransferProhibited"));
  QTest::mouseClick(st->Command1, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000);

  // Delete into the redemption period, then restore.
  rig.dialogs.answerInput(QStringLiteral("persona-e2e.it"));
  rig.dialogs.answerYesNo(Dialogs::Answer::Yes);
  // Command17 asks for the domain and then for a yes/no. The deleted domain stays in
  // pendingDelete, so the info below still finds it.
  f.Command17_Click();
  rig.dialogs.next();
  rig.dialogs.next();
  ASSERT_EQ(code(f), 1000);
  f.infoDomain(QStringLiteral("persona-e2e.it"), QString());
  EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("pendingDelete")));
  rig.dialogs.answerInput(QStringLiteral("persona-e2e.it"));
  // Command18 restores the domain and asks only for its name, hence a single next().
  f.Command18_Click();
  rig.dialogs.next();
  ASSERT_EQ(code(f), 1000);
  f.infoDomain(QStringLiteral("persona-e2e.it"), QString());
  EXPECT_FALSE(f.Text1->toPlainText().contains(QStringLiteral("pendingDelete")));

  // A transfer approved; the domain changes hands.
  EXPECT_EQ(request(QStringLiteral("azienda-e2e.it"), QStringLiteral("Nuovo&auth2")), 1001);
  // Command20 queries the transfer, and its raw answer shows the transfer pending.
  EXPECT_EQ(answer(&Form1::Command20_Click, QStringLiteral("azienda-e2e.it"), QStringLiteral("Nuovo&auth2")), 1000);
  EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<domain:trStatus>pending</domain:trStatus>")));
  // Command14 approves the transfer. The info asked by the second registrar then names that
  // registrar as sponsor.
  EXPECT_EQ(answer(&Form1::Command14_Click, QStringLiteral("azienda-e2e.it"), QStringLiteral("Nuovo&auth2")), 1000);
  EXPECT_EQ(infoOf(altro, QStringLiteral("azienda-e2e.it"), "domain:clID"), "ALTRO-REG");

  // Another, rejected; the domain stays.
  EXPECT_EQ(request(QStringLiteral("persona-e2e.it"), QStringLiteral("Dominio&auth1")), 1001);
  // Command21 rejects the transfer, so the sponsor stays DEMO-REG, the first registrar.
  EXPECT_EQ(answer(&Form1::Command21_Click, QStringLiteral("persona-e2e.it"), QStringLiteral("Dominio&auth1")), 1000);
  EXPECT_EQ(infoOf(f, QStringLiteral("persona-e2e.it"), "domain:clID"), "DEMO-REG");

  // A trade: the other registrar takes the domain with a registrant of its own.
  altro.Command7_Click();
  creaContatto* own = altro.creaContattoWindow();
  fillContact(altro, {.id = "ALTROREG1",
                      .name = "Nuovo Titolare",
                      .org = "Nuovo Srl",
                      .address = "Via Nuova 2",
                      .city = "Milano",
                      .state = "MI",
                      .zipcode = "20100",
                      .country = "IT",
                      .telephone = "+39.02123456",
                      .email = "titolare@nuovo.example",
                      .publish = "true",
                      .password = "Titolare-pw1",
                      .nationality = "IT",
                      .regCode = "09876543210",
                      .type = 0,
                      .entity = 1});
  QTest::mouseClick(own->Command4, Qt::LeftButton);
  ASSERT_EQ(code(altro), 1000) << altro.Text1->toPlainText().toStdString();
  // The trade passes a new registrant and a new auth info. After approval, both appear in the info
  // answer read by the new sponsor.
  EXPECT_EQ(request(QStringLiteral("persona-e2e.it"), QStringLiteral("Dominio&auth1"), QStringLiteral("ALTROREG1"),
                    QStringLiteral("Scambio&auth3")),
            1001);
  EXPECT_EQ(answer(&Form1::Command14_Click, QStringLiteral("persona-e2e.it"), QStringLiteral("Dominio&auth1")), 1000);
  EXPECT_EQ(infoOf(altro, QStringLiteral("persona-e2e.it"), "domain:registrant"), "ALTROREG1");
  EXPECT_EQ(elementText(altro.Text1->toPlainText().toStdString(), "domain:pw"), "Scambio&auth3");
  altro.close();
  f.close();
}

// The registry's queue emptied into the archive through every fault the
// sandbox can make, during the poll request and during the acknowledgement:
// nothing is acknowledged without its row, and in the end every message is in
// the archive exactly once and the queue is empty. (An expired session is
// renewed by the automatic login.)
TEST(EndToEnd, PollingThroughFaults) {
  EndToEndRig rig(true);
  Form1 f(rig.ctx);
  f.Form_Activate();
  ASSERT_EQ(code(f), 1000);
  // Twelve messages are queued. The control call answers with the queued count, compared as text.
  const int total = 12;
  ASSERT_EQ(rig.sandbox.control("enqueue?clID=DEMO-REG&n=" + std::to_string(total)).text.trimmed(),
            QString::number(total));
  // Short timeouts for the fault rounds. The 2500 ms delay set below is longer than both values
  // given here.
  rig.http->setTimeouts(2000, 1500);
  auto queued = [&] { return rig.sandbox.control("queue?clID=DEMO-REG").text.trimmed().toInt(); };
  auto rows = [&] { return rig.folder.value(QStringLiteral("SELECT COUNT(*) FROM T_messaggi")).toInt(); };
  // Five faults times two phases give ten rounds, each with one timer poll. Each fault is armed
  // for a single exchange (count=1), and the phase is passed as after.
  for (const char* kind : {"drop", "delay", "http500", "garbage", "expire"}) {
    for (int phase : {0, 1}) {  // 0: the poll request, 1: its acknowledgement
      const int before = queued();
      ASSERT_TRUE(
          rig.sandbox.control(std::string("fault?kind=") + kind + "&count=1&ms=2500&after=" + std::to_string(phase))
              .ok);
      f.Timer1_Timer();  // unattended: silent whatever fails
      // After a delay fault, the test waits 1500 ms before the queue is counted.
      if (std::string(kind) == "delay") std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      const int after = queued();
      // Whatever left the queue is in the archive.
      EXPECT_GE(rows(), total - after) << kind << " phase " << phase;
      // Within a round the queue may shrink or stay the same, but not grow.
      EXPECT_LE(after, before);
    }
  }
  EXPECT_TRUE(rig.dialogs.boxes().empty()) << "unattended polling told nobody";
  // The faults are over: one poll drains what is left.
  rig.http->setTimeouts(5000, 20000);
  f.pollReq_Click();
  EXPECT_EQ(queued(), 0);
  EXPECT_EQ(rows(), total);
  // Twelve rows and twelve distinct ids together mean that no message was stored twice across the
  // ten rounds.
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT COUNT(DISTINCT id) FROM T_messaggi")).toInt(), total);
  // The new-message counter must have reached at least the 12 queued.
  EXPECT_GE(f.nuoviMessaggi, total);
  f.close();
}

// The registry ends a session left idle (here after 1 s). With automatic login
// on, the next command and the next poll log in again by themselves and are
// sent once more: they succeed, the status bar says so, every message is
// stored once and acknowledged once. With it off, the operator is asked to
// log in, as always.
TEST(EndToEnd, ASessionLeftIdleIsRenewedByTheAutomaticLogin) {
  for (const bool autologin : {true, false}) {
    // SCOPED_TRACE tags every failure in this iteration with the run it came from.
    SCOPED_TRACE(autologin ? "automatic login" : "no automatic login");
    // The sandbox is started with an idle limit of 1 s, passed as extra arguments.
    EndToEndRig rig(autologin, {QStringLiteral("--idle"), QStringLiteral("1")});
    Form1 f(rig.ctx);
    f.Form_Activate();
    // Without automatic login, Form_Activate leaves the session closed, so the button is pressed
    // by hand.
    if (!autologin) f.login_Click();
    ASSERT_EQ(code(f), 1000);
    ASSERT_EQ(rig.sandbox.control("enqueue?clID=DEMO-REG&n=3").text.trimmed(), QStringLiteral("3"));
    // 1300 ms is past the 1 s limit, so each call to idle() leaves the session ended by the
    // registry.
    auto idle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1300)); };

    // A contact check through its window.
    idle();
    f.Command5_Click();
    checkContatti* w = f.checkContattiWindow();
    ASSERT_NE(w, nullptr);
    QTest::keyClicks(w->id1, QStringLiteral("NESSUNO1"));
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    if (autologin) {
      EXPECT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
      EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("NESSUNO1")));
      EXPECT_TRUE(rig.dialogs.boxes().empty()) << rig.dialogs.texts().join("|").toStdString();
      EXPECT_TRUE(f.sessionStatus->text().startsWith(QStringLiteral("Sessione aperta (rinnovata con login automatico")))
          << f.sessionStatus->text().toStdString();
    } else {
      // 2002 is EPP's command use error, returned for the ended session. Two boxes and the status
      // "Nessuna sessione" follow.
      EXPECT_EQ(code(f), 2002);
      EXPECT_TRUE(rig.dialogs.expectBox(QStringLiteral("Sessione inattiva o scaduta effettuare il login."),
                                        Dialogs::Icon::Information));
      EXPECT_TRUE(rig.dialogs.expectBox(QStringLiteral("Comando Fallito"), Dialogs::Icon::Critical));
      EXPECT_EQ(f.sessionStatus->text(), QStringLiteral("Nessuna sessione"));
      // Logging in again by hand makes the poll step start from an open session, as in the
      // automatic run.
      f.login_Click();
      ASSERT_EQ(code(f), 1000);
    }

    // The operator's poll, the session gone again.
    idle();
    f.pollReq_Click();
    const int queued = rig.sandbox.control("queue?clID=DEMO-REG").text.trimmed().toInt();
    const int rows = rig.folder.value(QStringLiteral("SELECT COUNT(*) FROM T_messaggi")).toInt();
    if (autologin) {
      EXPECT_TRUE(rig.dialogs.boxes().empty()) << rig.dialogs.texts().join("|").toStdString();
      EXPECT_EQ(queued, 0);
      EXPECT_EQ(rows, 3);
      EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT COUNT(DISTINCT id) FROM T_messaggi")).toInt(), 3);
    } else {
      // The poll's box uses the Exclamation icon, where the command's box used Information.
      EXPECT_TRUE(rig.dialogs.expectBox(QStringLiteral("Sessione inattiva o scaduta effettuare il login."),
                                        Dialogs::Icon::Exclamation))
          << rig.dialogs.texts().join("|").toStdString();
      // Nothing was fetched: all 3 messages are still queued and no rows are stored.
      EXPECT_EQ(queued, 3);
      EXPECT_EQ(rows, 0);
    }
    f.close();
  }
}

// The registrar's credit and its password's expiry in the status bar, from
// the login's answer and from the registry's messages; an expired password
// opens the password window at the login, which changes it.
TEST(EndToEnd, CreditAndPasswordExpiryInTheStatusBar) {
  EndToEndRig rig(true);
  Form1 f(rig.ctx);
  f.Form_Activate();
  ASSERT_EQ(code(f), 1000);
  // isVisibleTo(&f) checks visibility relative to the main window, so the result does not depend
  // on whether the window itself is shown on screen.
  EXPECT_TRUE(f.creditStatus->isVisibleTo(&f));
  EXPECT_EQ(f.creditStatus->text(), QStringLiteral("Credito: 5000,00 €"));
  EXPECT_FALSE(f.passwordStatus->isVisibleTo(&f)) << "nothing known of the password yet";

  // A low credit and a password expiring in 3 days, told by the registry's messages.
  ASSERT_TRUE(rig.sandbox.control("credit?clID=DEMO-REG&cents=10350").ok);
  f.Command7_Click();
  fillContact(f, {.id = "CREDREG1",
                  .name = "Anna Verdi",
                  .org = "",
                  .address = "Via Po 1",
                  .city = "Torino",
                  .state = "TO",
                  .zipcode = "10121",
                  .country = "IT",
                  .telephone = "+39.011555111",
                  .email = "anna@esempio.it",
                  .publish = "true",
                  .password = "Anna-pw-1",
                  .nationality = "IT",
                  .regCode = "VRDNNA80A41L219X",
                  .type = 0,
                  .entity = 1});
  QTest::mouseClick(f.creaContattoWindow()->Command4, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
  f.Command12_Click();
  creaDominio* d = f.creaDominioWindow();
  ASSERT_NE(d, nullptr);
  d->DOMAIN->setText(QStringLiteral("credito-e2e.it"));
  d->NS[0]->setText(QStringLiteral("ns1.dns-esterno.net"));
  d->NS[1]->setText(QStringLiteral("ns2.dns-esterno.net"));
  d->REGISTRANT_ID->setText(QStringLiteral("CREDREG1"));
  d->ADMIN_ID->setText(QStringLiteral("CREDREG1"));
  d->TECH_ID->setText(QStringLiteral("CREDREG1"));
  d->AUTHCODE->setText(QStringLiteral("Credito-auth1"));
  QTest::mouseClick(d->Command1, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
  ASSERT_TRUE(rig.sandbox.control("remind?days=3").ok);
  f.pollReq_Click();
  // The poll stores two messages. The credit and the expiry in the bar come from these messages,
  // not from a new login.
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT COUNT(*) FROM T_messaggi")).toInt(), 2);
  EXPECT_EQ(f.creditStatus->text(), QStringLiteral("Credito: 99,50 €"));
  // The date is taken one hour ahead of UTC before adding three days. For example, 23:30 UTC on
  // the 10th gives the 11th, plus 3 is the 14th, written dd/MM/yyyy.
  const QString in3 =
      QDateTime::currentDateTimeUtc().addSecs(3600).date().addDays(3).toString(QStringLiteral("dd/MM/yyyy"));
  EXPECT_TRUE(f.passwordStatus->isVisibleTo(&f));
  EXPECT_EQ(f.passwordStatus->text(),
            QStringLiteral("Password EPP in scadenza il %1: <a href=\"password\">cambiarla</a>").arg(in3));
  // The link is the "password" command: a logout, then the password window.
  emit f.passwordStatus->linkActivated(QStringLiteral("password"));
  EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<result code=\"1500\">")));
  ASSERT_NE(f.modificaPasswordWindow(), nullptr);
  // motivo stays hidden when the window is opened from the link. It is shown only for the expired
  // password below.
  EXPECT_FALSE(f.modificaPasswordWindow()->motivo->isVisibleTo(f.modificaPasswordWindow()));
  f.modificaPasswordWindow()->close();
  QApplication::processEvents();

  // The password expires: the login is refused and the window says why.
  ASSERT_TRUE(rig.sandbox.control("expire-password?clID=DEMO-REG").ok);
  f.login_Click();
  // 2200 is EPP's authentication error. The refused login opens the password window with motivo
  // visible.
  EXPECT_EQ(code(f), 2200);
  modificaPassword* w = f.modificaPasswordWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->motivo->isVisibleTo(w));
  EXPECT_TRUE(w->motivo->text().startsWith(QStringLiteral("La password EPP è scaduta")));
  // The window, with its extra text, must still fit within 768 pixels of height.
  EXPECT_LE(w->height(), 768);
  QTest::keyClicks(w->oldpasswd, QStringLiteral("Demo-pw-1"));
  QTest::keyClicks(w->newpasswd, QStringLiteral("Nuova-pw-9"));
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  EXPECT_TRUE(rig.dialogs.expectBox(QStringLiteral("Password modificata con successo"), Dialogs::Icon::Information));
  EXPECT_EQ(code(f), 1000) << "logged in with the new password";
  EXPECT_EQ(rig.folder.value(QStringLiteral("SELECT password FROM T_setting")).toString(),
            EnDeCrypt(QStringLiteral("Nuova-pw-9")));
  f.close();
}

// An accented name through the wizard: typed in mixed case, created in its
// Unicode form with its name server inside it in ASCII-compatible form; the
// registry's message about it is in the archive, found by a search for
// "caffè". A name IDNA2008 refuses leaves no contact behind.
TEST(EndToEnd, AnAccentedDomainThroughTheWizardAndTheArchive) {
  EndToEndRig rig(true);
  Form1 f(rig.ctx);
  f.Form_Activate();
  ASSERT_EQ(code(f), 1000);
  // The name is typed in mixed case with an accent. It comes back lowercased in Unicode, and info
  // finds it under its ACE form.
  EXPECT_EQ(runWizard(f, QStringLiteral("Caffè-Rossi.it"), 0, QStringLiteral("CAFREG1"), QString()),
            (std::vector<int>{1000, 1000}));
  EXPECT_TRUE(
      rig.dialogs.expectBox(QStringLiteral("Registrazione effettuata con successo!"), Dialogs::Icon::Information));
  const std::string created = f.Text1->toPlainText().toStdString();
  EXPECT_EQ(elementText(created, "domain:name"), "caff\u00e8-rossi.it") << created;
  EXPECT_EQ(infoOf(f, QStringLiteral("xn--caff-rossi-26a.it"), "domain:name"), "caff\u00e8-rossi.it");
  // The wizard's default name server, ns1 plus the domain, appears in ACE form.
  EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("ns1.xn--caff-rossi-26a.it")));

  // Its deletion is told by the registry; the message is found by "caffè".
  rig.dialogs.answerInput(QStringLiteral("CAFFÈ-rossi.it"));
  rig.dialogs.answerYesNo(Dialogs::Answer::Yes);
  f.Command17_Click();
  rig.dialogs.next();
  rig.dialogs.next();
  ASSERT_EQ(code(f), 1000) << f.Text1->toPlainText().toStdString();
  f.pollReq_Click();
  f.Command3_Click();
  // waitForArchives runs after opening the archive and again after the search, so the list is read
  // only once loading has finished.
  waitForArchives();
  messaggi* w = f.messaggiWindow();
  ASSERT_NE(w, nullptr);
  w->dominio->setText(QStringLiteral("caffè"));
  w->Command4_Click();
  waitForArchives();
  // Exactly one archived message matches the accented search term.
  ASSERT_EQ(w->listInterventi->topLevelItemCount(), 1);
  EXPECT_TRUE(rig.folder.value(QStringLiteral("SELECT xml FROM T_messaggi"))
                  .toString()
                  .contains(QStringLiteral("caffè-rossi.it")));
  w->close();

  // A refused name: no contact is created.
  f.btnnuovodominio_Click();
  nuovodominio* n = f.nuovodominioWindow();
  ASSERT_NE(n, nullptr);
  // "ca--ffè.it" has hyphens in the third and fourth positions of a label that is not in ACE form,
  // which IDNA2008 forbids. The first wizard window refuses it before any contact window opens.
  n->dominio->setText(QStringLiteral("ca--ffè.it"));
  n->intestatoa->setCurrentIndex(0);
  QTest::mouseClick(n->Command1, Qt::LeftButton);
  EXPECT_TRUE(rig.dialogs.next().text.startsWith(QStringLiteral("Nome a dominio non valido")));
  EXPECT_EQ(f.creaContattoWindow(), nullptr);
  EXPECT_FALSE(f.wizard.procedura);
  n->close();
  f.close();
}

// The latest stored message, in the detail window as the operator opens it
// from the archive.
dettmessaggi* latestMessage(Form1& f, const EndToEndRig& rig) {
  // The archive window is opened and loaded first. loadmess then gets "key_" followed by the
  // highest KeyMessaggio, which is the message stored last.
  f.Command3_Click();
  waitForArchives();
  f.loadmess(QStringLiteral("key_") +
             rig.folder.value(QStringLiteral("SELECT MAX(KeyMessaggio) FROM T_messaggi")).toString());
  return f.dettmessaggiWindow();
}

// The summary under the rendered list of the answer in view.
QString summaryOf(Form1& f) {
  const QString html = f.bodyHtml();
  // The result runs from the domain status heading to the end of the body, or is empty when there
  // is none. Either way, contains checks on it look only at the summary.
  const qsizetype at = html.indexOf(QStringLiteral("<hr><p><b>Stato del dominio"));
  return at < 0 ? QString() : html.mid(at);
}

// "Why is my domain inactive?": a domain created with a name server that
// fails the registry's check, then fixed, then passing, with what the main
// window says of it and what the message detail and the forwarded mail show
// at each step.
TEST(EndToEnd, ADomainOnDnsHoldIsFixedThroughTheWindows) {
  EndToEndRig rig(true);
  // A local SMTP server receives the forwarded mails. started() must be true before any setting
  // points at it.
  SmtpServer smtp(QStringLiteral("plain"), rig.sandbox.tls());
  ASSERT_TRUE(smtp.started());
  Form1 f(rig.ctx);
  f.Form_Activate();
  ASSERT_EQ(code(f), 1000);
  // Forwarding is turned on and aimed at the local server's port, so each polled message also goes
  // out as a mail.
  f.inoltra->setChecked(true);
  f.not_smtp->setText(QStringLiteral("localhost"));
  f.not_porta->setText(QString::number(smtp.port()));
  f.not_mittente->setText(QStringLiteral("noc@registrar.it"));
  f.not_destinatario->setText(QStringLiteral("ops@registrar.it"));
  // The sandbox is told that ns2.dns-esterno.net fails the DNS check.
  ASSERT_TRUE(rig.sandbox.control("dns-check?ns=ns2.dns-esterno.net&result=fail").ok);

  EXPECT_EQ(runWizard(f, QStringLiteral("trattenuto.it"), 0, QStringLiteral("TRREG1"), QString()),
            (std::vector<int>{1000, 1000}));
  EXPECT_TRUE(
      rig.dialogs.expectBox(QStringLiteral("Registrazione effettuata con successo!"), Dialogs::Icon::Information));
  // 1. Held: the summary says why.
  f.infoDomain(QStringLiteral("trattenuto.it"), QString());
  QString said = summaryOf(f);
  EXPECT_TRUE(said.contains(QStringLiteral("<li><b>inactive</b> (stato EPP)"))) << said.toStdString();
  EXPECT_TRUE(
      said.contains(QStringLiteral("<li><b>dnsHold</b> (stato del registro .it): I name server non hanno "
                                   "superato il controllo DNS del registro")))
      << said.toStdString();
  // The registry's report, test by test, in the detail window and in the mail.
  f.pollReq_Click();
  // latestMessage opens the message just stored by the poll, the failed check report.
  dettmessaggi* d = latestMessage(f, rig);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Text1->text(), QStringLiteral("DNS check ended unsuccessfully"));
  const QString row = QStringLiteral(
      "<tr><td>ns2.dns-esterno.net</td><td>NameserverReachabilityTest</td><td><b>non superato</b></td>"
      "<td>No answer from the name server</td></tr>");
  // The report has one row per server and test: the failing one in bold with its reason, the
  // passing one plain with an empty reason cell.
  EXPECT_TRUE(d->bodyHtml().contains(QStringLiteral("<b>Controllo DNS di trattenuto.it: non superato</b>")));
  EXPECT_TRUE(d->bodyHtml().contains(row)) << d->bodyHtml().toStdString();
  EXPECT_TRUE(d->bodyHtml().contains(QStringLiteral(
      "<tr><td>ns1.trattenuto.it</td><td>NameserverReachabilityTest</td><td>superato</td><td></td></tr>")));
  d->close();
  // So far there is exactly one mail, the failure report. Its HTML part must hold the same row as
  // the detail window.
  ASSERT_EQ(smtp.received().size(), 1u);
  const QByteArray mail = smtp.received()[0].message;
  EXPECT_TRUE(mimePart(mail, "text/html").contains(row));
  // The " +" in the pattern allows any run of spaces between the columns of the plain text part.
  EXPECT_TRUE(mimePart(mail, "text/plain")
                  .contains(QRegularExpression(QStringLiteral(
                      "ns2\\.dns-esterno\\.net +NameserverReachabilityTest +non superato +No answer from"))))
      << mimePart(mail, "text/plain").toStdString();

  // 2. Fixed: the failing name server replaced by one the check takes a while to pass.
  ASSERT_TRUE(rig.sandbox.control("dns-check?ns=ns3.dns-esterno.net&result=pass&delay=2").ok);
  rig.dialogs.answerInput(QStringLiteral("trattenuto.it"));
  f.Command16_Click();
  rig.dialogs.next();
  ModificaDNS* dns = f.ModificaDNSWindow();
  ASSERT_NE(dns, nullptr);
  dns->DNS[0]->clear();  // ns1 stays
  ASSERT_EQ(dns->DNS[1]->text(), QStringLiteral("ns2.dns-esterno.net"));
  dns->addDNS[0]->setText(QStringLiteral("ns3.dns-esterno.net"));
  QTest::mouseClick(dns->Command1, Qt::LeftButton);
  // 1001: the update is accepted but waits for the registry's check instead of being applied at
  // once.
  EXPECT_EQ(code(f), 1001) << f.Text1->toPlainText().toStdString();
  dns->close();
  f.infoDomain(QStringLiteral("trattenuto.it"), QString());
  said = summaryOf(f);
  EXPECT_TRUE(said.contains(QStringLiteral("<li><b>pendingUpdate</b>"))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("<b>dnsHold</b>")));
  // Both servers waiting for the check are listed, ns1 with its glue address in brackets.
  EXPECT_TRUE(
      said.contains(QStringLiteral("<p><b>Name server in attesa del controllo del registro</b></p><ul>"
                                   "<li>ns1.trattenuto.it (192.0.2.10)</li><li>ns3.dns-esterno.net</li></ul>")))
      << said.toStdString();

  // 3. Passing: the domain is active, and the registry says so.
  QTest::qWait(2200);
  f.infoDomain(QStringLiteral("trattenuto.it"), QString());
  said = summaryOf(f);
  EXPECT_TRUE(said.contains(QStringLiteral("<li><b>ok</b> (stato EPP)"))) << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("dnsHold")));
  EXPECT_FALSE(said.contains(QStringLiteral("in attesa")));
  f.pollReq_Click();
  d = latestMessage(f, rig);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Text1->text(), QStringLiteral("DNS check ended successfully"));
  // The success report carries no table of tests.
  EXPECT_FALSE(d->bodyHtml().contains(QStringLiteral("<table")));
  // A second mail arrived, because the success report was forwarded too.
  EXPECT_EQ(smtp.received().size(), 2u);
  d->close();
  f.close();
}

// DS records through the windows of a DNSSEC-accredited registrar: one with
// the new domain (the wizard's last step), then added, removed and removed
// all in the DS window, the info answer read after each.
TEST(EndToEnd, DsRecordsThroughTheWindows) {
  EndToEndRig rig(true);
  // dnssec=1 marks the registrar as accredited in the settings before the window is built.
  rig.folder.setSettings({{QStringLiteral("dnssec"), 1}});
  Form1 f(rig.ctx);
  f.Form_Activate();
  ASSERT_EQ(code(f), 1000);
  const QString sha256 = QStringLiteral("2BB183AF5F22588179A53B0A98631FAD1A292118CBA4E3C6B9A2E83D8F6A7C1E");
  // Algorithm and digest type are chosen by item data. For example, 13 selects the entry shown as
  // "13 - ECDSAP256SHA256". findData returns -1 for an absent value, which clears the selection.
  auto type = [](DsEditor* e, const QString& keyTag, int alg, int digestType, const QString& digest) {
    e->keyTag->setText(keyTag);
    e->alg->setCurrentIndex(e->alg->findData(alg));
    e->digestType->setCurrentIndex(e->digestType->findData(digestType));
    e->digest->setText(digest);
  };
  EXPECT_EQ(runWizard(f, QStringLiteral("firmato-e2e.it"), 0, QStringLiteral("FIREG1"), QString(),
                      [&](creaDominio* d) {
                        // A digest too short for its type is refused before anything is sent.
                        type(d->ds, QStringLiteral("370"), 13, 2, QStringLiteral("ABCDEF0123"));
                        // Ten hex characters are typed where digest type 2, SHA-256, needs 64. The
                        // record is refused with a box before anything is sent, and the box gives
                        // the count, 10.
                        QTest::mouseClick(d->ds->aggiungi, Qt::LeftButton);
                        EXPECT_EQ(rig.dialogs.next().text,
                                  QStringLiteral("Il digest SHA-256 deve avere 64 caratteri esadecimali: ne ha 10."));
                        // The digest is typed in lower case. The info answer below shows it in
                        // upper case.
                        type(d->ds, QStringLiteral("370"), 13, 2, sha256.toLower());
                        QTest::mouseClick(d->ds->aggiungi, Qt::LeftButton);
                        EXPECT_EQ(d->ds->records().size(), 1);
                      }),
            (std::vector<int>{1000, 1000}));
  EXPECT_TRUE(
      rig.dialogs.expectBox(QStringLiteral("Registrazione effettuata con successo!"), Dialogs::Icon::Information));
  f.infoDomain(QStringLiteral("firmato-e2e.it"), QString());
  EXPECT_TRUE(f.Text1->toPlainText().contains(QStringLiteral("<secDNS:digest>") + sha256));

  rig.dialogs.answerInput(QStringLiteral("firmato-e2e.it"));
  // Command22 asks for the domain and opens the DS window, with the registry's records listed in
  // attuali.
  f.Command22_Click();
  rig.dialogs.next();
  recordDS* w = f.recordDSWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->attuali->rowCount(), 1);
  EXPECT_EQ(w->attuali->item(0, 0)->text(), QStringLiteral("370"));
  EXPECT_EQ(w->attuali->item(0, 1)->text(), QStringLiteral("13 - ECDSAP256SHA256"));
  auto dsCount = [&] { return f.Text1->toPlainText().count(QStringLiteral("<secDNS:dsData>")); };

  // Added: two, one typed and left in its boxes.
  type(w->nuovi, QStringLiteral("2371"), 8, 1, QString(40, QLatin1Char('7')));
  QTest::mouseClick(w->nuovi->aggiungi, Qt::LeftButton);
  type(w->nuovi, QStringLiteral("2372"), 14, 4, QString(96, QLatin1Char('e')));
  // Command1 sends both the listed record and the one still in the boxes. One existing record plus
  // two gives 3 dsData, and the list of new records is emptied.
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  ASSERT_EQ(code(f), 1000);
  EXPECT_EQ(dsCount(), 3) << f.Text1->toPlainText().toStdString();
  EXPECT_EQ(w->attuali->rowCount(), 3);
  EXPECT_TRUE(w->nuovi->records().isEmpty());
  // A record the registry's check fails: refused, and what was typed stays.
  ASSERT_TRUE(rig.sandbox.control("dns-check?ds=4242&result=fail").ok);
  type(w->nuovi, QStringLiteral("4242"), 13, 2, sha256);
  QTest::mouseClick(w->Command1, Qt::LeftButton);
  EXPECT_EQ(code(f), 2308);
  EXPECT_EQ(rig.dialogs.next().text, QStringLiteral("Comando Fallito"));
  // The refused record stays in the new list. setRecords({}) empties it so that it is not sent
  // along with the removals below.
  EXPECT_EQ(w->nuovi->records().size(), 1);
  w->nuovi->setRecords({});

  // Removed: the one selected.
  w->attuali->selectRow(1);
  // The key tag of row 1 is read before the click, while the row still exists.
  const QString gone = w->attuali->item(1, 0)->text();
  QTest::mouseClick(w->Command3, Qt::LeftButton);
  EXPECT_EQ(dsCount(), 2);
  EXPECT_FALSE(f.Text1->toPlainText().contains(QStringLiteral("<secDNS:keyTag>%1</secDNS:keyTag>").arg(gone)));
  EXPECT_EQ(w->attuali->rowCount(), 2);
  // Removed all, once confirmed.
  rig.dialogs.answerYesNo(Dialogs::Answer::No);
  QTest::mouseClick(w->Command4, Qt::LeftButton);
  rig.dialogs.next();
  EXPECT_EQ(w->attuali->rowCount(), 2);
  rig.dialogs.answerYesNo(Dialogs::Answer::Yes);
  QTest::mouseClick(w->Command4, Qt::LeftButton);
  rig.dialogs.next();
  EXPECT_EQ(code(f), 1000);
  EXPECT_EQ(dsCount(), 0);
  EXPECT_FALSE(f.Text1->toPlainText().contains(QStringLiteral("secDNS:infData")));
  EXPECT_EQ(w->attuali->rowCount(), 0);

  // Without the accreditation the window says so, and sends nothing.
  f.dnssec->setChecked(false);
  w->Form_Load();
  EXPECT_FALSE(w->Command1->isEnabled());
  EXPECT_FALSE(w->Command4->isEnabled());
  EXPECT_TRUE(w->nota->text().contains(QStringLiteral("accreditamento DNSSEC")));
  w->close();
  f.close();
}

}  // namespace
