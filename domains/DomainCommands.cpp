// The domain commands of the main window: check, info, create, delete,
// restore and status.
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/Idn.h"
#include "core/TextHelpers.h"
#include "domains/DsEditor.h"
#include "domains/InfoDomini.h"
#include "domains/checkDomini.h"
#include "domains/creaDominio.h"
#include "domains/setStato.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

// Each may be null; checkDomain, create_domain and setStatus test their pointer before use.
checkDomini* Form1::checkDominiWindow() const { return checkDomini_; }
InfoDomini* Form1::InfoDominiWindow() const { return InfoDomini_; }
creaDominio* Form1::creaDominioWindow() const { return creaDominio_; }
setStato* Form1::setStatoWindow() const { return setStato_; }

void Form1::Command10_Click() { openWindow(checkDomini_); }
void Form1::Command11_Click() { openWindow(InfoDomini_); }
void Form1::Command12_Click() { openWindow(creaDominio_); }
void Form1::Command19_Click() { openWindow(setStato_); }

void Form1::Command17_Click() {
  const QString domain =
      dialogs().inputBox(QStringLiteral("Inserire il dominio"), QStringLiteral("Nomenta - Cancellazione dominio"));
  // Empty input returns silently. An invalid name is reported by domainOnWire before any
  // confirmation is asked. The confirmation shows the name as typed; delDomain validates it again
  // and sends its Unicode form.
  if (domain.isEmpty() || !domainOnWire(domain)) return;
  if (dialogs().messageBox(QStringLiteral("Sicuro di voler cancellare il dominio ") + domain,
                           QStringLiteral("Confermi Cancellazione?"), Dialogs::Icon::None,
                           Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes)
    delDomain(domain);
}

void Form1::Command18_Click() {
  const QString domain = dialogs().inputBox(QStringLiteral("inserire il dominio"), QStringLiteral("Restore dominio"));
  // Asks for no confirmation. restoreDomain does the validation and gives its message.
  if (!domain.isEmpty()) restoreDomain(domain);
}

std::optional<QString> Form1::domainOnWire(const QString& typed) {
  QString why;
  // Domains go out in their Unicode form; hostOnWire sends the ASCII one. On refusal, blank text
  // gets a prompt and anything else the reason idn gave.
  if (const std::optional<idn::Name> n = idn::name(typed, &why)) return n->unicode;
  dialogs().messageBox(
      typed.trimmed().isEmpty() ? QStringLiteral("Inserire il dominio.") : idn::domainRefused(typed, why),
      QStringLiteral("Nomenta"), Dialogs::Icon::Exclamation);
  return std::nullopt;
}

std::optional<QString> Form1::hostOnWire(QLineEdit* box) {
  QString why;
  if (const std::optional<idn::Name> n = idn::name(box->text(), &why)) return n->ascii;
  dialogs().messageBox(idn::hostRefused(box->text(), why), QStringLiteral("Nomenta"), Dialogs::Icon::Exclamation);
  box->setFocus();
  return std::nullopt;
}

std::optional<QString> Form1::glueOnWire(QLineEdit* box) {
  if (std::optional<QString> glue = glueAddress(box->text())) return glue;
  dialogs().messageBox(glueAddressRefused(box->text()), QStringLiteral("Nomenta"), Dialogs::Icon::Exclamation);
  box->setFocus();
  return std::nullopt;
}

void Form1::checkDomain() {
  if (!checkDomini_) return;
  QString list;
  // Empty boxes are skipped. The first invalid name stops the whole check with its message and
  // focus on its box, so nothing is sent.
  for (QLineEdit* box : checkDomini_->doms()) {
    if (box->text().isEmpty()) continue;
    const std::optional<QString> name = domainOnWire(box->text());
    if (!name) {
      box->setFocus();
      return;
    }
    list += QStringLiteral("<domain:name>") + *name + QStringLiteral("</domain:name>");
  }
  // The joined names replace the template's single-name element, so one command carries every
  // filled box: two names give two domain:name elements.
  const Outcome outcome = sendCommand(fillCommand(
      QStringLiteral("check-domain"), {{QStringLiteral("<domain:name>[DOMAIN]</domain:name>"), list}, clientTrid()}));
  // A Held outcome does nothing: the window stays open and no failure is reported.
  if (outcome == Outcome::Succeeded)
    checkDomini_->close();
  else if (outcome == Outcome::Failed)
    commandFailed();
}

Form1::Outcome Form1::infoDomain(const QString& domain, const QString& authinfo) {
  const std::optional<QString> name = domainOnWire(domain);
  // An invalid name is reported and counts as Failed without a command being sent.
  if (!name) return Outcome::Failed;
  Replacements values = {{QStringLiteral("[DOMAIN]"), *name}, clientTrid()};
  // The authInfo enters as the info element's last child. Its "&" is escaped,
  // as everywhere else an authInfo enters a command, so that it stays XML.
  if (!authinfo.isEmpty())
    values << std::pair{QStringLiteral("</domain:info>"),
                        QStringLiteral("<domain:authInfo><domain:pw>") + escapeAmp(authinfo) +
                            QStringLiteral("</domain:pw></domain:authInfo></domain:info>")};
  return sendCommand(fillCommand(QStringLiteral("info-domain"), values));
}

void Form1::create_domain() {
  creaDominio* w = creaDominio_;
  if (!w) return;
  // The domain name travels in its Unicode form; the name servers, each line
  // ending in CR LF, in their ASCII-compatible one, a glue address (IPv4 or
  // IPv6) only beside a name server. Anything refused stops the command
  // before a byte is sent; the window keeps what was typed.
  auto refused = [w](QLineEdit* box) {
    box->setFocus();
    // Each refusal puts focus on the offending box and clears cliccato, as a failed send also
    // does.
    w->cliccato = false;
  };
  const std::optional<QString> domain = domainOnWire(w->DOMAIN->text());
  if (!domain) return refused(w->DOMAIN);
  QString ns;
  const QString crlf = QStringLiteral("\r\n");
  // Six name-server rows. A row with an empty name is skipped, together with any address typed
  // beside it.
  for (int i = 0; i < 6; ++i) {
    if (w->NS[i]->text().isEmpty()) continue;
    const std::optional<QString> host = hostOnWire(w->NS[i]);
    if (!host) return refused(w->NS[i]);
    // A row gives hostAttr, then hostName with the ASCII name, then the glue element if any, each
    // on its own line ending in CR LF.
    ns += QStringLiteral("<domain:hostAttr>") + crlf + QStringLiteral("<domain:hostName>") + *host +
          QStringLiteral("</domain:hostName>") + crlf;
    if (!w->IP[i]->text().isEmpty()) {
      const std::optional<QString> glue = glueOnWire(w->IP[i]);
      if (!glue) return refused(w->IP[i]);
      ns += *glue + crlf;
    }
    ns += QStringLiteral("</domain:hostAttr>") + crlf;
  }
  // DS records, with a record typed and not yet added to the list.
  const bool dsOn = w->ds->keyTag->isEnabled();
  // takeTyped is consulted only while the DS editor is enabled; when it refuses, the command stops
  // like a refused box.
  if (dsOn && !w->ds->takeTyped()) {
    w->cliccato = false;
    return;
  }
  const QList<dnssec::Record> ds = dsOn ? w->ds->records() : QList<dnssec::Record>();
  // An empty DS list picks the template without DNSSEC data. DSDATA is still supplied, built from
  // the empty list. The period is always one year.
  const Outcome outcome =
      sendCommand(fillCommand(ds.isEmpty() ? QStringLiteral("create-domain-6dns") : QStringLiteral("create-domain-ds"),
                              {{QStringLiteral("[DOMAIN]"), *domain},
                               {QStringLiteral("[DOMAIN-YEARS]"), QStringLiteral("1")},
                               {QStringLiteral("[NS]"), ns},
                               {QStringLiteral("[REGISTRANT-ID]"), escapeAmp(w->REGISTRANT_ID->text())},
                               {QStringLiteral("[ADMIN-ID]"), escapeAmp(w->ADMIN_ID->text())},
                               {QStringLiteral("[TECH-ID]"), escapeAmp(w->TECH_ID->text())},
                               {QStringLiteral("[AUTHCODE]"), escapeAmp(w->AUTHCODE->text())},
                               {QStringLiteral("[DSDATA]"), dnssec::dsDataXml(ds)},
                               clientTrid()}));
  // Held leaves the window as it is, cliccato included.
  if (outcome == Outcome::Held) return;
  if (outcome == Outcome::Failed) {
    commandFailed();
    w->cliccato = false;
    return;
  }
  // The window is marked as saved before it closes.
  w->salvato = true;
  w->close();
  // The registry may create the name otherwise than it was sent (its
  // normalised form): that is the name the operator is shown, and the one
  // the wizard ends with.
  static const QRegularExpression created(QStringLiteral("<(?:[\\w.-]{1,40}:)?idnCreated>\\s*([^<\\s]{1,255})\\s*</"));
  if (const QRegularExpressionMatch m = created.match(Text1->toPlainText()); m.hasMatch()) {
    const std::optional<idn::Name> name = idn::name(m.captured(1));
    // Only a valid name that differs from the Unicode form sent is reported; an unparsable one is
    // ignored.
    if (name && name->unicode != *domain) {
      if (wizard.procedura) wizard.nomedominio = name->unicode;
      dialogs().messageBox(QStringLiteral("Il registro ha creato il dominio \"%1\" (richiesto come \"%2\").")
                               .arg(name->unicode, w->DOMAIN->text().trimmed()),
                           QStringLiteral("Nomenta"), Dialogs::Icon::Information);
    }
  }
  if (wizard.procedura) {
    dialogs().messageBox(QStringLiteral("Registrazione effettuata con successo!"), QStringLiteral("Nomenta"),
                         Dialogs::Icon::Information);
    // The wizard is ended only after its success message.
    esciprocedura();
  }
  activateWindow();
}

void Form1::delDomain(const QString& domain) {
  if (const std::optional<QString> name = domainOnWire(domain))
    sendCommand(fillCommand(QStringLiteral("delete-domain"), {{QStringLiteral("[DOMAIN]"), *name}, clientTrid()}));
}

void Form1::restoreDomain(const QString& domain) {
  if (const std::optional<QString> name = domainOnWire(domain))
    sendCommand(fillCommand(QStringLiteral("restore-domain"), {{QStringLiteral("[DOMAIN]"), *name}, clientTrid()}));
}

void Form1::setStatus(const QString& domain, const QString& strstatus, const QString& azione) {
  const std::optional<QString> name = domainOnWire(domain);
  if (!name) return;
  // clientTrid is appended last, after the optional ":add" to ":rem" pair.
  Replacements values = {{QStringLiteral("[DOMAIN]"), *name}, {QStringLiteral("[DOMAINSTATUS]"), strstatus}};
  // The template adds a status; for a removal its add element becomes a rem element.
  if (azione == QLatin1String("remove")) values << std::pair{QStringLiteral(":add"), QStringLiteral(":rem")};
  const Outcome outcome = sendCommand(fillCommand(QStringLiteral("set-status"), values << clientTrid()));
  if (outcome == Outcome::Succeeded) {
    // Success closes the status window when it exists; Held does nothing.
    if (setStato_) setStato_->close();
  } else if (outcome == Outcome::Failed) {
    commandFailed();
  }
}
