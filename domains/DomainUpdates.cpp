// The domain updates of the main window: name servers and contacts.
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/TextHelpers.h"
#include "core/WindowHelpers.h"
#include "domains/ModificaDNS.h"
#include "domains/cambiaContatti.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

// Returns the pointer as held; modDNS checks it for null before reading any box.
ModificaDNS* Form1::ModificaDNSWindow() const { return ModificaDNS_; }
cambiaContatti* Form1::cambiaContattiWindow() const { return cambiaContatti_; }

// Asks for a domain and stops on empty input or on one that domainOnWire refuses. infoDomain comes
// first because ModificaDNS::Form_Load reads its answer from Text1. The window opens whatever that
// outcome is.
void Form1::Command16_Click() {
  const QString domain =
      dialogs().inputBox(QStringLiteral("Inserire il dominio"), QStringLiteral("Nomenta - Gestione DNS domini"));
  if (domain.isEmpty() || !domainOnWire(domain)) return;
  infoDomain(domain, QString());
  // A window already open is filled again from the new answer, so that it shows the domain asked for.
  if (ModificaDNS* w = openWindow(ModificaDNS_)) {
    // Form_Load clears and refills only the removal boxes, so the domain label set next is not
    // touched by it.
    w->Form_Load();
    w->dominio->setText(domain);
  }
}

void Form1::Command15_Click() {
  const QString domain =
      dialogs().inputBox(QStringLiteral("Inserire il dominio"), QStringLiteral("Nomenta - Modifica contatti dominio"));
  if (domain.isEmpty() || !domainOnWire(domain)) return;
  // Only a succeeded info opens the contacts window, since Form_Load takes the current registrant,
  // contacts and authInfo from that answer.
  if (infoDomain(domain, QString()) != Outcome::Succeeded) {
    dialogs().messageBox(QStringLiteral("Impossibile caricare i dati del dominio"), QStringLiteral("Nomenta"),
                         Dialogs::Icon::Critical, Dialogs::Buttons::Ok, failureDetail());
    return;
  }
  if (cambiaContatti* w = openWindow(cambiaContatti_)) {
    w->Form_Load();
    w->LabelDominio->setText(domain);
  }
}

// Builds two lists of hostAttr entries. Each non-empty removal box adds one entry to rem. Each
// named new row adds one entry to add, with its glue inside when an IP is typed. Example: old ns1
// and new ns2 with an IP give one entry each, and the ns2 entry holds the glue line before its
// closing tag.
void Form1::modDNS() {
  ModificaDNS* w = ModificaDNS_;
  if (!w) return;
  const QString crlf = QStringLiteral("\r\n");
  // Name servers travel in their ASCII-compatible form; one IDNA2008 refuses,
  // or a glue address that is none, stops the command before anything is sent.
  QString rem;
  for (QLineEdit* box : w->DNS) {
    if (box->text().isEmpty()) continue;
    const std::optional<QString> name = hostOnWire(box);
    if (!name) return;
    rem += QStringLiteral("<domain:hostAttr><domain:hostName>") + *name +
           QStringLiteral("</domain:hostName></domain:hostAttr>") + crlf;
  }
  QString add;
  // Row i pairs addDNS[i] with addIP[i]; an IP typed in a row whose name box is empty is skipped
  // along with the row.
  for (int i = 0; i < 6; ++i) {
    if (w->addDNS[i]->text().isEmpty()) continue;
    const std::optional<QString> name = hostOnWire(w->addDNS[i]);
    if (!name) return;
    add += QStringLiteral("<domain:hostAttr><domain:hostName>") + *name + QStringLiteral("</domain:hostName>") + crlf;
    if (!w->addIP[i]->text().isEmpty()) {
      const std::optional<QString> glue = glueOnWire(w->addIP[i]);
      if (!glue) return;
      add += *glue + crlf;
    }
    add += QStringLiteral("</domain:hostAttr>");
  }
  // With no entries the placeholder is replaced by an empty string, so the template gets no empty
  // rem or add element. Otherwise "rem" gives <domain:rem><domain:ns>…</domain:ns></domain:rem>.
  auto block = [](const QString& tag, const QString& entries) {
    return entries.isEmpty() ? QString()
                             : QStringLiteral("<domain:%1><domain:ns>").arg(tag) + entries +
                                   QStringLiteral("</domain:ns></domain:%1>").arg(tag);
  };
  // The domain is checked after every host, so a refused domain label also stops the command
  // before sending.
  const std::optional<QString> name = domainOnWire(w->dominio->text());
  if (!name) return;
  sendCommand(fillCommand(QStringLiteral("update-nameserver"), {{QStringLiteral("[DOMAIN]"), *name},
                                                                {QStringLiteral("[REMNAMESERVER]"), block("rem", rem)},
                                                                {QStringLiteral("[ADDNAMESERVER]"), block("add", add)},
                                                                clientTrid()}));
}

// Registrant and authInfo go into one chg element, with ampersands escaped. Each admin or tech
// contact is changed as a pair: the new id is added and the id in the matching current box is
// removed in the same command.
void Form1::modContacts() {
  cambiaContatti* w = cambiaContatti_;
  if (!w) return;
  QString chg;
  if (!w->newReg->text().isEmpty())
    chg +=
        QStringLiteral("<domain:registrant>") + escapeAmp(w->newReg->text()) + QStringLiteral("</domain:registrant>");
  if (!w->authInfo->text().isEmpty())
    chg += QStringLiteral("<domain:authInfo><domain:pw>") + escapeAmp(w->authInfo->text()) +
           QStringLiteral("</domain:pw></domain:authInfo>");
  if (!chg.isEmpty()) chg = QStringLiteral("<domain:chg>") + chg + QStringLiteral("</domain:chg>");
  const QString crlf = QStringLiteral("\r\n");
  QString add, rem;
  const struct {
    const char* type;
    QLineEdit* now;
    QLineEdit* next;
  } kinds[] = {{"admin", w->oldAdmin, w->newAdmin}, {"tech", w->oldTech, w->newTech}};
  for (const auto& k : kinds) {
    // Only a new id triggers the pair. Example: newAdmin "ADM2" and oldAdmin "ADM1" put
    // type="admin" ADM2 into add and ADM1 into rem.
    if (k.next->text().isEmpty()) continue;
    const QString open = QStringLiteral("<domain:contact type=\"%1\">").arg(QLatin1String(k.type));
    add += open + k.next->text() + QStringLiteral("</domain:contact>") + crlf;
    rem += open + k.now->text() + QStringLiteral("</domain:contact>") + crlf;
  }
  // add and rem are always filled together, so testing add alone decides whether both blocks go
  // in.
  const QString contacts = add.isEmpty()
                               ? QString()
                               : QStringLiteral("<domain:add>") + add + QStringLiteral("</domain:add>") + crlf +
                                     QStringLiteral("<domain:rem>") + rem + QStringLiteral("</domain:rem>") + crlf;
  // When domainOnWire refuses the label, the raw label text is used in place of stopping.
  const QString xml = fillCommand(
      QStringLiteral("change-admin-registrant"),
      {{QStringLiteral("[DOMAIN]"), domainOnWire(w->LabelDominio->text()).value_or(w->LabelDominio->text())},
       {QStringLiteral("[ADDREMCONTACT]"), contacts},
       {QStringLiteral("[CHANGEREG]"), chg},
       clientTrid()});
  // The window goes before the command is sent; without a successful answer
  // it comes back with what was typed.
  const QStringList typed = typedValues(w);
  const QString domain = w->LabelDominio->text();
  w->close();
  // Any outcome other than Failed ends here; the window is reopened only on Failed.
  if (sendCommand(xml) != Outcome::Failed) return;
  if (cambiaContatti* again = openWindow(cambiaContatti_)) {
    restoreTypedValues(again, typed);
    again->LabelDominio->setText(domain);
  }
}
