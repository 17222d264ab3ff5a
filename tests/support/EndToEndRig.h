#pragma once
#include "core/AppContext.h"
#include "core/HttpClient.h"
#include "storage/Cipher.h"
#include "tests/support/EppText.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ServiceProcesses.h"
#include "tests/support/TempAppFolder.h"

#include <memory>

// The real template service and sandbox registry on loopback, and a program
// folder whose settings point the client at the sandbox as DEMO-REG.
struct EndToEndRig {
  SandboxProcess sandbox;
  TemplateServiceProcess templates{sandbox.tls()};
  TempAppFolder folder;
  ScriptedDialogs dialogs;
  std::unique_ptr<HttpClient> http = sandbox.client();
  AppContext ctx;

  explicit EndToEndRig(bool autologin) {
    folder.setSettings({{QStringLiteral("registrar"), QStringLiteral("DEMO-REG")},
                        {QStringLiteral("password"), EnDeCrypt(QStringLiteral("Demo-pw-1"))},
                        {QStringLiteral("eppurl"), QString::fromStdString(sandbox.eppUrl())},
                        {QStringLiteral("autologin"), autologin ? 1 : 0}});
    ctx.appPath = folder.path();
    ctx.dialogs = &dialogs;
    ctx.http = http.get();
    ctx.urlTemplate = templates.base();
  }
};
