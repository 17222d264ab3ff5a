// Contacts: the check window, info and delete, the contact editor and the
// create and change commands, with the new-domain wizard's transitions,
// against the loopback test server.
#include "contacts/checkContatti.h"
#include "contacts/creaContatto.h"
#include "core/Form1.h"
#include "domains/creaDominio.h"
#include "tests/support/ClientRig.h"
#include "tests/support/EppSchemas.h"
#include "tests/support/EppText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Reads the named file under the source tree's tests/fixtures folder as UTF-8. A file that cannot
// be opened throws with its name, so the test stops there instead of queuing an empty answer for
// the server.
QString fixture(const char* name) {
  QFile f(QString::fromStdString(sourceDir() + "/tests/fixtures/" + name));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("no fixture ") + name);
  return QString::fromUtf8(f.readAll());
}

// Counts occurrences of what in s. The search restarts one character after each hit, so
// overlapping hits count: count("aaa", "aa") is 2. For "<contact:id>" no overlap is possible, so
// the result is the number of ids in a body.
int count(const std::string& s, const std::string& what) {
  int n = 0;
  for (auto p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// A client with complete settings, activated, its requests forgotten.
struct Contacts : ClientRig {
  // Points at the rig's main window, which startActive returns by reference. It stays valid only
  // as long as this Contacts object.
  Form1* f = nullptr;
  // Every test built on Contacts starts from startActive, so server request checks see only what
  // the test itself triggers.
  Contacts() { f = &startActive(); }
  // The editor opened by "modifica" on an info answer.
  creaContatto& modify(const QString& id, const char* fixtureName) {
    // The info answer is queued before the click because Command8_Click asks for the id and sends
    // the info in the same call; the queued fixture is the answer the editor is filled from. The
    // id input box must then be taken, or the scripted dialogs fail the test.
    server->queueAnswer(fixture(fixtureName).toStdString());
    dialogs.answerInput(id);
    f->Command8_Click();
    EXPECT_TRUE(dialogs.expectBox(QStringLiteral("Inserire il contact-id"), Dialogs::Icon::None));
    creaContatto* e = f->creaContattoWindow();
    // Throws rather than returning null, so the returned reference is always bound; tests that
    // expect no editor call creaContattoWindow themselves.
    if (!e) throw std::runtime_error("the editor did not open");
    return *e;
  }
  creaContatto& create() {
    // Command7 opens the editor in create mode, or as a wizard step when the test has set Form1's
    // wizard fields beforehand.
    f->Command7_Click();
    creaContatto* e = f->creaContattoWindow();
    if (!e) throw std::runtime_error("the editor did not open");
    return *e;
  }
};

// Replaces the whole contents of the box; an empty text leaves it empty.
void type(QLineEdit* box, const QString& text) {
  box->clear();
  box->insert(text);
}

// Empty boxes are skipped and filled ones are sent in box order, exactly as typed. A single space
// counts as filled, and "X&Y" goes out unescaped, because the expected string is built from the
// raw ids.
TEST(ContactCheck, SendsTheFilledBoxesInOrder) {
  struct Case {
    QStringList ids;  // id1..id5
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases = {
      {{"", "SOLO2", "", "", ""}, {"SOLO2"}},
      {{"A1", "B2", "C3", "D4", "E5"}, {"A1", "B2", "C3", "D4", "E5"}},
      {{"", "", "X&Y", "", " "}, {"X&Y", " "}},
  };
  for (const Case& c : cases) {
    // A fresh client for each case, so lastPost and the id count see only this case's check.
    Contacts s;
    QTest::mouseClick(s.f->Command5, Qt::LeftButton);
    checkContatti* w = s.f->checkContattiWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral(" Nomenta - Check Contatti"));
    for (int i = 0; i < 5; ++i) type(w->ids()[i], c.ids[i]);
    // Guarded because a successful check closes the window and may delete it, so w must not be
    // used after the click.
    QPointer<checkContatti> guard(w);
    QTest::mouseClick(w->Command1, Qt::LeftButton);
    // The ids must be contiguous in the given order, and the count proves that none of the empty
    // boxes added a tag.
    const std::string body = s.lastPost();
    std::string expected;
    for (const std::string& id : c.sent) expected += "<contact:id>" + id + "</contact:id>";
    EXPECT_NE(body.find(expected), std::string::npos) << body;
    EXPECT_EQ(count(body, "<contact:id>"), static_cast<int>(c.sent.size()));
    EXPECT_EQ(body.find("[CLIENTTRID]"), std::string::npos);
    // Lets the deferred close run before the guard is checked.
    QApplication::processEvents();
    EXPECT_TRUE(guard.isNull() || !guard->isVisible()) << "a successful check closes the window";
  }
}

// Three outcomes of the check button. With no id there is an exclamation box and no request at
// all. With the queued refusal there is a critical box, and the window and its typed id are kept.
// In verify mode the command lands in Text1 and nothing is posted.
TEST(ContactCheck, NothingEnteredRefusedOrVerifyKeepTheWindow) {
  Contacts s;
  s.f->Command5_Click();
  checkContatti* w = s.f->checkContattiWindow();
  ASSERT_NE(w, nullptr);
  w->Command1_Click();
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Inserire almeno un contatto."), Dialogs::Icon::Exclamation));
  EXPECT_TRUE(s.server->requests().empty()) << "nothing fetched, nothing sent";

  type(w->id1, QStringLiteral("C1"));
  s.server->queueAnswer(answer("2005"));
  w->Command1_Click();
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Comando Fallito"), Dialogs::Icon::Critical));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->id1->text(), QStringLiteral("C1"));

  // Requests are cleared so the posts check covers only the verify-mode click. Only POSTs are
  // checked, not the template fetch.
  s.server->clearRequests();
  s.f->verificaxml->setChecked(true);
  w->Command1_Click();
  EXPECT_TRUE(s.server->posts().empty());
  EXPECT_TRUE(s.f->Text1->toPlainText().contains(QStringLiteral("<contact:id>C1</contact:id>")));
  EXPECT_TRUE(w->isVisible());
}

TEST(ContactInfoAndDelete, InputBoxesAndTheConfirmation) {
  Contacts s;
  // info: the id as typed; an empty answer does nothing.
  s.dialogs.answerInput(QStringLiteral("C&1"));
  QTest::mouseClick(s.f->Command6, Qt::LeftButton);
  // next() returns the recorded input box, whose text and title are checked below.
  const auto info = s.dialogs.next();
  EXPECT_EQ(info.text, QStringLiteral("Inserire il contact-id"));
  EXPECT_EQ(info.title, QStringLiteral("Nomenta - Gestione contatti"));
  EXPECT_NE(s.lastPost().find("<contact:id>C&1</contact:id>"), std::string::npos) << s.lastPost();
  EXPECT_NE(s.lastPost().find("<contact:info"), std::string::npos);
  // An empty input answer makes Command6 send nothing, not even a template fetch.
  s.dialogs.answerInput(QString());
  s.server->clearRequests();
  s.f->Command6_Click();
  // Takes the second input box so the rig does not report it as untaken.
  s.dialogs.next();
  EXPECT_TRUE(s.server->requests().empty());

  // delete answered No: nothing fetched or sent, Text1 unchanged.
  s.f->Text1->setPlainText(QStringLiteral("prima"));
  // Both answers are scripted before the click, because the id input and the Yes/No confirmation
  // come from one Command9 call.
  s.dialogs.answerInput(QStringLiteral("DEL1"));
  s.dialogs.answerYesNo(Dialogs::Answer::No);
  QTest::mouseClick(s.f->Command9, Qt::LeftButton);
  // The first box is the id input. The second is the confirmation, whose text ends with the typed
  // id and which has no icon.
  EXPECT_EQ(s.dialogs.next().title, QStringLiteral("Nomenta - Eliminazione contatti"));
  const auto confirm = s.dialogs.next();
  EXPECT_EQ(confirm.text, QStringLiteral("Sicuro di voler cancellare il contatto DEL1"));
  EXPECT_EQ(confirm.title, QStringLiteral("Confermi cancellazione?"));
  EXPECT_EQ(confirm.icon, Dialogs::Icon::None);
  EXPECT_EQ(confirm.buttons, Dialogs::Buttons::YesNo);
  EXPECT_TRUE(s.server->requests().empty());
  EXPECT_EQ(s.f->Text1->toPlainText(), QStringLiteral("prima"));

  // Yes: the delete goes out.
  s.dialogs.answerInput(QStringLiteral("DEL1"));
  s.dialogs.answerYesNo(Dialogs::Answer::Yes);
  s.f->Command9_Click();
  // Takes the input box and the confirmation, in that order.
  s.dialogs.next();
  s.dialogs.next();
  EXPECT_NE(s.lastPost().find("<contact:delete"), std::string::npos);
  EXPECT_NE(s.lastPost().find("<contact:id>DEL1</contact:id>"), std::string::npos);
}

// In create mode, Command4 is shown and Command3 hidden. Combo1 and ComboEntity start with nothing
// selected, ComboEntity holds 10 entries, and the school code starts closed.
TEST(ContactEditor, CreateModeAndTheTwoLists) {
  Contacts s;
  s.f->Text1->setPlainText(fixture("contact-info-person.xml"));  // "nuovo" empties it first
  creaContatto& e = s.create();
  EXPECT_EQ(s.f->Text1->toPlainText(), QString());
  EXPECT_EQ(e.windowTitle(), QStringLiteral(" Nomenta - Crea un nuovo contatto"));
  EXPECT_TRUE(e.Command4->isVisibleTo(&e));
  EXPECT_FALSE(e.Command3->isVisibleTo(&e));
  EXPECT_EQ(e.Combo1->currentIndex(), -1);
  EXPECT_EQ(e.ComboEntity->count(), 10);
  EXPECT_EQ(e.ComboEntity->currentIndex(), -1);
  EXPECT_FALSE(e.schoolcode->isEnabled());
  // These four fields are enabled while Combo1 has no selection or index 0, and disabled at index
  // 1. Switching back re-enables them without clearing what was typed.
  QList<QWidget*> registrantFields = {e.CONTACT_NT, e.CONTACT_TYPE, e.ComboEntity, e.CONTACT_CF};
  for (QWidget* w : registrantFields) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  type(e.CONTACT_NT, QStringLiteral("IT"));
  e.Combo1->setCurrentIndex(1);
  for (QWidget* w : registrantFields) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  e.Combo1->setCurrentIndex(0);
  for (QWidget* w : registrantFields) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_EQ(e.CONTACT_NT->text(), QStringLiteral("IT")) << "contents stay";

  // The entity list writes its code; the school entries open the school code.
  struct Step {
    // Position in ComboEntity, the code it writes into CONTACT_TYPE, and whether the school code
    // opens. Codes are not position + 1 from position 7 on, and positions 3 and 8 both write "4".
    int position;
    const char* code;
    bool schoolOpen;
  };
  // Order matters: going from 9 to 7 shows that moving between two school entries leaves the
  // school code open.
  for (const Step st :
       {Step{0, "1", false}, Step{6, "7", false}, Step{8, "4", true}, Step{9, "5", true}, Step{7, "2", true}}) {
    e.ComboEntity->setCurrentIndex(st.position);
    EXPECT_EQ(e.CONTACT_TYPE->text(), QString::fromLatin1(st.code)) << st.position;
    EXPECT_EQ(e.schoolcode->isEnabled(), st.schoolOpen) << st.position;
  }
  // A school entry keeps a typed school code. A non-school entry, position 3 here, both closes the
  // field and empties it.
  type(e.schoolcode, QStringLiteral("PIIC83000X"));
  e.ComboEntity->setCurrentIndex(8);
  EXPECT_EQ(e.schoolcode->text(), QStringLiteral("PIIC83000X")) << "a school keeps its code";
  e.ComboEntity->setCurrentIndex(3);  // "Ente non profit" after a school
  EXPECT_EQ(e.CONTACT_TYPE->text(), QStringLiteral("4"));
  EXPECT_FALSE(e.schoolcode->isEnabled());
  EXPECT_EQ(e.schoolcode->text(), QString());
}

TEST(ContactEditor, WizardSteps) {
  Contacts s;
  // With the wizard running and intestatoa 9, create opens the registrant step. It is preselected
  // with the entity and code that position 9 gives in the list test, and has Combo1, CONTACT_TYPE
  // and ComboEntity locked while CONTACT_NT and CONTACT_CF stay open.
  s.f->wizard.procedura = true;
  s.f->wizard.intestatoa = 9;
  creaContatto& reg = s.create();
  EXPECT_EQ(reg.windowTitle(), QStringLiteral(" Nomenta - Crea Registrant"));
  EXPECT_EQ(reg.ComboEntity->currentText(), QStringLiteral("Istituto scolastico, Ente pubblico"));
  EXPECT_EQ(reg.CONTACT_TYPE->text(), QStringLiteral("5"));
  EXPECT_TRUE(reg.schoolcode->isEnabled());
  EXPECT_EQ(reg.Combo1->currentText(), QStringLiteral("Registrant"));
  for (QWidget* w : {static_cast<QWidget*>(reg.Combo1), static_cast<QWidget*>(reg.CONTACT_TYPE),
                     static_cast<QWidget*>(reg.ComboEntity)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(reg.CONTACT_NT->isEnabled());
  EXPECT_TRUE(reg.CONTACT_CF->isEnabled());

  // With salvato set, close skips the exit question. Without it a Yes/No box would come up with no
  // scripted answer.
  reg.salvato = true;  // as after a successful save: closes without asking
  reg.close();
  // contact1 makes the next create open the admin step. In it the registrant-only fields,
  // including CONTACT_CF and CONTACT_NT, are all locked.
  s.f->wizard.contact1 = true;
  creaContatto& adm = s.create();
  EXPECT_EQ(adm.windowTitle(), QStringLiteral(" Nomenta - Crea Admin"));
  EXPECT_EQ(adm.Combo1->currentText(), QStringLiteral("Tech admin"));
  for (QWidget* w : {static_cast<QWidget*>(adm.Combo1), static_cast<QWidget*>(adm.CONTACT_TYPE),
                     static_cast<QWidget*>(adm.ComboEntity), static_cast<QWidget*>(adm.CONTACT_CF),
                     static_cast<QWidget*>(adm.CONTACT_NT)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();

  // Closing a step: No keeps it with its values, Yes ends the wizard.
  type(adm.CONTACT_ID, QStringLiteral("ADM1"));
  // No: close returns false and the step stays open with its typed id, with the wizard still
  // running. Yes: close succeeds, and procedura, contact1 and intestatoa are all reset.
  s.dialogs.answerYesNo(Dialogs::Answer::No);
  EXPECT_FALSE(adm.close());
  const auto ask = s.dialogs.next();
  EXPECT_EQ(ask.text, QStringLiteral("Sicuro di voler uscire dalla procedura guidata?"));
  EXPECT_EQ(ask.buttons, Dialogs::Buttons::YesNo);
  EXPECT_TRUE(adm.isVisible());
  EXPECT_EQ(adm.CONTACT_ID->text(), QStringLiteral("ADM1"));
  EXPECT_TRUE(s.f->wizard.procedura);
  s.dialogs.answerYesNo(Dialogs::Answer::Yes);
  EXPECT_TRUE(adm.close());
  // Takes the second exit question.
  s.dialogs.next();
  EXPECT_FALSE(s.f->wizard.procedura);
  EXPECT_FALSE(s.f->wizard.contact1);
  EXPECT_EQ(s.f->wizard.intestatoa, 0);
}

// The editor filled from the registry's answers, with what it locks.
TEST(ContactEditor, ModifyFillsAndLocks) {
  // One case for each info fixture. nameOpen and orgOpen say whether CONTACT_NAME and CONTACT_ORG
  // stay editable: both are locked for the natural person, only the name is open for the company,
  // school and foreign entries, and both are open for the technical contact. The technical contact
  // has no entity, so its entity text and type are empty.
  struct Case {
    const char* fixture;
    const char* id;
    QString name, org, fax, cf, school, entity, type;
    bool nameOpen, orgOpen;
    const char* combo1;
  };
  const std::vector<Case> cases = {
      {"contact-info-person.xml", "MR-0001", "Mario Rossi & figli", "", "+39.050123457", "RSSMRA80A01G702X", "",
       "Persona fisica", "1", false, false, "Registrant"},
      {"contact-info-company.xml", "SOC-0003", "Anna Verdi", "Verdi Costruzioni Srl", "", "01234567890", "", "Società",
       "2", true, false, "Registrant"},
      {"contact-info-school.xml", "SCU-0005", "Istituto Comprensivo Pisa Nord", "Istituto Comprensivo Pisa Nord",
       "+39.050555112", "80012345678", "PIIC83000X", "Istituto scolastico, Ente pubblico", "5", true, false,
       "Registrant"},
      {"contact-info-foreign.xml", "EXT-0007", "Hans Weber", "Weber Handels GmbH", "", "DE129273398", "",
       "Soggetti stranieri equiparati ai precedenti escluso le persone fisiche", "7", true, false, "Registrant"},
      {"contact-info-tech.xml", "TEC-0002", "Luca Bianchi", "Hosting R&D Srl", "", "", "", "", "", true, true,
       "Tech admin"},
  };
  for (const Case& c : cases) {
    // Each answer is one the registry could send: valid against its schemas.
    const std::string problems = schemaProblems(fixture(c.fixture).toStdString());
    EXPECT_TRUE(problems.empty()) << c.fixture << ": " << problems;
    Contacts s;
    creaContatto& e = s.modify(QString::fromLatin1(c.id), c.fixture);
    // The modify title has no leading space, unlike the create titles, and the buttons swap:
    // Command3 is shown and Command4 hidden.
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Nomenta - Modifica contatto")) << c.fixture;
    EXPECT_FALSE(e.Command4->isVisibleTo(&e));
    EXPECT_TRUE(e.Command3->isVisibleTo(&e));
    EXPECT_EQ(e.CONTACT_ID->text(), QString::fromLatin1(c.id));
    EXPECT_EQ(e.CONTACT_NAME->text(), c.name) << c.fixture;
    EXPECT_EQ(e.CONTACT_ORG->text(), c.org) << c.fixture;
    EXPECT_EQ(e.FAX->text(), c.fax) << c.fixture;
    EXPECT_EQ(e.CONTACT_CF->text(), c.cf) << c.fixture;
    EXPECT_EQ(e.schoolcode->text(), c.school) << c.fixture;
    EXPECT_EQ(e.ComboEntity->currentText(), c.entity) << c.fixture;
    EXPECT_EQ(e.CONTACT_TYPE->text(), c.type) << c.fixture;
    EXPECT_EQ(e.Combo1->currentText(), QString::fromLatin1(c.combo1)) << c.fixture;
    EXPECT_EQ(e.CONTACT_NAME->isEnabled(), c.nameOpen) << c.fixture;
    EXPECT_EQ(e.CONTACT_ORG->isEnabled(), c.orgOpen) << c.fixture;
    EXPECT_EQ(e.passwd->text(), QString()) << "the password is not taken from the answer";
    // In every modify case the identity and registrant fields are locked, while the address,
    // email, publishing consent and password stay open.
    for (QWidget* w : {static_cast<QWidget*>(e.Combo1), static_cast<QWidget*>(e.CONTACT_NT),
                       static_cast<QWidget*>(e.CONTACT_TYPE), static_cast<QWidget*>(e.ComboEntity),
                       static_cast<QWidget*>(e.CONTACT_CF), static_cast<QWidget*>(e.schoolcode)})
      EXPECT_FALSE(w->isEnabled()) << c.fixture << " " << w->objectName().toStdString();
    for (QWidget* w : {static_cast<QWidget*>(e.ADDRESS), static_cast<QWidget*>(e.EMAIL),
                       static_cast<QWidget*>(e.PUBBLISH), static_cast<QWidget*>(e.passwd)})
      EXPECT_TRUE(w->isEnabled()) << c.fixture << " " << w->objectName().toStdString();
  }
  // The first street line only; the other fields of the person.
  Contacts s;
  // A separate run on the person fixture checks the fields that the case table does not cover. The
  // publishing consent is shown as the text "true".
  creaContatto& e = s.modify(QStringLiteral("MR-0001"), "contact-info-person.xml");
  EXPECT_EQ(e.ADDRESS->text(), QStringLiteral("Via dei Giardini 7"));
  EXPECT_EQ(e.CITY->text(), QStringLiteral("Pisa"));
  EXPECT_EQ(e.STATE->text(), QStringLiteral("PI"));
  EXPECT_EQ(e.ZIPCODE->text(), QStringLiteral("56121"));
  EXPECT_EQ(e.COUNTRY->text(), QStringLiteral("IT"));
  EXPECT_EQ(e.TELEPHONE->text(), QStringLiteral("+39.050123456"));
  EXPECT_EQ(e.EMAIL->text(), QStringLiteral("mario.rossi@example.it"));
  EXPECT_EQ(e.PUBBLISH->text(), QStringLiteral("true"));
  EXPECT_EQ(e.CONTACT_NT->text(), QStringLiteral("IT"));
}

TEST(ContactEditor, BrokenOrIncompleteAnswersNeverCrashIt) {
  {  // Not well-formed: the message, then the editor in modify mode with empty fields and no locks.
    Contacts s;
    // Malformed XML, since contact:name is never closed. The editor still opens in modify mode
    // with the id as typed, and, with nothing read, Combo1 and CONTACT_CF keep their create-mode
    // enabled state.
    s.server->queueAnswer("<epp><response><result code=\"1000\"><contact:name>Rossi</response></epp>");
    s.dialogs.answerInput(QStringLiteral("ROTTO1"));
    s.f->Command8_Click();
    // The first box is the id input, the second the XML error, which has no icon.
    s.dialogs.next();
    const auto box = s.dialogs.next();
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("XML error: "))) << box.text.toStdString();
    EXPECT_EQ(box.icon, Dialogs::Icon::None);
    creaContatto* e = s.f->creaContattoWindow();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->Command3->isVisibleTo(e));
    EXPECT_EQ(e->CONTACT_ID->text(), QStringLiteral("ROTTO1"));
    EXPECT_EQ(e->CONTACT_NAME->text(), QString());
    EXPECT_TRUE(e->Combo1->isEnabled());
    EXPECT_TRUE(e->CONTACT_CF->isEnabled());
  }
  {  // Fields the answer lacks stay empty; an entity code outside 1-7 selects nothing and stays as read.
    Contacts s;
    // The company fixture is edited in memory: email and city removed, and the entity code turned
    // into "9x". The editor leaves the missing fields empty, selects no entity, and copies "9x"
    // into CONTACT_TYPE as read. It still applies the company locks: name open, type locked.
    QString xml = fixture("contact-info-company.xml");
    xml.remove(QStringLiteral("<contact:email>amministrazione@verdi.example</contact:email>"));
    xml.remove(QStringLiteral("<contact:city>Firenze</contact:city>"));
    xml.replace(QStringLiteral("<extcon:entityType>2</extcon:entityType>"),
                QStringLiteral("<extcon:entityType>9x</extcon:entityType>"));
    s.server->queueAnswer(xml.toStdString());
    s.dialogs.answerInput(QStringLiteral("SOC-0003"));
    s.f->Command8_Click();
    s.dialogs.next();
    creaContatto* e = s.f->creaContattoWindow();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->EMAIL->text(), QString());
    EXPECT_EQ(e->CITY->text(), QString());
    EXPECT_EQ(e->ComboEntity->currentIndex(), -1);
    EXPECT_EQ(e->CONTACT_TYPE->text(), QStringLiteral("9x"));
    EXPECT_TRUE(e->CONTACT_NAME->isEnabled());
    EXPECT_FALSE(e->CONTACT_TYPE->isEnabled());
  }
  {  // An info the registry refuses: the editor does not open.
    Contacts s;
    // A refused info: after the id input there is a critical box and no editor window.
    s.server->queueAnswer(answer("2303"));
    s.dialogs.answerInput(QStringLiteral("NESSUNO"));
    s.f->Command8_Click();
    s.dialogs.next();
    EXPECT_TRUE(
        s.dialogs.expectBox(QStringLiteral("Impossibile caricare i dati del contatto"), Dialogs::Icon::Critical));
    EXPECT_EQ(s.f->creaContattoWindow(), nullptr);
  }
}

// The command the editor's fields make: [NOMEORG] in each of its forms, and
// "&" escaped exactly where it must be.
TEST(CreateContact, NomeorgBranchesAndEscaping) {
  struct Case {
    // open builds the editor for one case. template_ is the comando parameter of the single
    // template fetch. nomeorg is what the body holds between the local postalInfo tag and the
    // address. alsoSent is one more fragment to find; left empty, find returns 0, so that check
    // always passes.
    const char* label;
    std::function<creaContatto&(Contacts&)> open;
    const char* template_;
    std::string nomeorg;  // what stands where [NOMEORG] was; "" when removed
    std::string alsoSent = {};
  };
  // Every field gets an "&", so the body shows which fields are escaped and which go out as typed.
  auto fill = [](creaContatto& e) {
    type(e.CONTACT_ID, QStringLiteral("ID&1"));
    type(e.CONTACT_NAME, QStringLiteral("Rossi & Figli"));
    type(e.ADDRESS, QStringLiteral("Via A&B 1"));
    type(e.CITY, QStringLiteral("Pisa&"));
    type(e.STATE, QStringLiteral("P&I"));
    type(e.ZIPCODE, QStringLiteral("56&121"));
    type(e.COUNTRY, QStringLiteral("I&T"));
    type(e.TELEPHONE, QStringLiteral("+39&1"));
    type(e.FAX, QStringLiteral("+39&2"));
    type(e.EMAIL, QStringLiteral("a&b@c.it"));
    type(e.PUBBLISH, QStringLiteral("t&rue"));
    type(e.passwd, QStringLiteral("pw&1"));
  };
  const std::vector<Case> cases = {
      {"registrant being entered, empty org",
       [&](Contacts& s) -> creaContatto& {
         creaContatto& e = s.create();
         fill(e);
         // Registrant, entity at position 1: the body later carries entityType 2, with name and an
         // empty org in place of [NOMEORG].
         e.Combo1->setCurrentIndex(0);
         e.ComboEntity->setCurrentIndex(1);
         type(e.CONTACT_NT, QStringLiteral("I&T"));
         type(e.CONTACT_CF, QStringLiteral("CF&1"));
         return e;
       },
       "create-registrant", "<contact:name>Rossi &amp; Figli</contact:name><contact:org></contact:org>"},
      {"technical contact",
       [&](Contacts& s) -> creaContatto& {
         creaContatto& e = s.create();
         fill(e);
         // Switching Combo1 to 1 makes this a technical contact, and only the name is sent even
         // though an org was typed.
         type(e.CONTACT_ORG, QStringLiteral("R&D"));
         e.Combo1->setCurrentIndex(1);
         return e;
       },
       "create-contact", "<contact:name>Rossi &amp; Figli</contact:name>"},
      {"registrant data locked, natural person with an open org",
       [&](Contacts& s) -> creaContatto& {
         creaContatto& e = s.create();
         fill(e);
         // Natural person chosen before switching to technical: here [NOMEORG] becomes the org
         // alone, without the name.
         e.ComboEntity->setCurrentIndex(0);
         type(e.CONTACT_ORG, QStringLiteral("R&D"));
         e.Combo1->setCurrentIndex(1);
         return e;
       },
       "create-contact", "<contact:org>R&amp;D</contact:org>"},
      {"modify a natural person: removed",
       [&](Contacts& s) -> creaContatto& {
         // Modifying the natural person removes [NOMEORG] entirely. The new password is still
         // sent, escaped.
         creaContatto& e = s.modify(QStringLiteral("MR-0001"), "contact-info-person.xml");
         type(e.passwd, QStringLiteral("pw&1"));
         return e;
       },
       "update-contact", "", "<contact:pw>pw&amp;1</contact:pw>"},
      {"modify a company: the name",
       [&](Contacts& s) -> creaContatto& { return s.modify(QStringLiteral("SOC-0003"), "contact-info-company.xml"); },
       "update-contact", "<contact:name>Anna Verdi</contact:name>", "<contact:id>SOC-0003</contact:id>"},
  };
  for (const Case& c : cases) {
    Contacts s;
    creaContatto& e = c.open(s);
    // Cleared after opening, so the single GET counted is the save's template fetch and not the
    // info's.
    s.server->clearRequests();
    // Create mode shows Command4 and modify mode shows Command3, so the visible one is the save
    // button.
    if (e.Command4->isVisibleTo(&e))
      QTest::mouseClick(e.Command4, Qt::LeftButton);
    else
      QTest::mouseClick(e.Command3, Qt::LeftButton);
    ASSERT_EQ(s.server->gets().size(), 1u) << c.label;
    EXPECT_EQ(s.server->gets()[0].params.at("comando"), c.template_) << c.label;
    const std::string body = s.lastPost();
    // 31 is the length of the opening tag <contact:postalInfo type="loc">, so a is the first
    // character after it.
    const auto a = body.find("<contact:postalInfo type=\"loc\">") + 31;
    const auto b = body.find("<contact:addr>");
    std::string between = body.substr(a, b - a);
    between.erase(std::remove_if(between.begin(), between.end(), [](char ch) { return ch == ' ' || ch == '\n'; }),
                  between.end());
    std::string expected = c.nomeorg;
    // Both sides lose their spaces, and the body also loses newlines, so layout does not matter:
    // "Rossi &amp; Figli" compares as "Rossi&amp;Figli".
    expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
    EXPECT_EQ(between, expected) << c.label;
    // The escaping list applies only to the two create templates; an update sends the values read
    // from the answer, not those from fill.
    if (std::string(c.template_) != "update-contact") {
      // Escaped: id, name, org, address, city, password. As typed: the others.
      for (const char* sent :
           {"<contact:id>ID&amp;1</contact:id>", "<contact:street>Via A&amp;B 1</contact:street>",
            "<contact:city>Pisa&amp;</contact:city>", "<contact:sp>P&I</contact:sp>", "<contact:pc>56&121</contact:pc>",
            "<contact:cc>I&T</contact:cc>", "<contact:voice>+39&1</contact:voice>", "<contact:fax>+39&2</contact:fax>",
            "<contact:email>a&b@c.it</contact:email>", "<contact:pw>pw&amp;1</contact:pw>",
            "<extcon:consentForPublishing>t&rue</extcon:consentForPublishing>"})
        EXPECT_NE(body.find(sent), std::string::npos) << c.label << ": " << sent;
    }
    EXPECT_NE(body.find(c.alsoSent), std::string::npos) << c.label << ": " << c.alsoSent;
    // The registrant-only extension fields go out as typed. The entity code 2 comes from position
    // 1.
    if (std::string(c.template_) == "create-registrant") {
      EXPECT_NE(body.find("<extcon:nationalityCode>I&T</extcon:nationalityCode>"), std::string::npos);
      EXPECT_NE(body.find("<extcon:regCode>CF&1</extcon:regCode>"), std::string::npos);
      EXPECT_NE(body.find("<extcon:entityType>2</extcon:entityType>"), std::string::npos);
    }
    EXPECT_EQ(body.find("[CLIENTTRID]"), std::string::npos);
    QApplication::processEvents();
    // Lets the deferred close finish before checking that the editor is gone.
    EXPECT_EQ(s.f->creaContattoWindow(), nullptr) << c.label << ": a successful save closes the editor";
  }
}

TEST(CreateContact, SchoolCodeVerifyModeAndFailure) {
  Contacts s;
  creaContatto& e = s.create();
  type(e.CONTACT_ID, QStringLiteral("SCU1"));
  type(e.CONTACT_NAME, QStringLiteral("Istituto Comprensivo Pisa Nord"));
  type(e.ADDRESS, QStringLiteral("Via delle Scuole 3"));
  type(e.CITY, QStringLiteral("Pisa"));
  type(e.COUNTRY, QStringLiteral("IT"));
  type(e.EMAIL, QStringLiteral("segreteria@scuola.example"));
  type(e.PUBBLISH, QStringLiteral("true"));
  type(e.CONTACT_NT, QStringLiteral("IT"));
  e.Combo1->setCurrentIndex(0);
  // Position 9 is a school entry with code "5", so the school code is open for typing.
  e.ComboEntity->setCurrentIndex(9);
  type(e.schoolcode, QStringLiteral("PIIC83000X"));
  type(e.CONTACT_CF, QStringLiteral("80012345678"));

  // Verify mode: the command waits in Text1, the editor stays, cliccato as the button left it.
  s.f->verificaxml->setChecked(true);
  // In verify mode nothing is posted and the built command waits in Text1. The school code follows
  // regCode directly, and appears once. cliccato stays as the button set it, and the command
  // passes the schemas.
  e.Command4_Click();
  EXPECT_TRUE(s.server->posts().empty());
  const QString built = s.f->Text1->toPlainText();
  EXPECT_TRUE(built.contains(
      QStringLiteral("<extcon:regCode>80012345678</extcon:regCode><extcon:schoolCode>PIIC83000X</extcon:schoolCode>")))
      << built.toStdString();
  EXPECT_EQ(built.count(QStringLiteral("<extcon:schoolCode>")), 1);
  EXPECT_TRUE(e.isVisible());
  EXPECT_TRUE(e.cliccato);
  const std::string problems = schemaProblems(built.toStdString());
  EXPECT_TRUE(problems.empty()) << problems;

  // A refused save keeps every value and clears cliccato.
  s.f->verificaxml->setChecked(false);
  // The queued refusal gives a critical box, clears cliccato, and keeps every typed value and the
  // selected entity.
  s.server->queueAnswer(answer("2306"));
  e.Command4_Click();
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Comando Fallito"), Dialogs::Icon::Critical));
  EXPECT_FALSE(e.cliccato);
  EXPECT_TRUE(e.isVisible());
  EXPECT_EQ(e.CONTACT_ID->text(), QStringLiteral("SCU1"));
  EXPECT_EQ(e.schoolcode->text(), QStringLiteral("PIIC83000X"));
  EXPECT_EQ(e.ComboEntity->currentIndex(), 9);

  // Without a school code nothing is added.
  e.ComboEntity->setCurrentIndex(1);
  e.Command4_Click();
  EXPECT_EQ(s.lastPost().find("schoolCode"), std::string::npos);
}

TEST(CreateContact, WizardTransitions) {
  {  // A company registrant: its id is kept, and the editor comes back as the admin step.
    // Company registrant, intestatoa 1. Saving stores the id in wizard.id1, sets contact1, and
    // deletes this editor. The admin step then opens, and its save stores id2 and opens the domain
    // window with both ids.
    Contacts s;
    s.f->wizard.procedura = true;
    s.f->wizard.intestatoa = 1;
    creaContatto& reg = s.create();
    // Guarded so the test can see that the saved registrant editor was deleted.
    QPointer<creaContatto> first(&reg);
    type(reg.CONTACT_ID, QStringLiteral("REG1"));
    reg.Command4_Click();
    QApplication::processEvents();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(s.f->wizard.id1, QStringLiteral("REG1"));
    EXPECT_TRUE(s.f->wizard.contact1);
    creaContatto* adm = s.f->creaContattoWindow();
    ASSERT_NE(adm, nullptr);
    EXPECT_EQ(adm->windowTitle(), QStringLiteral(" Nomenta - Crea Admin"));
    type(adm->CONTACT_ID, QStringLiteral("ADM1"));
    adm->Command4_Click();
    QApplication::processEvents();
    EXPECT_EQ(s.f->wizard.id2, QStringLiteral("ADM1"));
    EXPECT_EQ(s.f->wizard.id1, QStringLiteral("REG1"));
    ASSERT_NE(s.f->creaDominioWindow(), nullptr);
    EXPECT_EQ(s.f->creaDominioWindow()->REGISTRANT_ID->text(), QStringLiteral("REG1"));
    EXPECT_EQ(s.f->creaDominioWindow()->ADMIN_ID->text(), QStringLiteral("ADM1"));
  }
  {  // A natural person: straight to the domain window, registrant and admin the same.
    // Natural person, intestatoa 0. There is no admin step: one save fills both ids with the same
    // value, and the domain window also gets the wizard's domain name.
    Contacts s;
    s.f->wizard.procedura = true;
    s.f->wizard.intestatoa = 0;
    s.f->wizard.nomedominio = QStringLiteral("rossi.it");
    creaContatto& reg = s.create();
    type(reg.CONTACT_ID, QStringLiteral("MR1"));
    reg.Command4_Click();
    QApplication::processEvents();
    EXPECT_EQ(s.f->wizard.id1, QStringLiteral("MR1"));
    EXPECT_EQ(s.f->wizard.id2, QStringLiteral("MR1"));
    EXPECT_EQ(s.f->creaContattoWindow(), nullptr);
    creaDominio* d = s.f->creaDominioWindow();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->DOMAIN->text(), QStringLiteral("rossi.it"));
    EXPECT_EQ(d->REGISTRANT_ID->text(), QStringLiteral("MR1"));
    EXPECT_EQ(d->ADMIN_ID->text(), QStringLiteral("MR1"));
    // Closing the main window ends the wizard: its steps close without asking.
    s.f->close();
    QApplication::processEvents();
    EXPECT_FALSE(s.f->wizard.procedura);
    EXPECT_EQ(s.f->creaDominioWindow(), nullptr);
  }
}

}  // namespace
