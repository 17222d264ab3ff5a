#pragma once
#include "core/AppContext.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "tests/support/ArchiveWait.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempAppFolder.h"
#include "tests/support/TestHttpsServer.h"
#include "tests/support/TestTls.h"

#include <QAccessible>
#include <QApplication>
#include <QDateTime>

#include <memory>

// What a screen reader announces as a control's name.
inline QString announced(QWidget* w) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
  return a ? a->text(QAccessible::Name) : QString();
}

// Ticks or clears a check box the way an assistive technology does: through
// its accessible toggle action, not a mouse click.
inline void toggleAccessibly(QWidget* box) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
  if (a && a->actionInterface()) a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
}

// A client on a temporary program folder, with scripted dialogs and an HTTP
// client that trusts the folder's certs/ca.pem, talking to a loopback HTTPS
// server that serves the templates and scripted registry answers.
struct ClientRig {
  TempAppFolder folder;
  TlsFiles tls;
  std::unique_ptr<TestHttpsServer> server;
  ScriptedDialogs dialogs;
  std::unique_ptr<HttpClient> http;
  AppContext ctx;
  std::unique_ptr<Form1> form;

  explicit ClientRig(bool withDatabase = true) : folder(withDatabase), tls(makeTls(folder.certsDir().toStdString())) {
    server = std::make_unique<TestHttpsServer>(tls, sourceDir() + "/templates");
    http = std::make_unique<HttpClient>(QString::fromStdString(tls.caPem));
    http->setTimeouts(5000, 15000);
    ctx.appPath = folder.path();
    ctx.dialogs = &dialogs;
    ctx.http = http.get();
    ctx.urlTemplate = QString::fromStdString(server->templateBase());
    ctx.clock = [] { return QDateTime(QDate(2026, 12, 12), QTime(15, 30, 12)); };
  }

  // Settings that pass the check, pointing at the scripted registry.
  void configure(bool autologin = false) {
    folder.setSettings({{QStringLiteral("registrar"), QStringLiteral("DEMO-REG")},
                        {QStringLiteral("eppurl"), QString::fromStdString(server->eppUrl())},
                        {QStringLiteral("autologin"), autologin ? 1 : 0}});
  }

  Form1& start() {
    form = std::make_unique<Form1>(ctx);
    return *form;
  }

  // Configured, started and activated once (no automatic login), its
  // requests so far forgotten.
  Form1& startActive() {
    configure();
    Form1& f = start();
    f.Form_Activate();
    server->clearRequests();
    return f;
  }

  // The body of the last EPP request, "" when none.
  std::string lastPost() const {
    const auto p = server->posts();
    return p.empty() ? std::string() : p.back().body;
  }

  ~ClientRig() {
    // Secondary windows first, then the main one; its close would log out. A
    // wizard left running ends first, as the main window's close ends it.
    if (form) form->esciprocedura();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w != form.get() && w->testAttribute(Qt::WA_DeleteOnClose)) w->close();
    QApplication::processEvents();
    form.reset();
  }
};
