#pragma once
#include "contacts/creaContatto.h"
#include "core/AppContext.h"
#include "core/Form1.h"
#include "core/HttpClient.h"
#include "storage/Cipher.h"
#include "tests/support/ArchiveWait.h"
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

  // sandboxArgs: more options for the sandbox (an --idle time, say).
  explicit EndToEndRig(bool autologin, const QStringList& sandboxArgs = {}) : sandbox(sandboxArgs) {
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

// A contact as the operator types it into the editor; the lists by position
// (type: 0 registrant, 1 tech admin; entity: -1 leaves it unchosen).
struct ContactForm {
  QString id, name, org, address, city, state, zipcode, country, telephone, email, publish, password, nationality,
      regCode;
  int type = 0;
  int entity = -1;
};

// Types a contact into the open editor, as the operator would, and chooses its lists.
inline void fillContact(Form1& f, const ContactForm& c) {
  creaContatto* e = f.creaContattoWindow();
  ASSERT_NE(e, nullptr);
  const std::pair<QLineEdit*, const QString*> boxes[] = {{e->CONTACT_ID, &c.id},
                                                         {e->CONTACT_NAME, &c.name},
                                                         {e->CONTACT_ORG, &c.org},
                                                         {e->ADDRESS, &c.address},
                                                         {e->CITY, &c.city},
                                                         {e->STATE, &c.state},
                                                         {e->ZIPCODE, &c.zipcode},
                                                         {e->COUNTRY, &c.country},
                                                         {e->TELEPHONE, &c.telephone},
                                                         {e->EMAIL, &c.email},
                                                         {e->PUBBLISH, &c.publish},
                                                         {e->passwd, &c.password},
                                                         {e->CONTACT_NT, &c.nationality},
                                                         {e->CONTACT_CF, &c.regCode}};
  for (const auto& [box, value] : boxes) {
    if (value->isNull()) continue;  // not typed
    box->clear();
    QTest::keyClicks(box, *value);
  }
  if (c.type >= 0) e->Combo1->setCurrentIndex(c.type);
  if (c.entity >= 0) e->ComboEntity->setCurrentIndex(c.entity);
}
