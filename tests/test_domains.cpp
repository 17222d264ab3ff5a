// Domains: the domain window and its create command, alone and as the last
// step of the new-domain wizard, against the loopback test server.
#include "core/Form1.h"
#include "domains/creaDominio.h"
#include "tests/support/ClientRig.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

std::string answer(const std::string& code) {
  return "<?xml version=\"1.0\"?><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><response><result code=\"" + code +
         "\"><msg>Esito</msg></result><trID><svTRID>S</svTRID></trID></response></epp>";
}

struct Domains : ClientRig {
  Form1* f = nullptr;
  Domains() {
    folder.setSettings({{QStringLiteral("ns1"), QStringLiteral("ns1.default.it")},
                        {QStringLiteral("ns2"), QStringLiteral("ns2.default.it")},
                        {QStringLiteral("ns6"), QVariant()},
                        {QStringLiteral("techid"), QStringLiteral("TECH-DEF")}});
    f = &startActive();
  }
};

TEST(DomainCreate, DefaultsNameServersAndEscaping) {
  Domains s;
  QTest::mouseClick(s.f->Command12, Qt::LeftButton);
  creaDominio* d = s.f->creaDominioWindow();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), QStringLiteral(" Nomenta - Crea un nuovo dominio"));
  EXPECT_EQ(d->NS[0]->text(), QStringLiteral("ns1.default.it"));
  EXPECT_EQ(d->NS[5]->text(), QString()) << "a Null column reads as empty";
  EXPECT_EQ(d->TECH_ID->text(), QStringLiteral("TECH-DEF"));
  EXPECT_EQ(d->DOMAIN->text(), QString()) << "outside the wizard nothing else is filled";

  d->DOMAIN->setText(QStringLiteral("a&b.it"));
  d->NS[0]->clear();
  d->IP[0]->setText(QStringLiteral("192.0.2.99"));  // an address without its name server is ignored
  d->IP[1]->setText(QStringLiteral("192.0.2.2"));
  d->NS[2]->setText(QStringLiteral("ns3.altro.net"));
  d->REGISTRANT_ID->setText(QStringLiteral("R&1"));
  d->ADMIN_ID->setText(QStringLiteral("A&1"));
  d->AUTHCODE->setText(QStringLiteral("Auth&code1"));
  QPointer<creaDominio> guard(d);
  QTest::mouseClick(d->Command1, Qt::LeftButton);
  const std::string body = s.server->posts().back().body;
  EXPECT_NE(body.find("<domain:name>a&b.it</domain:name>"), std::string::npos) << body;
  // Each line of the list ends in CR LF; the command text box keeps its own line break.
  EXPECT_NE(body.find("<domain:hostAttr>\n<domain:hostName>ns2.default.it</domain:hostName>\n"
                      "<domain:hostAddr ip=\"v4\">192.0.2.2</domain:hostAddr>\n</domain:hostAttr>\n"
                      "<domain:hostAttr>\n<domain:hostName>ns3.altro.net</domain:hostName>\n</domain:hostAttr>\n"),
            std::string::npos)
      << body;
  EXPECT_EQ(body.find("192.0.2.99"), std::string::npos);
  for (const char* sent : {"<domain:registrant>R&amp;1</domain:registrant>", "A&amp;1", "TECH-DEF",
                           "<domain:pw>Auth&amp;code1</domain:pw>", "<domain:period unit=\"y\">1</domain:period>"})
    EXPECT_NE(body.find(sent), std::string::npos) << sent;
  QApplication::processEvents();
  EXPECT_TRUE(guard.isNull() || !guard->isVisible()) << "a success outside the wizard closes without a message";
}

TEST(DomainCreate, TheWizardsLastStep) {
  Domains s;
  s.f->wizard = {true, QStringLiteral("nuovo.it"), 1, true, QStringLiteral("REG1"), QStringLiteral("ADM1")};
  s.f->Command12_Click();
  creaDominio* d = s.f->creaDominioWindow();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->DOMAIN->text(), QStringLiteral("nuovo.it"));
  EXPECT_EQ(d->REGISTRANT_ID->text(), QStringLiteral("REG1"));
  EXPECT_EQ(d->ADMIN_ID->text(), QStringLiteral("ADM1"));

  // Refused: the values stay, cliccato goes back, and closing asks.
  s.server->queueAnswer(answer("2306"));
  QTest::mouseClick(d->Command1, Qt::LeftButton);
  EXPECT_TRUE(s.dialogs.expectBox(QStringLiteral("Comando Fallito"), Dialogs::Icon::Critical));
  EXPECT_FALSE(d->cliccato);
  EXPECT_EQ(d->DOMAIN->text(), QStringLiteral("nuovo.it"));
  s.dialogs.answerYesNo(Dialogs::Answer::No);
  EXPECT_FALSE(d->close());
  EXPECT_EQ(s.dialogs.next().text, QStringLiteral("Sicuro di voler uscire dalla procedura guidata?"));

  // Accepted: the window closes, the success is told, the wizard ends.
  QTest::mouseClick(d->Command1, Qt::LeftButton);
  EXPECT_TRUE(
      s.dialogs.expectBox(QStringLiteral("Registrazione effettuata con successo!"), Dialogs::Icon::Information));
  EXPECT_FALSE(s.f->wizard.procedura);
  EXPECT_EQ(s.f->wizard.id1, QString());
  QApplication::processEvents();
  EXPECT_EQ(s.f->creaDominioWindow(), nullptr);
}

}  // namespace
