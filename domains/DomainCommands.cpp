// The domain commands of the main window.
#include "core/Dialogs.h"
#include "core/Form1.h"
#include "core/Generale.h"
#include "domains/creaDominio.h"

#include <QLineEdit>

creaDominio* Form1::creaDominioWindow() const { return creaDominio_; }

void Form1::Command12_Click() { openWindow(creaDominio_); }

void Form1::create_domain() {
  creaDominio* w = creaDominio_;
  if (!w) return;
  // The name servers, each line ending in CR LF; a glue address only beside a name server.
  QString ns;
  const QString crlf = QStringLiteral("\r\n");
  for (int i = 0; i < 6; ++i) {
    if (w->NS[i]->text().isEmpty()) continue;
    ns += QStringLiteral("<domain:hostAttr>") + crlf + QStringLiteral("<domain:hostName>") + w->NS[i]->text() +
          QStringLiteral("</domain:hostName>") + crlf;
    if (!w->IP[i]->text().isEmpty())
      ns += QStringLiteral("<domain:hostAddr ip=\"v4\">") + w->IP[i]->text() + QStringLiteral("</domain:hostAddr>") +
            crlf;
    ns += QStringLiteral("</domain:hostAttr>") + crlf;
  }
  const Outcome outcome = sendCommand(fillCommand(
      QStringLiteral("create-domain-6dns"), {{QStringLiteral("[DOMAIN]"), w->DOMAIN->text()},
                                             {QStringLiteral("[DOMAIN-YEARS]"), QStringLiteral("1")},
                                             {QStringLiteral("[NS]"), ns},
                                             {QStringLiteral("[REGISTRANT-ID]"), escapeAmp(w->REGISTRANT_ID->text())},
                                             {QStringLiteral("[ADMIN-ID]"), escapeAmp(w->ADMIN_ID->text())},
                                             {QStringLiteral("[TECH-ID]"), escapeAmp(w->TECH_ID->text())},
                                             {QStringLiteral("[AUTHCODE]"), escapeAmp(w->AUTHCODE->text())},
                                             clientTrid()}));
  if (outcome == Outcome::Held) return;
  if (outcome == Outcome::Failed) {
    dialogs().messageBox(QStringLiteral("Comando Fallito"), QStringLiteral("Nomenta"), Dialogs::Icon::Critical);
    w->cliccato = false;
    return;
  }
  w->close();
  if (wizard.procedura) {
    dialogs().messageBox(QStringLiteral("Registrazione effettuata con successo!"), QStringLiteral("Nomenta"),
                         Dialogs::Icon::Information);
    esciprocedura();
  }
  activateWindow();
}
