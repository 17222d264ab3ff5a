// Domain transfers: the request window and the three answers on the main window.
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/TextHelpers.h"
#include "domains/trasfDomini.h"

#include <QLineEdit>

// Returns the pointer as held; transfDomain checks it for null.
trasfDomini* Form1::trasfDominiWindow() const { return trasfDomini_; }

void Form1::Command13_Click() { openWindow(trasfDomini_); }

namespace {

// Asks for the domain and its auth info; both empty when either is missing.
std::pair<QString, QString> askTransfer(Dialogs& dialogs) {
  const QString title = QStringLiteral("Nomenta - Gestione trasferimenti");
  const QString domain = dialogs.inputBox(QStringLiteral("Inserire il dominio"), title);
  if (domain.isEmpty()) return {};
  const QString auth = dialogs.inputBox(QStringLiteral("Inserire authinfo"), title);
  if (auth.isEmpty()) return {};
  return {domain, auth};
}

}  // namespace

void Form1::Command14_Click() {
  const auto [domain, auth] = askTransfer(dialogs());
  // Each of the three buttons sends the same way and differs only in the operation word.
  if (!domain.isEmpty()) transfDomain(domain, QStringLiteral("approve"), auth);
}

void Form1::Command20_Click() {
  const auto [domain, auth] = askTransfer(dialogs());
  if (!domain.isEmpty()) transfDomain(domain, QStringLiteral("query"), auth);
}

void Form1::Command21_Click() {
  const auto [domain, auth] = askTransfer(dialogs());
  if (!domain.isEmpty()) transfDomain(domain, QStringLiteral("reject"), auth);
}

// A refused domain returns Failed before anything is sent. For "approve", "reject" or "query", the
// word "request" in the template becomes that operation. A "request" with a registrant id in the
// window uses the new-registrant template; every other case uses transfer-domain-start.
Form1::Outcome Form1::transfDomain(const QString& domain, const QString& action, const QString& strauthinfo) {
  const std::optional<QString> name = domainOnWire(domain);
  if (!name) return Outcome::Failed;
  const trasfDomini* w = trasfDomini_;
  // With the window closed every box reads as empty, so the three answer buttons also work without
  // it.
  auto box = [w](QLineEdit* trasfDomini::*field) { return w ? (w->*field)->text() : QString(); };
  const QString registrantId = box(&trasfDomini::registrant);
  const bool trade = action == QLatin1String("request") && !registrantId.isEmpty();
  Replacements values;
  // The operation first, before any value is in: a value holding "request" stays as it is.
  if (action == QLatin1String("approve") || action == QLatin1String("reject") || action == QLatin1String("query"))
    values << std::pair{QStringLiteral("request"), action};
  // When an authInfo is passed in, its [AUTHCODE] pair comes before the one taken from the
  // window's box.
  if (!strauthinfo.isEmpty()) values << std::pair{QStringLiteral("[AUTHCODE]"), escapeAmp(strauthinfo)};
  values << std::pair{QStringLiteral("[DOMAIN]"), *name}
         << std::pair{QStringLiteral("[AUTHCODE]"), escapeAmp(box(&trasfDomini::authinfo))}
         << std::pair{QStringLiteral("[CONTACT-ID]"), escapeAmp(registrantId)}
         << std::pair{QStringLiteral("[NEWAUTHCODE]"), escapeAmp(box(&trasfDomini::newauthinfo))} << clientTrid();
  return sendCommand(fillCommand(
      trade ? QStringLiteral("transfer-domain-new-registrant") : QStringLiteral("transfer-domain-start"), values));
}
