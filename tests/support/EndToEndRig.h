#pragma once
#include "contacts/creaContatto.h"
#include "core/AppContext.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "storage/Cipher.h"
#include "tests/support/EppText.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/ServiceProcesses.h"
#include "tests/support/TempAppFolder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest/QTest>

#include <gtest/gtest.h>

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

// The result code of the answer in Text1.
inline int code(Form1& f) { return resultCode(f.Text1->toPlainText().toStdString()); }

// Types a contact into the open editor, as the operator would, and chooses its lists.
inline void fillContact(Form1& f, const QStringList& values, int typePosition, int entityPosition = -1) {
  creaContatto* e = f.creaContattoWindow();
  ASSERT_NE(e, nullptr);
  QLineEdit* boxes[] = {e->CONTACT_ID, e->CONTACT_NAME, e->CONTACT_ORG, e->ADDRESS,   e->CITY,
                        e->STATE,      e->ZIPCODE,      e->COUNTRY,     e->TELEPHONE, e->EMAIL,
                        e->PUBBLISH,   e->passwd,       e->CONTACT_NT,  e->CONTACT_CF};
  for (int i = 0; i < values.size(); ++i) {
    boxes[i]->clear();
    QTest::keyClicks(boxes[i], values[i]);
  }
  if (typePosition >= 0) e->Combo1->setCurrentIndex(typePosition);
  if (entityPosition >= 0) e->ComboEntity->setCurrentIndex(entityPosition);
}
