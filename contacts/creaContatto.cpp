/*
 * Lays out the contact editor as fixed rows and picks its mode in Form_Load. It can be a new
 * contact, the wizard's registrant or admin step, or a change of the contact whose info answer
 * Text1 holds. Combo1 switches the registrant-only fields on or off through Combo1_Click.
 * ComboEntity_Click turns a list position into the entity code shown in CONTACT_TYPE and decides
 * whether a school code applies. In change mode fillFromAnswer reads the answer by XPath and
 * disables what the registry fixes. Each step's lock order matters, because setting a combo's
 * index also runs its reaction.
 */
#include "contacts/creaContatto.h"

#include "contacts/EntityTypes.h"
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/WindowHelpers.h"
#include "core/XmlDoc.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Vertical step between rows, in pixels. Captions start at x 10 and are kFieldX - 15 = 115 wide,
// leaving 5 pixels before each field.
constexpr int kRow = 24;
constexpr int kFieldX = 130;
constexpr int kFieldW = 300;

// w narrows a field; CONTACT_TYPE uses 30 pixels to leave room for ComboEntity on its row.
QLineEdit* lineRow(QWidget* parent, const QString& name, const QString& caption, int y, int w = kFieldW) {
  return labelledLine(parent, name, caption, QRect(10, y, kFieldX - 15, 20), QRect(kFieldX, y, w, 20));
}

// Disables each widget when locked is true and enables it when false, so lock(list, false)
// unlocks.
void lock(std::initializer_list<QWidget*> widgets, bool locked = true) {
  for (QWidget* w : widgets) w->setEnabled(!locked);
}

// The answer's paths: contact data below resData, extcon data below extension.
const char* const kInf = "//epp/response/resData/contact:infData/";
// Both paths end in a slash, so read only appends a relative path: kInf plus "contact:id" is the
// whole XPath of the id.
const char* const kExt = "//epp/response/extension/extcon:infData/";

}  // namespace

creaContatto::creaContatto(Form1& main) : QWidget(nullptr), main_(main) {
  fixedDialog(this, QStringLiteral("creaContatto"), QStringLiteral(" Nomenta - Crea un nuovo contatto"));
  // y grows by kRow inside each call. CONTACT_ID sits at 10, and passwd, the thirteenth row, at 10
  // + 12 × 24 = 298.
  int y = 10;
  CONTACT_ID = lineRow(this, QStringLiteral("CONTACT_ID"), QStringLiteral("Contact id"), y);
  CONTACT_NAME = lineRow(this, QStringLiteral("CONTACT_NAME"), QStringLiteral("Contact name"), y += kRow);
  CONTACT_ORG = lineRow(this, QStringLiteral("CONTACT_ORG"), QStringLiteral("Contact org"), y += kRow);
  ADDRESS = lineRow(this, QStringLiteral("ADDRESS"), QStringLiteral("Address"), y += kRow);
  CITY = lineRow(this, QStringLiteral("CITY"), QStringLiteral("City"), y += kRow);
  STATE = lineRow(this, QStringLiteral("STATE"), QStringLiteral("State (Prov)"), y += kRow);
  ZIPCODE = lineRow(this, QStringLiteral("ZIPCODE"), QStringLiteral("Zipcode"), y += kRow);
  COUNTRY = lineRow(this, QStringLiteral("COUNTRY"), QStringLiteral("Country"), y += kRow);
  TELEPHONE = lineRow(this, QStringLiteral("TELEPHONE"), QStringLiteral("Telephone"), y += kRow);
  FAX = lineRow(this, QStringLiteral("FAX"), QStringLiteral("Fax"), y += kRow);
  EMAIL = lineRow(this, QStringLiteral("EMAIL"), QStringLiteral("E-mail"), y += kRow);
  PUBBLISH = lineRow(this, QStringLiteral("PUBBLISH"), QStringLiteral("Publish"), y += kRow);
  passwd = lineRow(this, QStringLiteral("passwd"), QStringLiteral("Password"), y += kRow);

  y += kRow + 6;
  auto* tipologia = new QLabel(QStringLiteral("Tipologia"), this);
  tipologia->setObjectName(QStringLiteral("lbl_Combo1"));
  tipologia->setGeometry(10, y, kFieldX - 15, 20);
  Combo1 = new QComboBox(this);
  expose(Combo1, QStringLiteral("Combo1"), QStringLiteral("Tipologia"));
  Combo1->setGeometry(kFieldX, y, kFieldW, 22);
  tipologia->setBuddy(Combo1);
  // The combo above is 22 pixels high, so this row goes kRow + 2 lower.
  CONTACT_NT = lineRow(this, QStringLiteral("CONTACT_NT"), QStringLiteral("Nationality Code"), y += kRow + 2);
  CONTACT_TYPE = lineRow(this, QStringLiteral("CONTACT_TYPE"), QStringLiteral("Entity Type"), y += kRow, 30);
  ComboEntity = new QComboBox(this);
  expose(ComboEntity, QStringLiteral("ComboEntity"), QStringLiteral("Entity Type"));
  // Starts 36 pixels right of CONTACT_TYPE's 30-pixel box on the same row and fills the rest of
  // the field width.
  ComboEntity->setGeometry(kFieldX + 36, y, kFieldW - 36, 22);
  CONTACT_CF = lineRow(this, QStringLiteral("CONTACT_CF"), QStringLiteral("Reg Code"), y += kRow + 2);
  schoolcode = lineRow(this, QStringLiteral("schoolcode"), QStringLiteral("School Code"), y += kRow);

  // "salva" and "modifica" share one place; the mode shows one of them.
  const QRect buttonArea(kFieldX + kFieldW - 100, y += kRow + 12, 100, 26);
  Command4 = boldButton(this, QStringLiteral("Command4"), QStringLiteral("salva"), buttonArea);
  Command3 = boldButton(this, QStringLiteral("Command3"), QStringLiteral("modifica"), buttonArea);
  // The window opens in new-contact mode with "salva" showing. Form_Load swaps the buttons only
  // for a change.
  Command3->hide();
  // Width 130 + 300 + 12 = 442 pixels. The height adds 36 below the buttons' row.
  setFixedSize(kFieldX + kFieldW + 12, y + 36);

  // These connections exist before Form_Load. Any index it sets after its signal blocker ends
  // therefore runs Combo1_Click or ComboEntity_Click.
  connect(Combo1, &QComboBox::currentIndexChanged, this, &creaContatto::Combo1_Click);
  connect(ComboEntity, &QComboBox::currentIndexChanged, this, &creaContatto::ComboEntity_Click);
  connect(Command4, &QPushButton::clicked, this, &creaContatto::Command4_Click);
  connect(Command3, &QPushButton::clicked, this, &creaContatto::Command3_Click);
  bindKeys(this, {Command4, Command3});
  Form_Load();
}

void creaContatto::Combo1_Click() {
  // An index of -1 means no selection and changes nothing. Index 0, "Registrant", unlocks the
  // registrant fields, and index 1 locks them.
  if (Combo1->currentIndex() < 0) return;  // no selection: nothing chosen
  lock({CONTACT_NT, CONTACT_TYPE, ComboEntity, CONTACT_CF}, Combo1->currentIndex() != 0);
}

void creaContatto::ComboEntity_Click() {
  const int pos = ComboEntity->currentIndex();
  if (pos < 0) return;
  // Position 8, "Istituto scolastico paritario no profit", writes code 4.
  CONTACT_TYPE->setText(QString::number(entityTypeCode(pos)));
  // Only the school positions 7 to 9 take a school code. Any other choice disables the box and
  // clears it, so a code left from an earlier school choice is not kept.
  if (pos >= kFirstSchool) {
    schoolcode->setEnabled(true);
  } else {
    schoolcode->setEnabled(false);
    schoolcode->clear();
  }
}

void creaContatto::Form_Load() {
  cliccato = false;
  {
    // Filling the lists selects nothing: no reaction runs.
    const QSignalBlocker entity(ComboEntity), type(Combo1);
    ComboEntity->addItems(entityTypeNames());
    // Adding items to an empty combo selects the first one. Setting -1 leaves both lists without a
    // choice, and because signals are blocked no reaction runs.
    ComboEntity->setCurrentIndex(-1);
    Combo1->addItems({QStringLiteral("Registrant"), QStringLiteral("Tech admin")});
    Combo1->setCurrentIndex(-1);
  }
  // No reaction ran during the fill, so the school code box is disabled here directly.
  schoolcode->setEnabled(false);

  const Form1::WizardState& w = main_.wizard;
  if (w.procedura) {
    if (w.contact1) {
      setWindowTitle(QStringLiteral(" Nomenta - Crea Admin"));
      // Index 1 runs Combo1_Click, which locks CONTACT_NT among the registrant fields. The lock
      // that follows also fixes Combo1, so the step cannot switch to a registrant.
      Combo1->setCurrentIndex(1);
      lock({Combo1, CONTACT_TYPE, ComboEntity, CONTACT_CF});
    } else {
      setWindowTitle(QStringLiteral(" Nomenta - Crea Registrant"));
      // intestatoa is a list position. ComboEntity_Click writes its code and sets the school code
      // box. Combo1's index 0 then unlocks the registrant fields, and the lock re-fixes the type,
      // so only the nationality and registration code stay editable.
      ComboEntity->setCurrentIndex(w.intestatoa);
      Combo1->setCurrentIndex(0);
      lock({Combo1, CONTACT_TYPE, ComboEntity});
    }
  }
  const QString text = main_.Text1->toPlainText();
  // A plain text test on Text1 chooses change mode. Without "contact:name" the window stays a new
  // contact or a wizard step.
  if (!text.contains(QLatin1String("contact:name"))) return;

  Command3->show();
  Command4->hide();
  setWindowTitle(QStringLiteral("Nomenta - Modifica contatto"));
  // The answer is read after the wizard setup, so its values and locks override that setup.
  fillFromAnswer(text);
}

void creaContatto::fillFromAnswer(const QString& xml) {
  pugi::xml_document doc;
  // On a parse error the message shows and the fields stay as the load left them, with "modifica"
  // already showing.
  const QString error = loadDocument(doc, xml);
  if (!error.isEmpty()) {
    main_.dialogs().messageBox(QStringLiteral("XML error: ") + error, QStringLiteral("Nomenta"), Dialogs::Icon::None);
    return;
  }
  // has tests the raw text, not the parsed tree, so the name found anywhere in the answer counts.
  auto has = [&xml](const char* test) { return xml.contains(QLatin1String(test)); };
  auto read = [&doc](const char* base, const char* path) {
    return selectText(doc, (std::string(base) + path).c_str());
  };
  // A field read "always" that the answer lacks stays empty.
  CONTACT_ID->setText(read(kInf, "contact:id"));
  CONTACT_NAME->setText(read(kInf, "contact:postalInfo/contact:name"));
  // An optional field is written only when the answer has it; if absent, the box keeps any text it
  // had.
  if (has("contact:org")) CONTACT_ORG->setText(read(kInf, "contact:postalInfo/contact:org"));
  ADDRESS->setText(read(kInf, "contact:postalInfo/contact:addr/contact:street"));
  CITY->setText(read(kInf, "contact:postalInfo/contact:addr/contact:city"));
  if (has("contact:sp")) STATE->setText(read(kInf, "contact:postalInfo/contact:addr/contact:sp"));
  if (has("contact:pc")) ZIPCODE->setText(read(kInf, "contact:postalInfo/contact:addr/contact:pc"));
  if (has("contact:cc")) COUNTRY->setText(read(kInf, "contact:postalInfo/contact:addr/contact:cc"));
  if (has("contact:voice")) TELEPHONE->setText(read(kInf, "contact:voice"));
  if (has("contact:fax")) FAX->setText(read(kInf, "contact:fax"));
  EMAIL->setText(read(kInf, "contact:email"));
  PUBBLISH->setText(read(kExt, "extcon:consentForPublishing"));

  // With no registrant extension the contact is technical. Combo1's index 1 runs Combo1_Click,
  // which locks the registrant fields, and then Combo1 itself is locked.
  if (!has("extcon:registrant")) {
    // A technical or administrative contact.
    lock({CONTACT_NT, CONTACT_TYPE, ComboEntity, CONTACT_CF});
    Combo1->setCurrentIndex(1);
    lock({Combo1});
  } else {
    CONTACT_NT->setText(read(kExt, "extcon:registrant/extcon:nationalityCode"));
    CONTACT_TYPE->setText(read(kExt, "extcon:registrant/extcon:entityType"));
    lock({ComboEntity});
    // A code that is not a whole number from 1 to 7 selects no entry and stays as read.
    bool whole = false;
    const int code = CONTACT_TYPE->text().toInt(&whole);
    if (whole && code >= 1 && code <= 7) ComboEntity->setCurrentIndex(code - 1);
    if (has("extcon:regCode")) CONTACT_CF->setText(read(kExt, "extcon:registrant/extcon:regCode"));
    if (has("extcon:schoolCode")) {
      schoolcode->setText(read(kExt, "extcon:registrant/extcon:schoolCode"));
      // A school code moves a shared code to its school position: 2 goes to 7, 4 to 8 and 5 to 9.
      // ComboEntity_Click then writes the same code and enables the box without clearing it, and
      // the lock after disables it again.
      if (code == 2)
        ComboEntity->setCurrentIndex(7);
      else if (code == 4)
        ComboEntity->setCurrentIndex(8);
      else if (code == 5)
        ComboEntity->setCurrentIndex(9);
      lock({ComboEntity, schoolcode});
    }
    // Code 1 is the first entry, "Persona fisica", whose name is locked. Every registrant's org is
    // locked.
    if (CONTACT_TYPE->text() == QLatin1String("1")) lock({CONTACT_NAME});
    lock({CONTACT_ORG});
    // Index 0 runs Combo1_Click, which re-enables the nationality, type, entity list and
    // registration code. The final lock has to stay after this line to disable them again.
    Combo1->setCurrentIndex(0);
    lock({Combo1});
  }
  lock({CONTACT_NT, CONTACT_TYPE, CONTACT_CF, ComboEntity});
}

void creaContatto::Command4_Click() {
  // cliccato is set before create_contact runs.
  cliccato = true;
  // The command depends on Combo1's text, not its index: with no selection currentText is empty
  // and "creacont" is sent.
  main_.create_contact(Combo1->currentText() == QLatin1String("Registrant") ? QStringLiteral("creareg")
                                                                            : QStringLiteral("creacont"));
}

// Change mode always sends "modcont", whatever Combo1 shows.
void creaContatto::Command3_Click() { main_.create_contact(QStringLiteral("modcont")); }

void creaContatto::closeEvent(QCloseEvent* event) {
  // Only salvato, set by the main window, is passed on; cliccato plays no part in this decision.
  if (main_.mayCloseWizardStep(salvato))
    event->accept();
  else
    event->ignore();
}
