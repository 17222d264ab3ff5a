// The sandbox registry over HTTPS, driven with the project's own templates
// filled as the client fills them; every answer checked against the schemas.
#include "core/TextHelpers.h"
#include "tests/support/EppSchemas.h"
#include "tests/support/EppText.h"
#include "tests/support/HostileClients.h"
#include "tests/support/ServiceProcesses.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <thread>

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Each call gives a new client transaction id from a counter kept across calls, followed by the
// clock's milliseconds modulo 100,000; for example, the third call might give TRID-3-41234. Within
// one run, the counter alone keeps the ids apart.
std::string token() {
  static int n = 0;
  return "TRID-" + std::to_string(++n) + "-" + std::to_string(QDateTime::currentMSecsSinceEpoch() % 100000);
}

// Ids and passwords pass through escapeAmp before they go into a template. Values written in the
// tables below already carry their entity, as R&amp;D does.
std::string esc(const std::string& s) { return escapeAmp(QString::fromStdString(s)).toStdString(); }

// The values the contact editor fills its command with.
Values contactValues(const std::string& cid, bool registrant, const std::string& entity = "1",
                     const std::string& school = "", const std::string& techName = "Tecnico Uno") {
  // Each pair maps a piece of a template to its value. A key is text to find, not only a bracketed
  // placeholder: the empty pw element is swapped for one that holds a password. [NOMEORG] holds
  // whole elements, name and org for a registrant and a name alone for a technical contact, so
  // both create templates take this one table.
  Values v = {
      {"[NOMEORG]", registrant ? "<contact:name>Mario Rossi</contact:name><contact:org>R&amp;D Srl</contact:org>"
                               : "<contact:name>" + techName + "</contact:name>"},
      {"[CONTACT-ID]", esc(cid)},
      {"[CONTACT-NAME]", "Mario Rossi"},
      {"[CONTACT-ORG]", "R&amp;D Srl"},
      {"[ADDRESS]", "Via dei Giardini 7"},
      {"[CITY]", "Pisa"},
      {"[STATE]", "PI"},
      {"[ZIPCODE]", "56121"},
      {"[TELEPHONE]", "+39.050123456"},
      {"[FAX]", ""},
      {"[COUNTRY]", "IT"},
      {"[EMAIL]", "noc@example.it"},
      {"<contact:pw></contact:pw>", "<contact:pw>Contact-pw1</contact:pw>"},
      {"[PUBBLISH]", "true"},
      {"[CONTACT-NT]", "IT"},
      {"[CONTACT-TYPE]", entity},
      {"[CONTACT-CF]", "RSSMRA80A01G702X"}};
  // A school code is added by inserting its element right after the closing regCode tag, so it
  // follows regCode in the command. An empty school adds nothing.
  if (!school.empty())
    v.emplace_back("</extcon:regCode>", "</extcon:regCode><extcon:schoolCode>" + school + "</extcon:schoolCode>");
  return v;
}

// One registrar at the sandbox: its own client, and so its own session cookie.
struct Registrar {
  // Declared before http, so it is set before the default initializer of http calls
  // sandbox.client(). Moving http above it would make that call through an unset reference.
  SandboxProcess& sandbox;
  std::string id, pw;
  std::unique_ptr<HttpClient> http = sandbox.client();

  // Every answer passes three checks before it is returned: the transfer succeeded, the answer is
  // UTF-8 XML, and schemaProblems finds nothing. These are EXPECTs, so a failure is counted and
  // the answer still goes back to the caller, whose own checks then say more.
  std::string send(const std::string& xml) {
    const HttpResponse r =
        http->post(QString::fromStdString("https://" + sandbox.eppUrl()), QByteArray::fromStdString(xml),
                   {QStringLiteral("Content-Type: text/xml; charset=iso8859-1")});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.contentType.startsWith(QStringLiteral("text/xml; charset=UTF-8")));
    const std::string answer = r.text.toStdString();
    const std::string problems = schemaProblems(answer);
    EXPECT_TRUE(problems.empty()) << problems << answer;
    return answer;
  }
  // values arrives by copy, so the fresh id appended here never reaches the caller's table, and
  // one table can be sent twice with two different ids.
  std::string cmd(const std::string& name, Values values) {
    values.emplace_back("[CLIENTTRID]", token());
    return send(fillTemplate(name, values));
  }
  // The lang pair maps the tag to itself and leaves the text as it was. The id and password are
  // escaped like any other value.
  std::string login() {
    return cmd("login",
               {{"<lang>it</lang>", "<lang>it</lang>"}, {"[EPPUSERNAME]", esc(id)}, {"[EPPPASSWORD]", esc(pw)}});
  }
  std::string logout() { return cmd("logout", {}); }
  // The contact editor's command for a registrant or a technical contact.
  std::string createContact(const std::string& cid, bool registrant, const std::string& entity = "1",
                            const std::string& school = "", const std::string& techName = "Tecnico Uno") {
    // A registrant and a technical contact use different templates, filled from the same value
    // table.
    return cmd(registrant ? "create-registrant" : "create-contact",
               contactValues(cid, registrant, entity, school, techName));
  }
  std::string createDomain(const std::string& name, const std::string& registrant, const std::string& admin,
                           const std::string& tech, const std::string& authcode) {
    // Two name servers: ns1 inside the new domain with a v4 address, and ns2 outside it without
    // one. The elements are separated by CR LF.
    const std::string ns =
        "<domain:hostAttr>\r\n<domain:hostName>ns1." + name +
        "</domain:hostName>\r\n"
        "<domain:hostAddr ip=\"v4\">192.0.2.1</domain:hostAddr>\r\n</domain:hostAttr>\r\n"
        "<domain:hostAttr>\r\n<domain:hostName>ns2.dns-esterno.net</domain:hostName>\r\n</domain:hostAttr>\r\n";
    return cmd("create-domain-6dns", {{"[DOMAIN]", name},
                                      {"[DOMAIN-YEARS]", "1"},
                                      {"[NS]", ns},
                                      {"[REGISTRANT-ID]", esc(registrant)},
                                      {"[ADMIN-ID]", esc(admin)},
                                      {"[TECH-ID]", esc(tech)},
                                      {"[AUTHCODE]", esc(authcode)}});
  }
  // The transfer commands as the domain window builds them.
  std::string transfer(const std::string& action, const std::string& domain, const std::string& authcode,
                       const std::string& newRegistrant = "", const std::string& newAuth = "") {
    // Only a request that names a new registrant uses the template that carries one; every other
    // case, query, approve and reject included, uses the start template.
    const std::string name =
        action == "request" && !newRegistrant.empty() ? "transfer-domain-new-registrant" : "transfer-domain-start";
    Values v;
    // For any action other than request, the text request in the template is replaced by the
    // action. [CONTACT-ID] and [NEWAUTHCODE] get empty values when they are not given.
    if (action != "request") v.emplace_back("request", action);
    v.insert(v.end(), {{"[DOMAIN]", domain},
                       {"[AUTHCODE]", esc(authcode)},
                       {"[CONTACT-ID]", esc(newRegistrant)},
                       {"[NEWAUTHCODE]", esc(newAuth)}});
    return cmd(name, v);
  }
  std::string setStatus(const std::string& domain, const std::string& status, bool remove) {
    Values v = {{"[DOMAIN]", domain}, {"[DOMAINSTATUS]", status}};
    // Removal reuses the add command, with :add turned into :rem; for example, domain:add becomes
    // domain:rem.
    if (remove) v.emplace_back(":add", ":rem");
    return cmd("set-status", v);
  }
  // Polls and acknowledges every queued message; their texts in order.
  std::vector<std::string> drain() {
    std::vector<std::string> texts;
    // At most 100 polls, so a queue that never empties ends the loop instead of hanging the test.
    // A 1300 ends it normally; anything else must be 1301, a message.
    for (int guard = 0; guard < 100; ++guard) {
      const std::string req = cmd("polling-request", {});
      if (resultCode(req) == 1300) break;
      EXPECT_EQ(resultCode(req), 1301) << req;
      // The message text is the msg inside msgQ.
      const auto p = req.find("<msgQ");
      // Searching for <msg from p + 5 skips the <msgQ tag itself, whose name also begins with
      // <msg. In <msgQ count="1" id="5"><qDate>...</qDate><msg lang="en">Domain deleted</msg>, the
      // search lands on the inner msg, and the text after its > is Domain deleted.
      const auto m = req.find('>', req.find("<msg", p + 5)) + 1;  // past <msgQ
      texts.push_back(req.substr(m, req.find("</msg>", m) - m));
      // The first id=" after <msgQ is the attribute of msgQ, the id that the acknowledgement
      // needs.
      const auto idp = req.find("id=\"", p) + 4;
      const std::string id = req.substr(idp, req.find('"', idp) - idp);
      EXPECT_NE(req.find("<qDate>"), std::string::npos);
      // Every message polled must carry a qDate, and that date must end with the +01:00 offset.
      EXPECT_NE(req.find("+01:00</qDate>"), std::string::npos) << req;
      // After the acknowledgement the next poll shows the following message, so the loop walks the
      // queue in order until it is empty.
      const std::string ack = cmd("polling-ack", {{"[ID]", id}});
      EXPECT_EQ(resultCode(ack), 1000) << ack;
    }
    return texts;
  }
};

TEST(Sandbox, ARegistrarsDay) {
  SandboxProcess sandbox;
  // Two accounts at one sandbox, each with its own client. The transfers below need both sessions
  // open at once.
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  Registrar altro{sandbox, "ALTRO-REG", "Altro-pw-2"};

  // A hello needs no session; the greeting comes before any login.
  EXPECT_NE(demo.send(fillTemplate("hello", {})).find("<greeting>"), std::string::npos);
  EXPECT_EQ(resultCode(demo.login()), 1000);
  EXPECT_EQ(resultCode(altro.login()), 1000);

  // Contacts.
  std::string r = demo.cmd("check-contact", {{"<contact:id>[CONTACT-ID]</contact:id>",
                                              "<contact:id>DEMOREG1</contact:id><contact:id>TECH1</contact:id>"}});
  // The key above is the whole id element of the template, replaced by two elements, so one
  // command checks both ids.
  EXPECT_EQ(resultCode(r), 1000);
  EXPECT_NE(r.find("<contact:id avail=\"1\">DEMOREG1</contact:id>"), std::string::npos) << r;
  EXPECT_EQ(resultCode(demo.createContact("DEMOREG1", true)), 1000);
  EXPECT_EQ(resultCode(demo.createContact("DEMOREG2", true, "2", "RMIC800000")), 1000);
  EXPECT_EQ(resultCode(demo.createContact("TECH1", false)), 1000);
  EXPECT_EQ(resultCode(demo.createContact("TECH2", false)), 1000);
  // TECH1 a second time: 2302, the same code a domain create gets below for a name already taken.
  EXPECT_EQ(resultCode(demo.createContact("TECH1", false)), 2302);
  r = demo.cmd("info-contact", {{"[CONTACT-ID]", "DEMOREG2"}});
  EXPECT_EQ(resultCode(r), 1000);
  // The entity type and school code given at create come back. org comes back as R&D Srl: the
  // &amp; sent is read back as &.
  EXPECT_EQ(elementText(r, "extcon:entityType"), "2");
  EXPECT_EQ(elementText(r, "extcon:schoolCode"), "RMIC800000");
  EXPECT_EQ(elementText(r, "contact:org"), "R&D Srl");
  // An empty [NOMEORG] leaves the name out of the update; the fields given replace those of TECH1.
  r = demo.cmd("update-contact", {{"[NOMEORG]", ""},
                                  {"[CONTACT-ID]", "TECH1"},
                                  {"[ADDRESS]", "Via Nuova 1"},
                                  {"[CITY]", "Roma"},
                                  {"[STATE]", "RM"},
                                  {"[ZIPCODE]", "00100"},
                                  {"[TELEPHONE]", "+39.06123"},
                                  {"[FAX]", ""},
                                  {"[COUNTRY]", "IT"},
                                  {"[EMAIL]", "tech@example.it"},
                                  {"[PUBBLISH]", "false"}});
  EXPECT_EQ(resultCode(r), 1000) << r;
  // The change is checked by reading the contact back with a new info command.
  EXPECT_EQ(elementText(demo.cmd("info-contact", {{"[CONTACT-ID]", "TECH1"}}), "contact:city"), "Roma");

  // A domain, its name servers, contacts and statuses.
  r = demo.cmd("check-domain", {{"<domain:name>[DOMAIN]</domain:name>",
                                 "<domain:name>esempio-uno.it</domain:name><domain:name>x.com</domain:name>"}});
  // One check for two names: the free .it name gets avail 1 and x.com gets avail 0.
  EXPECT_NE(r.find("<domain:name avail=\"1\">esempio-uno.it</domain:name>"), std::string::npos) << r;
  EXPECT_NE(r.find("<domain:name avail=\"0\">x.com</domain:name>"), std::string::npos) << r;
  EXPECT_EQ(resultCode(demo.createDomain("esempio-uno.it", "DEMOREG1", "DEMOREG1", "TECH1", "Auth-code-1")), 1000);
  EXPECT_EQ(resultCode(demo.createDomain("esempio-uno.it", "DEMOREG1", "DEMOREG1", "TECH1", "Auth-code-1")), 2302);
  // TECH1 was created as a technical contact, so as a registrant it is refused with 2306, and the
  // answer names TECH1 as the wrong value. Next, NESSUNO exists nowhere, so as admin it gives
  // 2303.
  r = demo.createDomain("esempio-due.it", "TECH1", "DEMOREG1", "TECH1", "Auth-code-2");
  EXPECT_EQ(resultCode(r), 2306) << "a registrant needs registrant data";
  EXPECT_NE(r.find("<extepp:value>TECH1</extepp:value>"), std::string::npos) << r;
  EXPECT_EQ(resultCode(demo.createDomain("esempio-due.it", "DEMOREG1", "NESSUNO", "TECH1", "Auth-code-2")), 2303);
  EXPECT_EQ(resultCode(demo.createDomain("esempio-due.it", "DEMOREG1", "DEMOREG1", "TECH1", "Auth-code-2")), 1000);
  r = demo.cmd("info-domain", {{"[DOMAIN]", "esempio-uno.it"}});
  EXPECT_EQ(resultCode(r), 1000);
  EXPECT_NE(r.find("<domain:hostName>ns1.esempio-uno.it</domain:hostName>"), std::string::npos);
  // The sponsor's own info carries the auth code set at create.
  EXPECT_EQ(elementText(r, "domain:pw"), "Auth-code-1");

  // Both placeholders hold whole rem and add blocks, so one update takes ns2 out and puts ns3 in;
  // the info after it shows ns3 and no ns2.
  r = demo.cmd("update-nameserver", {{"[DOMAIN]", "esempio-uno.it"},
                                     {"[REMNAMESERVER]",
                                      "<domain:rem><domain:ns><domain:hostAttr><domain:hostName>ns2.dns-esterno.net"
                                      "</domain:hostName></domain:hostAttr>\r\n</domain:ns></domain:rem>"},
                                     {"[ADDNAMESERVER]",
                                      "<domain:add><domain:ns><domain:hostAttr><domain:hostName>ns3.altro-dns.net"
                                      "</domain:hostName>\r\n</domain:hostAttr></domain:ns></domain:add>"}});
  EXPECT_EQ(resultCode(r), 1000) << r;
  r = demo.cmd("info-domain", {{"[DOMAIN]", "esempio-uno.it"}});
  EXPECT_NE(r.find("ns3.altro-dns.net"), std::string::npos);
  EXPECT_EQ(r.find("ns2.dns-esterno.net"), std::string::npos);

  // One update moves the admin role from DEMOREG1 to DEMOREG2 and changes both registrant and auth
  // code. From here on, transfers of this domain need Auth-code-1b.
  r = demo.cmd("change-admin-registrant",
               {{"[DOMAIN]", "esempio-uno.it"},
                {"[ADDREMCONTACT]",
                 "<domain:add><domain:contact type=\"admin\">DEMOREG2</domain:contact>\r\n</domain:add>\r\n"
                 "<domain:rem><domain:contact type=\"admin\">DEMOREG1</domain:contact>\r\n</domain:rem>\r\n"},
                {"[CHANGEREG]",
                 "<domain:chg><domain:registrant>DEMOREG2</domain:registrant><domain:authInfo>"
                 "<domain:pw>Auth-code-1b</domain:pw></domain:authInfo></domain:chg>"}});
  EXPECT_EQ(resultCode(r), 1000) << r;
  r = demo.cmd("info-domain", {{"[DOMAIN]", "esempio-uno.it"}});
  EXPECT_EQ(elementText(r, "domain:registrant"), "DEMOREG2");
  EXPECT_EQ(elementText(r, "domain:pw"), "Auth-code-1b");

  // While clientTransferProhibited is set, the other registrar's request is refused with 2304;
  // after its removal, transfers can go on. serverHold is refused to a registrar with 2306.
  EXPECT_EQ(resultCode(demo.setStatus("esempio-uno.it", "clientTransferProhibited", false)), 1000);
  EXPECT_EQ(resultCode(altro.transfer("request", "esempio-uno.it", "Auth-code-1b")), 2304);
  EXPECT_EQ(resultCode(demo.setStatus("esempio-uno.it", "clientTransferProhibited", true)), 1000);
  EXPECT_EQ(resultCode(demo.setStatus("esempio-uno.it", "serverHold", false)), 2306);

  // A contact in use cannot go; an unused one can.
  EXPECT_EQ(resultCode(demo.cmd("delete-contact", {{"[CONTACT-ID]", "DEMOREG2"}})), 2305);
  // DEMOREG2 is admin and registrant of esempio-uno.it, so its delete just above is refused; TECH2
  // is in no domain and goes.
  EXPECT_EQ(resultCode(demo.cmd("delete-contact", {{"[CONTACT-ID]", "TECH2"}})), 1000);

  // Delete into redemption, then restore.
  EXPECT_EQ(resultCode(demo.cmd("delete-domain", {{"[DOMAIN]", "esempio-due.it"}})), 1000);
  // A deleted domain stays as pendingDelete in its redemption period, so it can still be restored.
  // A second restore finds nothing to restore and gets 2304.
  r = demo.cmd("info-domain", {{"[DOMAIN]", "esempio-due.it"}});
  EXPECT_NE(r.find("<domain:status s=\"pendingDelete\"/>"), std::string::npos);
  EXPECT_NE(r.find("redemptionPeriod"), std::string::npos);
  EXPECT_EQ(resultCode(demo.cmd("restore-domain", {{"[DOMAIN]", "esempio-due.it"}})), 1000);
  EXPECT_EQ(resultCode(demo.cmd("restore-domain", {{"[DOMAIN]", "esempio-due.it"}})), 2304);

  // Transfer to the other registrar, approved.
  EXPECT_EQ(resultCode(altro.cmd("info-domain", {{"[DOMAIN]", "esempio-uno.it"}})), 2201);
  // ALTRO-REG does not sponsor esempio-uno.it, so its info just above gets 2201. Here a wrong auth
  // code gets 2202. The right one then opens a pending transfer, answered with 1001 and trStatus
  // pending.
  EXPECT_EQ(resultCode(altro.transfer("request", "esempio-uno.it", "sbagliato")), 2202);
  r = altro.transfer("request", "esempio-uno.it", "Auth-code-1b");
  EXPECT_EQ(resultCode(r), 1001) << r;
  EXPECT_EQ(elementText(r, "domain:trStatus"), "pending");
  EXPECT_EQ(resultCode(altro.transfer("query", "esempio-uno.it", "")), 1000);
  // The losing registrar approves, and the info from the other one shows it as the new sponsor.
  EXPECT_EQ(resultCode(demo.transfer("approve", "esempio-uno.it", "")), 1000);
  r = altro.cmd("info-domain", {{"[DOMAIN]", "esempio-uno.it"}});
  EXPECT_EQ(elementText(r, "domain:clID"), "ALTRO-REG");

  // Transfer rejected.
  EXPECT_EQ(resultCode(altro.transfer("request", "esempio-due.it", "Auth-code-2")), 1001);
  // The transfer of esempio-due.it is rejected. A second reject has no pending transfer to act on
  // and gets 2301, and DEMO-REG is still the sponsor.
  EXPECT_EQ(resultCode(demo.transfer("reject", "esempio-due.it", "")), 1000);
  EXPECT_EQ(resultCode(demo.transfer("reject", "esempio-due.it", "")), 2301);
  EXPECT_EQ(elementText(demo.cmd("info-domain", {{"[DOMAIN]", "esempio-due.it"}}), "domain:clID"), "DEMO-REG");

  // Trade: the other registrar takes the domain with a registrant of its own.
  EXPECT_EQ(resultCode(altro.createContact("ALTROREG1", true)), 1000);
  // A request that names a new registrant and a new auth code; after approval the domain has both.
  r = altro.transfer("request", "esempio-due.it", "Auth-code-2", "ALTROREG1", "Nuovo-auth-3");
  EXPECT_EQ(resultCode(r), 1001) << r;
  EXPECT_EQ(resultCode(demo.transfer("approve", "esempio-due.it", "")), 1000);
  r = altro.cmd("info-domain", {{"[DOMAIN]", "esempio-due.it"}});
  EXPECT_EQ(elementText(r, "domain:registrant"), "ALTROREG1");
  EXPECT_EQ(elementText(r, "domain:pw"), "Nuovo-auth-3");

  // A transfer the losing registrar lets run out: the registry completes it.
  EXPECT_EQ(resultCode(demo.transfer("request", "esempio-uno.it", "Auth-code-1b")), 1001);
  // DEMO-REG asks for the domain back and nobody answers. complete-transfers returns 1, the one
  // transfer pending, and DEMO-REG is the sponsor again.
  EXPECT_EQ(sandbox.control("complete-transfers").text.trimmed(), QStringLiteral("1"));
  EXPECT_EQ(elementText(demo.cmd("info-domain", {{"[DOMAIN]", "esempio-uno.it"}}), "domain:clID"), "DEMO-REG");

  // The messages these produced, each polled and acknowledged.
  const std::vector<std::string> demoMsgs = demo.drain();
  // Messages in the order they were made. DEMO-REG gets its delete and its restore, the three
  // requests ALTRO-REG made (esempio-uno.it, then esempio-due.it twice), and the completion of its
  // own request. ALTRO-REG gets the approve, the reject and the approve of its three requests,
  // then the request DEMO-REG made and that transfer completed. The refused requests, 2304 and
  // 2202, made no message.
  EXPECT_EQ(demoMsgs, (std::vector<std::string>{"Domain deleted", "Domain restored", "Transfer requested",
                                                "Transfer requested", "Transfer requested", "Transfer completed"}));
  const std::vector<std::string> altroMsgs = altro.drain();
  EXPECT_EQ(altroMsgs, (std::vector<std::string>{"Transfer approved", "Transfer rejected", "Transfer approved",
                                                 "Transfer requested", "Transfer completed"}));
  // drain left the queue empty, so a last poll gets 1300.
  EXPECT_EQ(resultCode(demo.cmd("polling-request", {})), 1300);

  // 1500 ends each session.
  EXPECT_EQ(resultCode(demo.logout()), 1500);
  EXPECT_EQ(resultCode(altro.logout()), 1500);
}

TEST(Sandbox, Sessions) {
  // Idle sessions expire after 3 s, long enough for the steps before the
  // wait even in a sanitizer build.
  SandboxProcess sandbox({QStringLiteral("--idle"), QStringLiteral("3")});
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  // No cookie: 2002, reason 4015.
  std::string r = demo.cmd("check-domain", {{"[DOMAIN]", "a1.it"}});
  // Before any login there is no session cookie.
  EXPECT_EQ(resultCode(r), 2002);
  EXPECT_NE(r.find("<reasonCode xmlns=\"\">4015</reasonCode>"), std::string::npos) << r;
  // Wrong password, then right.
  Registrar wrong{sandbox, "DEMO-REG", "sbagliata"};
  // A login with the wrong password gets 2200; the right one then opens the session.
  EXPECT_EQ(resultCode(wrong.login()), 2200);
  EXPECT_EQ(resultCode(demo.login()), 1000);
  // Twice: the registry says the session is open, in the words the client looks for.
  r = demo.login();
  // The second login is refused, yet the session stays usable, as the check after it shows.
  EXPECT_EQ(resultCode(r), 2002);
  EXPECT_NE(r.find("<reasonCode xmlns=\"\">4014</reasonCode>"), std::string::npos) << r;
  EXPECT_EQ(resultCode(demo.cmd("check-domain", {{"[DOMAIN]", "a1.it"}})), 1000);
  // Idle longer than allowed: expired.
  std::this_thread::sleep_for(std::chrono::milliseconds(3200));
  // 3.2 s idle against the 3 s allowed, so the next command gets 2002; a new login works at once.
  EXPECT_EQ(resultCode(demo.cmd("check-domain", {{"[DOMAIN]", "a1.it"}})), 2002);
  EXPECT_EQ(resultCode(demo.login()), 1000);
  // The password change: newPW, then the old one no longer opens a session.
  EXPECT_EQ(resultCode(demo.logout()), 1500);
  // new-password is itself a login with the old password and the new one; 1000 means a session is
  // open, hence the logout after it. demo.pw still holds the old password, so demo.login() then
  // shows it refused.
  r = demo.cmd("new-password",
               {{"[EPPUSERNAME]", "DEMO-REG"}, {"[EPPPASSWORD]", "Demo-pw-1"}, {"[NEWPASSWORD]", "Nuova-pw-9"}});
  EXPECT_EQ(resultCode(r), 1000) << r;
  EXPECT_EQ(resultCode(demo.logout()), 1500);
  EXPECT_EQ(resultCode(demo.login()), 2200);
  Registrar renewed{sandbox, "DEMO-REG", "Nuova-pw-9"};
  EXPECT_EQ(resultCode(renewed.login()), 1000);
}

TEST(Sandbox, FaultsApplyToTheirCountThenClear) {
  SandboxProcess sandbox;
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  ASSERT_EQ(resultCode(demo.login()), 1000);
  // Sends a hello through the registrar's own client with no extra header and returns the raw
  // HttpResponse. Status, ok and text can then be checked even when the body is no EPP.
  auto hello = [&] {
    return demo.http->post(QString::fromStdString("https://" + sandbox.eppUrl()),
                           QByteArray::fromStdString(fillTemplate("hello", {})), {});
  };
  // The control path refuses what it does not know.
  EXPECT_EQ(sandbox.control("fault?kind=nonsense").status, 400);

  // With count=2, exactly two answers are a 500 with an HTML page, and the third is a 200 again.
  ASSERT_TRUE(sandbox.control("fault?kind=http500&count=2").ok);
  for (int i = 0; i < 2; ++i) {
    const HttpResponse r = hello();
    EXPECT_EQ(r.status, 500);
    EXPECT_TRUE(r.text.contains(QStringLiteral("<html>")));
  }
  EXPECT_EQ(hello().status, 200);

  // With no count given, one answer is garbage: ok at the HTTP level but with no EPP in it. The
  // next answer is a greeting again.
  ASSERT_TRUE(sandbox.control("fault?kind=garbage").ok);
  HttpResponse g = hello();
  EXPECT_TRUE(g.ok);
  EXPECT_FALSE(g.text.contains(QStringLiteral("<epp")));
  EXPECT_TRUE(hello().text.contains(QStringLiteral("<greeting>")));

  // drop makes one exchange fail, and the one after it works.
  ASSERT_TRUE(sandbox.control("fault?kind=drop").ok);
  EXPECT_FALSE(hello().ok);
  EXPECT_TRUE(hello().ok);

  ASSERT_TRUE(sandbox.control("fault?kind=delay&ms=1500").ok);
  // A 500 ms value for the second timeout against a 1500 ms delay makes the call fail.
  demo.http->setTimeouts(5000, 500);
  EXPECT_FALSE(hello().ok);
  demo.http->setTimeouts(5000, 20000);
  // 500 + 1200 = 1700 ms, past the 1500 ms of the delayed answer, before the next hello goes out
  // with the longer timeout.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  EXPECT_TRUE(hello().ok);

  // expire ends the session on the registry's side: the next command gets 2002 until a new login.
  ASSERT_TRUE(sandbox.control("fault?kind=expire").ok);
  EXPECT_EQ(resultCode(demo.cmd("check-domain", {{"[DOMAIN]", "a1.it"}})), 2002);
  EXPECT_EQ(resultCode(demo.login()), 1000);
  EXPECT_EQ(resultCode(demo.cmd("check-domain", {{"[DOMAIN]", "a1.it"}})), 1000);
}

TEST(Sandbox, QueueControlAndReminders) {
  SandboxProcess sandbox;
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  ASSERT_EQ(resultCode(demo.login()), 1000);
  // enqueue answers with the number of messages it added; remind adds one more, hence the count of
  // 4 in the first poll.
  EXPECT_EQ(sandbox.control("enqueue?clID=DEMO-REG&n=3").text.trimmed(), QStringLiteral("3"));
  ASSERT_TRUE(sandbox.control("remind").ok);
  const std::string first = demo.cmd("polling-request", {});
  EXPECT_EQ(resultCode(first), 1301);
  EXPECT_NE(first.find("<msgQ count=\"4\""), std::string::npos) << first;
  // The first poll did not acknowledge its message, so drain sees all four, the first one
  // included.
  EXPECT_EQ(demo.drain().size(), 4u);
  // An unknown message id is refused; the reset empties everything.
  EXPECT_EQ(resultCode(demo.cmd("polling-ack", {{"[ID]", "999999"}})), 2303);
  // 999999 matches no message, so its acknowledgement just above was refused with 2303.
  ASSERT_TRUE(sandbox.control("enqueue?clID=DEMO-REG&n=2").ok);
  // reset empties the queue filled just above, and queue then reports 0.
  ASSERT_TRUE(sandbox.control("reset").ok);
  EXPECT_EQ(sandbox.control("queue?clID=DEMO-REG").text.trimmed(), QStringLiteral("0"));
}

// Each registrar has a credit, told at login and in a message when a create
// takes it under the low level, and a password that can expire: then only
// the login that changes it is let in. Both outlive a restart.
TEST(Sandbox, CreditAndPasswordExpiry) {
  QTemporaryDir dir;
  // The state file lives in a temporary directory, so the restart below finds credit and password
  // again.
  SandboxProcess sandbox({QStringLiteral("--state"), dir.filePath(QStringLiteral("sandbox.db"))});
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  std::string r = demo.login();
  ASSERT_EQ(resultCode(r), 1000);
  // The credit at login is 5000.00. credit sets it in cents, so 10300 makes it 103.00; an account
  // that does not exist gets the text no such account.
  EXPECT_EQ(elementText(r, "extepp:credit"), "5000.00") << r;
  ASSERT_EQ(sandbox.control("credit?clID=DEMO-REG&cents=10300").text.trimmed(), QStringLiteral("ok"));
  EXPECT_EQ(sandbox.control("credit?clID=NESSUNO&cents=1").text.trimmed(), QStringLiteral("no such account"));
  ASSERT_EQ(resultCode(demo.createContact("CRED1", true)), 1000);
  ASSERT_EQ(resultCode(demo.createContact("CRED2", false)), 1000);
  // The two contact creates take nothing; otherwise the message below would not show 99.00.
  ASSERT_EQ(resultCode(demo.createDomain("credito-uno.it", "CRED1", "CRED1", "CRED2", "Auth-code-1")), 1000);
  // 103.00 less 4.00: under 100.00, the registry says so once.
  r = demo.cmd("polling-request", {});
  // The create took the credit under the low level, so a message is waiting.
  EXPECT_EQ(resultCode(r), 1301);
  EXPECT_EQ(elementText(r, "extepp:credit"), "99.00") << r;
  // The poll above did not acknowledge, so drain acknowledges that one message and finds no other.
  EXPECT_EQ(demo.drain().size(), 1u);
  // 99.00 less 4.00 is 95.00, still under 100.00, yet no second message comes.
  ASSERT_EQ(resultCode(demo.createDomain("credito-due.it", "CRED1", "CRED1", "CRED2", "Auth-code-1")), 1000);
  EXPECT_TRUE(demo.drain().empty()) << "told once, not at every create";
  // 399 cents is 3.99, under the 4.00 a domain takes. The create fails with 2104 and reason 8041,
  // and the credit stays 3.99, as the answer after the restart shows.
  ASSERT_TRUE(sandbox.control("credit?clID=DEMO-REG&cents=399").ok);
  r = demo.createDomain("credito-tre.it", "CRED1", "CRED1", "CRED2", "Auth-code-1");
  EXPECT_EQ(resultCode(r), 2104) << r;
  EXPECT_EQ(elementText(r, "extepp:reasonCode"), "8041");

  // The reminder gives the day the password expires.
  ASSERT_TRUE(sandbox.control("remind?days=5").ok);
  // The reminder is the only message in the queue, so this poll gets it.
  r = demo.cmd("polling-request", {});
  // Shifting the UTC time by an hour gives the day at +01:00, the offset every qDate has in drain.
  // For example, at 23:30 UTC that day is already the next one, and five days are added to it.
  const QDate in5 = QDateTime::currentDateTimeUtc().addSecs(3600).date().addDays(5);
  EXPECT_EQ(elementText(r, "extepp:exDate").substr(0, 10), in5.toString(Qt::ISODate).toStdString()) << r;
  // The reminder is acknowledged, so the queue is empty again.
  demo.drain();

  // An expired password: refused, until a login changes it.
  ASSERT_EQ(sandbox.control("expire-password?clID=DEMO-REG").text.trimmed(), QStringLiteral("ok"));
  // The expiry is set before the restart and holds after it, so it is kept in the state file.
  demo.logout();
  sandbox.restart();
  r = demo.login();
  EXPECT_EQ(resultCode(r), 2200);
  EXPECT_EQ(elementText(r, "extepp:reasonCode"), "8040") << r;
  // new-password, with the old password and a new one, is the login an expired password still
  // allows, and its answer carries the credit.
  r = demo.cmd("new-password", {{"<lang>it</lang>", "<lang>it</lang>"},
                                {"[EPPUSERNAME]", "DEMO-REG"},
                                {"[EPPPASSWORD]", "Demo-pw-1"},
                                {"[NEWPASSWORD]", "Nuova-pw-2"}});
  EXPECT_EQ(resultCode(r), 1000) << r;
  EXPECT_EQ(elementText(r, "extepp:credit"), "3.99") << "the credit outlived the restart";
  demo.logout();
  // Only from here does the Registrar use the new password, since login() reads pw at each call.
  demo.pw = "Nuova-pw-2";
  EXPECT_EQ(resultCode(demo.login()), 1000);
}

// Accented names: created in their Unicode form (NFC, lower case), whatever
// form they were sent in, the registry telling the name it created when it
// differs; a name server inside such a domain, in ASCII-compatible form,
// takes its glue.
TEST(Sandbox, AccentedNamesAreCreatedInUnicode) {
  SandboxProcess sandbox;
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  ASSERT_EQ(resultCode(demo.login()), 1000);
  ASSERT_EQ(resultCode(demo.createContact("IDNREG1", true)), 1000);
  ASSERT_EQ(resultCode(demo.createContact("IDNTEC1", false)), 1000);
  // ns1 is inside the domain, written in its ASCII-compatible form, and carries a v6 address; ns2
  // is outside.
  auto create = [&](const std::string& name, const std::string& inside) {
    const std::string ns = "<domain:hostAttr><domain:hostName>ns1." + inside +
                           "</domain:hostName><domain:hostAddr ip=\"v6\">2001:db8::53</domain:hostAddr>"
                           "</domain:hostAttr><domain:hostAttr><domain:hostName>ns2.dns-esterno.net"
                           "</domain:hostName></domain:hostAttr>";
    return demo.cmd("create-domain-6dns", {{"[DOMAIN]", name},
                                           {"[DOMAIN-YEARS]", "1"},
                                           {"[NS]", ns},
                                           {"[REGISTRANT-ID]", "IDNREG1"},
                                           {"[ADMIN-ID]", "IDNREG1"},
                                           {"[TECH-ID]", "IDNTEC1"},
                                           {"[AUTHCODE]", "Auth-code-1"}});
  };
  struct Case {
    // sent is the name as XML text, with character references for the accents; inside is the
    // ASCII-compatible form used for ns1 and for info; created is the name the registry must make.
    std::string sent, inside, created, requested;  // requested: "" when no remapping is told
  };
  // The first name is already NFC in lower case, so no remapping is told. The second differs in
  // case, the third is sent as an A-label, and the fourth as an e plus a combining accent. Each of
  // these three is told, with the requested name as received once its references are read.
  const std::vector<Case> cases = {
      {"caff&#232;-rossi.it", "xn--caff-rossi-26a.it", "caff\u00e8-rossi.it", ""},
      {"CAFF&#200;-Bianchi.IT", "xn--caff-bianchi-0db.it", "caff\u00e8-bianchi.it", "CAFF\u00c8-Bianchi.IT"},
      {"xn--strae-oqa.it", "xn--strae-oqa.it", "stra\u00dfe.it", "xn--strae-oqa.it"},
      {"cafe&#769;-verdi.it", "xn--caf-verdi-d4a.it", "caf\u00e9-verdi.it", "cafe\u0301-verdi.it"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE labels every failure in this pass of the loop with the name sent.
    SCOPED_TRACE(c.sent);
    const std::string r = create(c.sent, c.inside);
    ASSERT_EQ(resultCode(r), 1000) << r;
    EXPECT_EQ(elementText(r, "domain:name"), c.created);
    if (c.requested.empty()) {
      EXPECT_EQ(r.find("remappedIdnData"), std::string::npos) << r;
    } else {
      EXPECT_EQ(elementText(r, "extdom:idnRequested"), c.requested) << r;
      EXPECT_EQ(elementText(r, "extdom:idnCreated"), c.created) << r;
    }
    // Found again by its ASCII-compatible form.
    const std::string info = demo.cmd("info-domain", {{"[DOMAIN]", c.inside}});
    // info by the ASCII-compatible form finds the domain, and the v6 address in the answer shows
    // the address of ns1 was kept.
    EXPECT_EQ(resultCode(info), 1000) << info;
    EXPECT_NE(info.find("2001:db8::53"), std::string::npos) << info;
  }
  // A label with hyphens in its third and fourth places that is not an A-label is refused with
  // 2005.
  EXPECT_EQ(resultCode(create("ab--cd.it", "ab--cd.it")), 2005);
}

TEST(Sandbox, StateSurvivesARestart) {
  QTemporaryDir dir;
  const QString state = dir.filePath(QStringLiteral("sandbox.db"));
  SandboxProcess sandbox({QStringLiteral("--state"), state});
  // The id must start with SANDBOX-, and the number after those 8 characters is read. min keeps
  // the pointer inside the string when the id is shorter; strtoull then reads the terminator and
  // gives 0.
  auto svTRID = [](const std::string& answer) {
    const std::string id = elementText(answer, "svTRID");
    EXPECT_EQ(id.rfind("SANDBOX-", 0), 0u) << answer;
    return std::strtoull(id.c_str() + std::min<std::size_t>(id.size(), 8), nullptr, 10);
  };
  unsigned long long lastTrid = 0;
  {
    // The first Registrar lives only in this block, so its client is gone before the restart.
    Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
    ASSERT_EQ(resultCode(demo.login()), 1000);
    ASSERT_EQ(resultCode(demo.createContact("PERSIST1", true)), 1000);
    ASSERT_EQ(resultCode(demo.createContact("PERSIST2", false)), 1000);
    ASSERT_EQ(resultCode(demo.createDomain("persistente.it", "PERSIST1", "PERSIST1", "PERSIST2", "Auth-code-9")), 1000);
    ASSERT_EQ(resultCode(demo.cmd("delete-domain", {{"[DOMAIN]", "persistente.it"}})), 1000);
    // lastTrid is the server id of the last command answered before the restart.
    lastTrid = svTRID(demo.cmd("check-contact", {{"[CONTACT-ID]", "PERSIST1"}}));
  }
  sandbox.restart();
  // A new Registrar after the restart. The id of its login must be above lastTrid, so the counter
  // is kept with the state rather than started again.
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  // The server transaction ids go on after the restart: none repeats.
  EXPECT_GT(svTRID(demo.login()), lastTrid);
  const std::string r = demo.cmd("info-domain", {{"[DOMAIN]", "persistente.it"}});
  EXPECT_EQ(resultCode(r), 1000);
  // The delete made before the restart is still pending, the contact's regCode reads back as
  // created, and the delete's message is still queued.
  EXPECT_NE(r.find("pendingDelete"), std::string::npos);
  EXPECT_EQ(elementText(demo.cmd("info-contact", {{"[CONTACT-ID]", "PERSIST1"}}), "extcon:regCode"),
            "RSSMRA80A01G702X");
  EXPECT_EQ(demo.drain(), std::vector<std::string>{"Domain deleted"});
}

// Every command answered is on disk: a sandbox killed without warning comes
// back with all of it.
TEST(Sandbox, NothingAnsweredIsLostToAKill) {
  QTemporaryDir dir;
  SandboxProcess sandbox({QStringLiteral("--state"), dir.filePath(QStringLiteral("sandbox.db"))});
  {
    Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
    ASSERT_EQ(resultCode(demo.login()), 1000);
    // 40 creates in a row and then a delete, each of them answered before the kill.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(resultCode(demo.createContact("RAFFICA" + std::to_string(i), false)), 1000);
    ASSERT_EQ(resultCode(demo.cmd("delete-contact", {{"[CONTACT-ID]", "RAFFICA0"}})), 1000);
  }
  sandbox.killAndRestart();
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  ASSERT_EQ(resultCode(demo.login()), 1000);
  // The delete of RAFFICA0 is kept as well as the creates, so the last command before the kill
  // counts like the first.
  EXPECT_EQ(resultCode(demo.cmd("info-contact", {{"[CONTACT-ID]", "RAFFICA0"}})), 2303);
  for (int i = 1; i < 40; ++i)
    EXPECT_EQ(resultCode(demo.cmd("info-contact", {{"[CONTACT-ID]", "RAFFICA" + std::to_string(i)}})), 1000) << i;
}

// A state file of the earlier layout (the whole state as one XML row) is read
// and kept from then on as rows, one per object.
TEST(Sandbox, ReadsAStateFileOfTheEarlierLayout) {
  QTemporaryDir dir;
  const QString state = dir.filePath(QStringLiteral("sandbox.db"));
  {
    // A named connection, vecchio, keeps this database apart from Qt's default one. db is closed
    // and destroyed at the end of the block, before removeDatabase, which Qt wants when a
    // connection is removed.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("vecchio"));
    db.setDatabaseName(state);
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    // The earlier layout is one table with a single row, id 1, that holds the whole state as XML.
    ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE state (id INTEGER PRIMARY KEY, xml TEXT NOT NULL)")));
    q.prepare(QStringLiteral("INSERT INTO state (id, xml) VALUES (1, ?)"));
    // One account with one queued message, id 6 with the text Vecchio, and one contact that is not
    // a registrant.
    q.addBindValue(QStringLiteral(
        "<sandbox nextMsg=\"7\"><account id=\"DEMO-REG\" pw=\"Demo-pw-1\"><message id=\"6\" "
        "qDate=\"2026-01-01T10:00:00.000+01:00\" text=\"Vecchio\"><resData/><extension/></message></account>"
        "<contact id=\"VECCHIO1\" sponsor=\"DEMO-REG\" name=\"Mario Vecchi\" street=\"Via Antica 1\" city=\"Pisa\" "
        "cc=\"IT\" email=\"m@example.it\" crDate=\"2026-01-01T10:00:00.000+01:00\" consent=\"true\" "
        "registrant=\"false\" entityType=\"0\"/></sandbox>"));
    ASSERT_TRUE(q.exec());
    db.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("vecchio"));
  SandboxProcess sandbox({QStringLiteral("--state"), state});
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  ASSERT_EQ(resultCode(demo.login()), 1000);
  // The contact and the message are read from the old row.
  EXPECT_EQ(elementText(demo.cmd("info-contact", {{"[CONTACT-ID]", "VECCHIO1"}}), "contact:street"), "Via Antica 1");
  EXPECT_EQ(demo.drain(), std::vector<std::string>{"Vecchio"});
  // After the restart the contact is still there, so the state was kept in the new layout.
  sandbox.restart();
  Registrar again{sandbox, "DEMO-REG", "Demo-pw-1"};
  ASSERT_EQ(resultCode(again.login()), 1000);
  EXPECT_EQ(elementText(again.cmd("info-contact", {{"[CONTACT-ID]", "VECCHIO1"}}), "contact:city"), "Pisa");
  EXPECT_TRUE(again.drain().empty());  // the acknowledgement was kept too
}

// The registry's own layout of an error that names a wrong value, and the
// extras of its info answers.
TEST(Sandbox, ErrorLayoutStatusesAndContactsData) {
  SandboxProcess sandbox;
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  Registrar altro{sandbox, "ALTRO-REG", "Altro-pw-2"};
  ASSERT_EQ(resultCode(demo.login()), 1000);
  ASSERT_EQ(resultCode(altro.login()), 1000);
  ASSERT_EQ(resultCode(demo.createContact("DEMOREG1", true)), 1000);
  ASSERT_EQ(resultCode(demo.createContact("TECH1", false)), 1000);
  std::string r = demo.cmd("info-contact", {{"[CONTACT-ID]", "DEMOREG1"}});
  // A new contact has ok and not linked, since no domain names it yet.
  EXPECT_NE(r.find("<contact:status s=\"ok\"/>"), std::string::npos);
  EXPECT_EQ(r.find("\"linked\""), std::string::npos);

  // A registrant without registrant data: wrongValue in <result>, the reason code in <extValue>.
  r = demo.createDomain("errore.it", "TECH1", "DEMOREG1", "TECH1", "Auth-code-1");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(r.c_str()));
  const pugi::xml_node response = doc.child("epp").child("response");
  EXPECT_STREQ(response.attribute("xmlns:extepp").value(), "http://www.nic.it/ITNIC-EPP/extepp-2.0");
  const pugi::xml_node result = response.child("result");
  EXPECT_STREQ(result.attribute("code").value(), "2306");
  EXPECT_STREQ(result.child("msg").attribute("lang").value(), "en");
  const pugi::xml_node wrong = result.child("value").child("extepp:wrongValue");
  ASSERT_TRUE(wrong) << r;
  EXPECT_STREQ(wrong.child_value("extepp:element"), "registrant");
  EXPECT_STREQ(wrong.child_value("extepp:namespace"), "urn:ietf:params:xml:ns:domain-1.0");
  EXPECT_STREQ(wrong.child_value("extepp:value"), "TECH1");
  const pugi::xml_node ext = result.child("extValue");
  EXPECT_STREQ(ext.child("value").child_value("extepp:reasonCode"), "8023");
  EXPECT_STREQ(ext.child("reason").attribute("lang").value(), "it");
  EXPECT_STREQ(ext.child_value("reason"), "Il registrante deve avere i dati di registrante");
  EXPECT_FALSE(ext.child("value").child("extepp:wrongValue")) << "the wrong value is not nested in extValue";

  // Linked contacts show ok and linked; domain info carries crID and, on
  // request, the contacts' own data.
  ASSERT_EQ(resultCode(demo.createDomain("contatti.it", "DEMOREG1", "DEMOREG1", "TECH1", "Auth-code-1")), 1000);
  // Once contatti.it names both contacts, TECH1 carries linked beside ok.
  r = demo.cmd("info-contact", {{"[CONTACT-ID]", "TECH1"}});
  EXPECT_NE(r.find("<contact:status s=\"ok\"/>"), std::string::npos) << r;
  EXPECT_NE(r.find("<contact:status s=\"linked\"/>"), std::string::npos) << r;
  r = demo.cmd("info-domain", {{"[DOMAIN]", "contatti.it"}});
  ASSERT_EQ(resultCode(r), 1000) << r;
  EXPECT_EQ(elementText(r, "domain:crID"), "DEMO-REG");
  ASSERT_TRUE(doc.load_string(r.c_str()));
  // infContactsData holds the registrant first, with its registrant data, then each other contact
  // with its type.
  const pugi::xml_node data = doc.child("epp").child("response").child("extension").child("extdom:infContactsData");
  ASSERT_TRUE(data) << r;
  const pugi::xml_node registrant = data.child("extdom:registrant");
  EXPECT_STREQ(registrant.child("extdom:infContact").child_value("contact:id"), "DEMOREG1");
  EXPECT_STREQ(registrant.child("extdom:extInfo").child("extcon:registrant").child_value("extcon:regCode"),
               "RSSMRA80A01G702X");
  std::vector<std::string> others;
  // The loop walks the contact siblings in document order, so the expected vector pins the order
  // too: admin before tech.
  for (pugi::xml_node c = data.child("extdom:contact"); c; c = c.next_sibling("extdom:contact"))
    others.push_back(std::string(c.attribute("type").value()) + ":" +
                     c.child("extdom:infContact").child_value("contact:id"));
  EXPECT_EQ(others, (std::vector<std::string>{"admin:DEMOREG1", "tech:TECH1"}));
  // Contact-pw1 is the password every contact got from contactValues, and it must appear nowhere
  // in this answer.
  EXPECT_EQ(r.find("Contact-pw1"), std::string::npos) << "contacts' authInfo stays out of a domain's info";

  // A pending transfer: acDate is the day the losing registrar must answer by, five days on.
  r = altro.transfer("request", "contatti.it", "Auth-code-1");
  ASSERT_EQ(resultCode(r), 1001) << r;
  // reDate and acDate are read with milliseconds. Their difference must be 5 × 24 × 3600 = 432,000
  // s, exactly five days.
  const QDateTime re =
      QDateTime::fromString(QString::fromStdString(elementText(r, "domain:reDate")), Qt::ISODateWithMs);
  const QDateTime ac =
      QDateTime::fromString(QString::fromStdString(elementText(r, "domain:acDate")), Qt::ISODateWithMs);
  ASSERT_TRUE(re.isValid() && ac.isValid()) << r;
  EXPECT_EQ(re.secsTo(ac), 5 * 24 * 3600);
}

// What a hostile client sends cannot crash, bloat or confuse the registry.
TEST(Sandbox, HostileRequests) {
  // Sessions idle for 4 s expire: long enough for five logins even in a
  // sanitizer build, short enough to wait for.
  SandboxProcess sandbox({QStringLiteral("--idle"), QStringLiteral("4")});
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  ASSERT_EQ(resultCode(demo.login()), 1000);

  // Control characters and U+FFFE in a value: the answers stay well-formed
  // (send() checks every answer against the schemas).
  std::string r = demo.createContact("CTRL1", false, "1", "", "Nome&#1;con&#xFFFE;controllo");
  // The name carries character references to U+0001 and U+FFFE, and the contact is created all the
  // same.
  ASSERT_EQ(resultCode(r), 1000) << r;
  r = demo.cmd("info-contact", {{"[CONTACT-ID]", "CTRL1"}});
  // Each of the two comes back as the same three-byte sequence, so the stored name is text that
  // XML can carry.
  EXPECT_EQ(elementText(r, "contact:name"),
            "Nome\xEF\xBF\xBD"
            "con\xEF\xBF\xBD"
            "controllo");
  // A control character in an id that is only being checked still gets a 1000.
  r = demo.cmd("check-contact", {{"[CONTACT-ID]", "a&#2;b"}});
  EXPECT_EQ(resultCode(r), 1000) << r;

  // A client transaction id past the schema's 64 characters is not echoed:
  // the answer stays valid (send() checks it) and small.
  r = demo.cmd("check-contact", {{"[CLIENTTRID]", std::string(100000, 'T')}, {"[CONTACT-ID]", "LUNGO1"}});
  // An answer under 2000 bytes shows that none of the 100,000 T characters came back.
  EXPECT_EQ(resultCode(r), 1000);
  EXPECT_EQ(r.find("<clTRID>"), std::string::npos);
  EXPECT_LT(r.size(), 2000u);

  // Nor one whose bytes, each replaced as XML cannot carry them, would pass 64
  // characters; and a checked id longer than an id can be is refused.
  std::string broken = "S";
  // The id is 1 + 40 × 2 + 2 = 83 bytes. Read as 40 two-byte characters it would fit in 64, but
  // with each byte replaced on its own it becomes 83 characters, so it is left out too.
  for (int i = 0; i < 40; ++i) broken += "\xC1\x81";
  r = demo.cmd("check-contact", {{"[CLIENTTRID]", broken + "-1"}, {"[CONTACT-ID]", "LUNGO1"}});
  EXPECT_EQ(resultCode(r), 1000);
  EXPECT_EQ(r.find("<clTRID>"), std::string::npos);
  // A contact id of 100 characters in a check is refused with 2005.
  EXPECT_EQ(resultCode(demo.cmd("check-contact", {{"[CONTACT-ID]", std::string(100, 'I')}})), 2005);

  // Two documents in one body are no hello.
  r = demo.send(
      "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><hello/></epp>"
      "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><hello/></epp>");
  // Each document is well-formed on its own; together they are not one document, hence 2001 and no
  // greeting.
  EXPECT_EQ(r.find("<greeting>"), std::string::npos) << r;
  EXPECT_EQ(resultCode(r), 2001);

  // A document type, with an entity that would expand a billion times, is a
  // syntax error: EPP has no DTD, and the entities are never read.
  std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE epp [<!ENTITY a \"lollollol\">";
  // Entity a is nine characters, and b to j each hold ten references to the entity before. So j
  // stands for 10^9 copies of a, nine billion characters. The command refers to &j;, and the
  // answer must still be a small 2001.
  for (int i = 1; i <= 9; ++i) {
    // 'a' + i for i from 1 to 9 names b to j; the inner loop writes ten references to the letter
    // before.
    bomb += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " \"";
    for (int j = 0; j < 10; ++j) bomb += "&" + std::string(1, static_cast<char>('a' + i - 1)) + ";";
    bomb += "\">";
  }
  bomb +=
      "]><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><command><check><contact:check "
      "xmlns:contact=\"urn:ietf:params:xml:ns:contact-1.0\"><contact:id>&j;</contact:id></contact:check></check>"
      "<clTRID>BOMB-1</clTRID></command></epp>";
  r = demo.send(bomb);
  EXPECT_EQ(resultCode(r), 2001) << r;
  EXPECT_LT(r.size(), 2000u);

  // A chunked body past the limit is refused, and the registry goes on.
  const int status = postChunked(sandbox.port(), sandbox.tls().caPem, "/epp", 5u << 20);
  // The chunked body is 5 << 20 bytes, 5 MiB, with no length given ahead, so the limit has to hold
  // while the body is read. A status of 0 is accepted as well as 413.
  EXPECT_TRUE(status == 413 || status == 0) << status;
  // The next request is answered, so the refused body did not stop the registry.
  EXPECT_NE(demo.send(fillTemplate("hello", {})).find("<greeting>"), std::string::npos);

  // Sessions that ran out of time are purged as new ones open.
  for (int i = 0; i < 4; ++i) {
    // Four more logins, each from a new client, so with demo's there are five sessions. The
    // clients end with the loop, but their sessions stay at the registry.
    Registrar again{sandbox, "DEMO-REG", "Demo-pw-1"};
    ASSERT_EQ(resultCode(again.login()), 1000);
  }
  EXPECT_EQ(sandbox.control("sessions").text.trimmed(), QStringLiteral("5"));
  // 4.2 s idle against the 4 s allowed, so all five have expired. After the login that follows,
  // its own session is the only one left.
  std::this_thread::sleep_for(std::chrono::milliseconds(4200));
  Registrar last{sandbox, "DEMO-REG", "Demo-pw-1"};
  ASSERT_EQ(resultCode(last.login()), 1000);
  EXPECT_EQ(sandbox.control("sessions").text.trimmed(), QStringLiteral("1"));
}

// A command as raw EPP, for what the templates never send.
std::string eppCommand(const std::string& inner, const std::string& extension = {}) {
  // The extension, when given, goes after the inner command and before clTRID, and each command
  // gets a fresh token.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><command>" + inner +
         (extension.empty() ? "" : "<extension>" + extension + "</extension>") + "<clTRID>" + token() +
         "</clTRID></command></epp>";
}

const std::string kDomainNs = "xmlns:domain=\"urn:ietf:params:xml:ns:domain-1.0\"";
const std::string kContactNs = "xmlns:contact=\"urn:ietf:params:xml:ns:contact-1.0\"";

// A domain create with the given name, period, name servers and contacts.
std::string domainCreate(const std::string& name, const std::string& period, const std::vector<std::string>& hosts,
                         const std::string& contacts, const std::string& pw = "Auth-code-1") {
  // The period is pasted as given, so an empty one sends no period element. Hosts get names only
  // and no addresses; the registrant is always REGOLE1, and pw is Auth-code-1 unless given.
  std::string ns;
  for (const std::string& h : hosts)
    ns += "<domain:hostAttr><domain:hostName>" + h + "</domain:hostName></domain:hostAttr>";
  return eppCommand("<create><domain:create " + kDomainNs + "><domain:name>" + name + "</domain:name>" + period +
                    "<domain:ns>" + ns + "</domain:ns><domain:registrant>REGOLE1</domain:registrant>" + contacts +
                    "<domain:authInfo><domain:pw>" + pw + "</domain:pw></domain:authInfo></domain:create></create>");
}

// Two name servers under dns-esterno.net, outside every name created in this test.
const std::vector<std::string> kTwoHosts = {"ns1.dns-esterno.net", "ns2.dns-esterno.net"};
const std::string kContacts =
    "<domain:contact type=\"admin\">REGOLE1</domain:contact><domain:contact type=\"tech\">TECNICO1</domain:contact>";

// What the .it registry refuses, each refused with its code; every answer is
// checked against the schemas by send().
TEST(Sandbox, RefusesWhatTheRegistryRefuses) {
  SandboxProcess sandbox;
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  Registrar altro{sandbox, "ALTRO-REG", "Altro-pw-2"};
  ASSERT_EQ(resultCode(demo.login()), 1000);
  ASSERT_EQ(resultCode(altro.login()), 1000);
  ASSERT_EQ(resultCode(demo.createContact("REGOLE1", true)), 1000);
  ASSERT_EQ(resultCode(demo.createContact("TECNICO1", false)), 1000);
  ASSERT_EQ(resultCode(altro.createContact("ALTROREG1", true)), 1000);
  ASSERT_EQ(resultCode(altro.createContact("ALTROTEC1", false)), 1000);
  // A short name for resultCode, used by every check in this test.
  auto code = [](const std::string& r) { return resultCode(r); };

  // Names: second level, third level only under a geographic second level,
  // nothing below a registered name; IDN labels as IDNA2008 and the registry take them.
  struct NameCase {
    std::string name;
    int code;
  };
  const std::vector<NameCase> names = {
      {"alfa.it", 1000},
      {"www.alfa.it", 2306},
      {"a.b.c.it", 2306},
      {"esempio.mi.it", 1000},
      {"mi.it", 2306},
      {"esempio.altro.it", 2306},
      {"caff\xC3\xA8"
       "-rossi.it",
       1000},
      {"xn--caff-rossi-26a.it", 2302},  // the same name, as its A-label
      {"STRA\xC3\x9F"
       "E.it",
       1000},  // "straße", not "strasse"
      {"xn--zzzzzzzz.it", 2005},
      {"xn--a.it", 2005},
      {"\xF0\x9F\x98\x80"
       "emoji.it",
       2005},
      {"p\xD0\xB0"
       "ypal.it",
       2005},  // a Cyrillic "а" among Latin letters
      {"ab--cd.it", 2005},
      {std::string(64, 'a') + ".it", 2005},
      {std::string(58, 'a') + "\xC3\xA8\xC3\xA8.it", 2005},  // 63 characters, more once encoded
  };
  // Each name is sent as written, UTF-8 inside the XML; a failure prints the name and the answer.
  for (const NameCase& n : names) {
    const std::string r = demo.send(domainCreate(n.name, "", kTwoHosts, kContacts));
    EXPECT_EQ(code(r), n.code) << n.name << "\n" << r;
  }
  // The rule below a registered name holds for every registrar, not only for the sponsor of
  // alfa.it.
  EXPECT_EQ(code(altro.send(domainCreate("www.alfa.it", "", kTwoHosts, kContacts))), 2306);
  // Asked for by its A-label, the domain is answered with its name in Unicode.
  EXPECT_NE(demo.send(eppCommand("<info><domain:info " + kDomainNs +
                                 "><domain:name>xn--caff-rossi-26a.it</domain:name>"
                                 "</domain:info></info>"))
                .find("<domain:name>caff\xC3\xA8-rossi.it</domain:name>"),
            std::string::npos);

  // The period: one year, in years or months.
  EXPECT_EQ(code(demo.send(
                domainCreate("periodo-uno.it", "<domain:period unit=\"m\">1</domain:period>", kTwoHosts, kContacts))),
            2004);
  // The period of 1 month just above is refused with 2004; 12 months, the one year, is accepted.
  EXPECT_EQ(code(demo.send(
                domainCreate("periodo-due.it", "<domain:period unit=\"m\">12</domain:period>", kTwoHosts, kContacts))),
            1000);

  // The same name server twice, a contact six times, roles the registry has not.
  EXPECT_EQ(code(demo.send(domainCreate("doppio.it", "", {"ns1.dns-esterno.net", "NS1.dns-esterno.net"}, kContacts))),
            2306);
  // Just above, ns1 and NS1 count as one host given twice, since host names compare without case.
  // Here one admin entry and six tech entries all name TECNICO1.
  std::string sixTimes = "<domain:contact type=\"admin\">REGOLE1</domain:contact>";
  for (int i = 0; i < 6; ++i) sixTimes += "<domain:contact type=\"tech\">TECNICO1</domain:contact>";
  EXPECT_EQ(code(demo.send(domainCreate("sei-volte.it", "", kTwoHosts, sixTimes))), 2306);
  // Adds one contact of the given type to alfa.it. billing, a role the schema has, gets 2306 from
  // the registry; bogus is not in the schema at all and gets 2005.
  auto addContact = [&](const std::string& type, const std::string& id) {
    return code(demo.send(eppCommand("<update><domain:update " + kDomainNs +
                                     "><domain:name>alfa.it</domain:name><domain:add><domain:contact type=\"" + type +
                                     "\">" + id + "</domain:contact></domain:add></domain:update></update>")));
  };
  EXPECT_EQ(addContact("billing", "TECNICO1"), 2306);
  EXPECT_EQ(addContact("bogus", "TECNICO1"), 2005);
  EXPECT_EQ(addContact("tech", "tecnico1"), 2306);  // already there, in another case

  // Contact ids in any case are the same contact: a domain that names it in
  // capitals keeps it from being deleted.
  ASSERT_EQ(code(demo.createContact("lower1", true)), 1000);
  // lower1 was created just above, so LOWER1 counts as the same id and gets 2302.
  EXPECT_EQ(code(demo.createContact("LOWER1", true)), 2302);
  ASSERT_EQ(code(demo.send(domainCreate("minuscole.it", "", kTwoHosts,
                                        "<domain:contact type=\"admin\">LOWER1</domain:contact>"
                                        "<domain:contact type=\"tech\">TECNICO1</domain:contact>"))),
            1000);
  // The domain names LOWER1, yet the delete of lower1 is refused with 2305, so the check for use
  // ignores case too.
  EXPECT_EQ(code(demo.cmd("delete-contact", {{"[CONTACT-ID]", "lower1"}})), 2305);

  // A contact created twice: the registry's reason, in English.
  const std::string twice = demo.createContact("TECNICO1", false);
  // The answer also carries reason code 8058 and an English reason.
  EXPECT_EQ(code(twice), 2302);
  EXPECT_NE(twice.find("<extepp:reasonCode>8058</extepp:reasonCode>"), std::string::npos) << twice;
  EXPECT_NE(twice.find("<reason lang=\"en\">Contact already exists</reason>"), std::string::npos) << twice;

  // Values past the schema's limits or outside its formats.
  struct ValueCase {
    std::string what, from, to;
    int code;
  };
  // 900 × 1024 = 921,600 bytes.
  const std::string mega(900 * 1024, 'm');  // within the 1 MB a request may hold
  // Each case swaps one element of a valid create-contact for a bad one. from must occur in the
  // filled template, or the ASSERT below stops the test.
  const std::vector<ValueCase> values = {
      {"name", "<contact:name>Tecnico Uno</contact:name>", "<contact:name>" + mega + "</contact:name>", 2004},
      {"city", "<contact:city>Pisa</contact:city>", "<contact:city>" + std::string(256, 'c') + "</contact:city>", 2004},
      {"email", "<contact:email>noc@example.it</contact:email>", "<contact:email>" + mega + "@x.it</contact:email>",
       2004},
      {"voice", "<contact:voice>+39.050123456</contact:voice>", "<contact:voice>abc</contact:voice>", 2005},
      {"cc", "<contact:cc>IT</contact:cc>", "<contact:cc>\xC3\xA9</contact:cc>", 2005},
      {"pw", "<contact:pw>Contact-pw1</contact:pw>", "<contact:pw>" + mega + "</contact:pw>", 2306},
      {"pw in characters", "<contact:pw>Contact-pw1</contact:pw>",
       "<contact:pw>\xC3\xA8\xC3\xA8\xC3\xA8\xC3\xA8\xC3\xA8</contact:pw>", 2306},
  };
  Values limits = contactValues("LIMITI1", false);
  limits.emplace_back("[CLIENTTRID]", "LIMITI-1");
  // The base has the fixed clTRID LIMITI-1, and every request below is built from it.
  const std::string base = fillTemplate("create-contact", limits);
  for (const ValueCase& v : values) {
    std::string request = base;
    const auto at = request.find(v.from);
    ASSERT_NE(at, std::string::npos) << v.what << "\n" << base;
    request.replace(at, v.from.size(), v.to);
    const std::string r = demo.send(request);
    EXPECT_EQ(code(r), v.code) << v.what << "\n" << r.substr(0, 2000);
    // Under 4000 bytes, so the 900 KiB values are not echoed in the answer.
    EXPECT_LT(r.size(), 4000u) << v.what;
  }
  // The same 900 KiB value as the school code of a registrant of entity type 2.
  EXPECT_EQ(code(demo.createContact("SCUOLA1", true, "2", mega)), 2004);  // a school code past 255 characters
  const std::string badV6 = domainCreate("indirizzo.it", "", {"ns1.indirizzo.it", "ns2.dns-esterno.net"}, kContacts);
  std::string withV6 = badV6;
  // The insertion point is right after ns1.indirizzo.it</domain:hostName>, which is 16 + 18 = 34
  // characters from where the search found it. ns1 lies inside indirizzo.it, and an address made
  // of a lone colon is refused with 2005.
  withV6.replace(withV6.find("ns1.indirizzo.it</domain:hostName>") + 34, 0,
                 "<domain:hostAddr ip=\"v6\">:</domain:hostAddr>");
  EXPECT_EQ(code(demo.send(withV6)), 2005);

  // A contact's status that it has not cannot be removed.
  EXPECT_EQ(code(demo.send(eppCommand("<update><contact:update " + kContactNs +
                                      "><contact:id>TECNICO1</contact:id><contact:rem><contact:status "
                                      "s=\"clientDeleteProhibited\"/></contact:rem></contact:update></update>"))),
            2306);

  // A contact without authInfo is not read by another registrar with an empty one.
  std::string noAuth = base;
  // The first LIMITI1 is the contact id, 7 characters long; the clTRID LIMITI-1 has a hyphen and
  // does not match. The pw element is 12 + 11 + 13 = 36 characters, and it is replaced by an empty
  // one.
  noAuth.replace(noAuth.find("LIMITI1"), 7, "SENZAPW1");
  noAuth.replace(noAuth.find("<contact:pw>Contact-pw1</contact:pw>"), 36, "<contact:pw></contact:pw>");
  ASSERT_EQ(code(demo.send(noAuth)), 1000);
  // The other registrar sends an empty pw. It gets 2202, and nothing of the contact's name appears
  // in the answer.
  const std::string peek = altro.send(eppCommand("<info><contact:info " + kContactNs +
                                                 "><contact:id>SENZAPW1</contact:id><contact:authInfo><contact:pw/>"
                                                 "</contact:authInfo></contact:info></info>"));
  EXPECT_EQ(code(peek), 2202);
  EXPECT_EQ(peek.find("Tecnico Uno"), std::string::npos);

  // Nothing of a domain changes while it is being transferred.
  ASSERT_EQ(code(altro.transfer("request", "alfa.it", "Auth-code-1")), 1001);
  // alfa.it was created by demo in the names loop with the default auth code. While the other
  // registrar's request is pending, the sponsor's own changes, to the auth code or a status, get
  // 2304.
  EXPECT_EQ(
      code(demo.send(eppCommand("<update><domain:update " + kDomainNs +
                                "><domain:name>alfa.it</domain:name><domain:chg><domain:authInfo><domain:pw>"
                                "Nuovo-code-2</domain:pw></domain:authInfo></domain:chg></domain:update></update>"))),
      2304);
  EXPECT_EQ(code(demo.setStatus("alfa.it", "clientTransferProhibited", false)), 2304);

  // The object family is the namespace, whatever its prefix.
  EXPECT_EQ(code(demo.send(eppCommand("<check><d:check xmlns:d=\"urn:ietf:params:xml:ns:domain-1.0\"><d:name>"
                                      "libero.it</d:name></d:check></check>"))),
            1000);
  // Just above, d as the prefix of the domain namespace still makes a domain check. Here the
  // domain prefix bound to another namespace does not, and gets 2101.
  EXPECT_EQ(code(demo.send(eppCommand("<check><domain:check xmlns:domain=\"urn:example:altro\"><domain:name>"
                                      "libero.it</domain:name></domain:check></check>"))),
            2101);

  // One document and nothing after it.
  const std::string hello = "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><hello/></epp>";
  // Text after or before the document gives 2001; a line feed and a comment after it still give a
  // greeting.
  EXPECT_EQ(code(demo.send(hello + "testo")), 2001);
  EXPECT_EQ(code(demo.send("testo" + hello)), 2001);
  EXPECT_NE(demo.send(hello + "\n<!-- commento -->\n").find("<greeting>"), std::string::npos);
}

TEST(Sandbox, SilentClientsCannotStarveTheOthers) {
  SandboxProcess sandbox;
  // 24 connections are opened and kept silent; open returns how many were opened, and all 24 must
  // be.
  SilentConnections silent(sandbox.port(), 24);
  ASSERT_EQ(silent.open(), 24);
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  // Short timeouts, so a login stuck behind the silent connections fails the test instead of
  // waiting.
  demo.http->setTimeouts(2000, 3000);
  EXPECT_EQ(resultCode(demo.login()), 1000) << "answered while 24 connections hold their threads";
}

TEST(Sandbox, SessionIdsAreLongRandomAndDistinct) {
  SandboxProcess sandbox;
  QSet<QString> seen;
  // The ids themselves, from the Set-Cookie headers of 20 logins.
  for (int i = 0; i < 20; ++i) {
    // The login is sent raw, with clTRID T, so the Set-Cookie header can be read as it comes. The
    // request carries no cookie, so each of the 20 opens a new session.
    const std::string login =
        fillTemplate("login", {{"[EPPUSERNAME]", "DEMO-REG"}, {"[EPPPASSWORD]", "Demo-pw-1"}, {"[CLIENTTRID]", "T"}});
    const auto res = rawRequest(sandbox.port(), sandbox.tls().caPem,
                                "POST /epp HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/xml\r\n"
                                "Content-Length: " +
                                    std::to_string(login.size()) + "\r\n\r\n" + login);
    ASSERT_EQ(res.status, 200);
    const std::string cookie = res.header("Set-Cookie");
    // The anchored pattern wants the cookie name first, then exactly 32 lower-case hex digits, 128
    // bits, then a semicolon.
    const auto m =
        QRegularExpression(QStringLiteral("^EPPSESSIONID=([0-9a-f]{32});")).match(QString::fromStdString(cookie));
    ASSERT_TRUE(m.hasMatch()) << cookie;
    seen.insert(m.captured(1));
  }
  // 20 different ids from 20 logins.
  EXPECT_EQ(seen.size(), 20);
}

}  // namespace

namespace {

// One dsData element's inner XML.
std::string dsRecord(int keyTag, int alg, int digestType, const std::string& digest) {
  // The four children come in a fixed order: keyTag, alg, digestType, digest. The digest goes in
  // as given, so a case can send a wrong length or a character that is not hex.
  return "<secDNS:dsData><secDNS:keyTag>" + std::to_string(keyTag) + "</secDNS:keyTag><secDNS:alg>" +
         std::to_string(alg) + "</secDNS:alg><secDNS:digestType>" + std::to_string(digestType) +
         "</secDNS:digestType><secDNS:digest>" + digest + "</secDNS:digest></secDNS:dsData>";
}

// The next queued message, whole, acknowledged once read; empty when none.
std::string nextMessage(Registrar& r) {
  // One poll only. Anything but 1301 gives an empty string; a message is acknowledged before the
  // whole answer is returned.
  const std::string req = r.cmd("polling-request", {});
  if (resultCode(req) != 1301) return {};
  const auto p = req.find("<msgQ");
  const auto idp = req.find("id=\"", p) + 4;
  EXPECT_EQ(resultCode(r.cmd("polling-ack", {{"[ID]", req.substr(idp, req.find('"', idp) - idp)}})), 1000);
  return req;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // Starting the next search one past the last hit counts overlapping matches: count("aaa", "aa")
  // is 2.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// The registry's DNS check: a create whose name servers fail leaves the domain
// inactive on dnsHold and says why, test by test; a change that takes time
// waits as pendingUpdate with what it checks; the outcome comes as messages.
// Every answer and message is valid against the schemas (Registrar::send).
TEST(Sandbox, TheDnsCheckHoldsAndReleasesDomains) {
  QTemporaryDir dir;
  // A state file, so the check pending below survives the restart.
  SandboxProcess sandbox({QStringLiteral("--state"), dir.filePath(QStringLiteral("sandbox.db"))});
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  ASSERT_EQ(resultCode(demo.login()), 1000);
  ASSERT_EQ(resultCode(demo.createContact("DNSREG1", true)), 1000);
  ASSERT_EQ(resultCode(demo.createContact("DNSTEC1", false)), 1000);
  // From here on, ns2.dns-esterno.net fails the check. A result the control path does not know,
  // maybe, gets 400.
  ASSERT_EQ(sandbox.control("dns-check?ns=ns2.dns-esterno.net&result=fail").text.trimmed(), QStringLiteral("ok"));
  EXPECT_EQ(sandbox.control("dns-check?ns=x&result=maybe").status, 400);

  // createDomain gives ns2.dns-esterno.net as the second server, so the create gets 1000 but
  // leaves the domain inactive on dnsHold.
  ASSERT_EQ(resultCode(demo.createDomain("sospeso.it", "DNSREG1", "DNSREG1", "DNSTEC1", "Auth-code-1")), 1000);
  std::string info = demo.cmd("info-domain", {{"[DOMAIN]", "sospeso.it"}});
  EXPECT_NE(info.find("<domain:status s=\"inactive\"/>"), std::string::npos) << info;
  EXPECT_NE(info.find("<extdom:ownStatus s=\"dnsHold\"/>"), std::string::npos) << info;
  // The message tells the test that failed and each name server's own result: ns1.sospeso.it
  // succeeded and ns2 failed.
  std::string m = nextMessage(demo);
  EXPECT_NE(m.find("<extdom:dnsErrorMsgData"), std::string::npos) << m;
  EXPECT_NE(m.find("<extdom:status>FAILED</extdom:status>"), std::string::npos);
  EXPECT_NE(m.find("<extdom:test name=\"NameserverReachabilityTest\" status=\"FAILED\">"), std::string::npos) << m;
  EXPECT_NE(m.find("<extdom:nameserver name=\"ns2.dns-esterno.net\" status=\"FAILED\">"), std::string::npos);
  EXPECT_NE(m.find("<extdom:nameserver name=\"ns1.sospeso.it\" status=\"SUCCEEDED\"/>"), std::string::npos);
  // The create queued only that one message.
  EXPECT_EQ(nextMessage(demo), "");

  // The fix: a name server that passes, after a while. Meanwhile the change waits.
  ASSERT_TRUE(sandbox.control("dns-check?ns=ns3.dns-esterno.net&result=pass&delay=2").ok);
  // change holds both the add and the rem blocks, so it all goes into [ADDNAMESERVER], and
  // [REMNAMESERVER] is empty.
  const std::string change =
      "<domain:add><domain:ns><domain:hostAttr><domain:hostName>ns3.dns-esterno.net</domain:hostName>"
      "</domain:hostAttr></domain:ns></domain:add><domain:rem><domain:ns><domain:hostAttr>"
      "<domain:hostName>ns2.dns-esterno.net</domain:hostName></domain:hostAttr></domain:ns></domain:rem>";
  std::string r =
      demo.cmd("update-nameserver", {{"[DOMAIN]", "sospeso.it"}, {"[ADDNAMESERVER]", change}, {"[REMNAMESERVER]", ""}});
  // 1001 means the change waits. ns3 is listed once among the servers to validate, and ns2 stays
  // until the check ends.
  EXPECT_EQ(resultCode(r), 1001) << r;
  info = demo.cmd("info-domain", {{"[DOMAIN]", "sospeso.it"}});
  EXPECT_NE(info.find("<domain:status s=\"pendingUpdate\"/>"), std::string::npos) << info;
  EXPECT_NE(info.find("<extdom:infNsToValidateData"), std::string::npos);
  EXPECT_EQ(count(info.substr(info.find("<extdom:nsToValidate>")), "ns3.dns-esterno.net"), 1u) << info;
  EXPECT_NE(info.find("<domain:hostName>ns2.dns-esterno.net</domain:hostName>"), std::string::npos)
      << "the old name servers stay until the check passes";
  // A second change while one is waiting is refused with 2304 and reason 8042.
  r = demo.cmd("update-nameserver", {{"[DOMAIN]", "sospeso.it"}, {"[ADDNAMESERVER]", change}, {"[REMNAMESERVER]", ""}});
  EXPECT_EQ(resultCode(r), 2304) << "one check at a time";
  EXPECT_EQ(elementText(r, "extepp:reasonCode"), "8042");
  // The check survives a restart of the registry, and ends when due.
  sandbox.restart();
  // A new client after the restart, then a new login before any command.
  demo.http = sandbox.client();
  ASSERT_EQ(resultCode(demo.login()), 1000);
  // 2.2 s is past the 2 s delay. The check ends even across the restart: ok is back, dnsHold is
  // gone and ns2 is removed.
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  info = demo.cmd("info-domain", {{"[DOMAIN]", "sospeso.it"}});
  EXPECT_NE(info.find("<domain:status s=\"ok\"/>"), std::string::npos) << info;
  EXPECT_EQ(info.find("dnsHold"), std::string::npos);
  EXPECT_EQ(info.find("ns2.dns-esterno.net"), std::string::npos);
  m = nextMessage(demo);
  EXPECT_NE(m.find("<msg lang=\"en\">DNS check ended successfully</msg>"), std::string::npos) << m;
  EXPECT_NE(m.find("<extdom:chgStatusMsgData"), std::string::npos);

  // A change that fails at once is refused, and the registrar told why.
  ASSERT_TRUE(sandbox.control("dns-check?ns=ns9.dns-esterno.net&result=fail").ok);
  // ns9 fails at once. The change is refused with 2308 and 8043, a message names ns9 as failed,
  // and the domain keeps its servers.
  const std::string bad =
      "<domain:add><domain:ns><domain:hostAttr><domain:hostName>ns9.dns-esterno.net"
      "</domain:hostName></domain:hostAttr></domain:ns></domain:add>";
  r = demo.cmd("update-nameserver", {{"[DOMAIN]", "sospeso.it"}, {"[ADDNAMESERVER]", bad}, {"[REMNAMESERVER]", ""}});
  EXPECT_EQ(resultCode(r), 2308) << r;
  EXPECT_EQ(elementText(r, "extepp:reasonCode"), "8043");
  EXPECT_NE(nextMessage(demo).find("<extdom:nameserver name=\"ns9.dns-esterno.net\" status=\"FAILED\">"),
            std::string::npos);
  EXPECT_EQ(demo.cmd("info-domain", {{"[DOMAIN]", "sospeso.it"}}).find("ns9"), std::string::npos);

  // A warning: the change is made, the warnings told.
  ASSERT_TRUE(sandbox.control("dns-check?ns=ns8.dns-esterno.net&result=warn").ok);
  // The same add with ns9 replaced by ns8, both 3 characters long.
  std::string warn = bad;
  warn.replace(warn.find("ns9"), 3, "ns8");
  r = demo.cmd("update-nameserver", {{"[DOMAIN]", "sospeso.it"}, {"[ADDNAMESERVER]", warn}, {"[REMNAMESERVER]", ""}});
  // A warning does not stop the change: it gets 1000, and a warning message names the test that
  // warned.
  EXPECT_EQ(resultCode(r), 1000) << r;
  m = nextMessage(demo);
  EXPECT_NE(m.find("<extdom:dnsWarningMsgData"), std::string::npos) << m;
  EXPECT_NE(m.find("<extdom:test name=\"MXRecordIsPresentTest\" status=\"WARNING\">"), std::string::npos) << m;
}

// DS records (secDNS-1.1, dsData): only from a login that declares the
// extension, checked as the registry checks them, added, removed and removed
// all; a record the check fails is told with secDnsErrorMsgData.
TEST(Sandbox, DsRecordsFromAnAccreditedLogin) {
  SandboxProcess sandbox;
  Registrar demo{sandbox, "DEMO-REG", "Demo-pw-1"};
  ASSERT_EQ(resultCode(demo.login()), 1000);
  ASSERT_EQ(resultCode(demo.createContact("DSREG1", true)), 1000);
  ASSERT_EQ(resultCode(demo.createContact("DSTEC1", false)), 1000);
  ASSERT_EQ(resultCode(demo.createDomain("firmato.it", "DSREG1", "DSREG1", "DSTEC1", "Auth-code-1")), 1000);
  // Hex digests of 64, 96 and 40 characters. sha384 is lower case, so the check at the info below
  // can see the digest stored in upper case.
  const std::string sha256(64, 'A'), sha384(96, 'b'), sha1(40, 'C');
  // Each DS template takes the domain and the records; remall takes an empty string.
  auto update = [&](const char* name, const std::string& records) {
    return demo.cmd(name, {{"[DOMAIN]", "firmato.it"}, {"[DSDATA]", records}});
  };
  // The first login went through login(), which declares no secDNS, so DS data is refused with
  // 2306 and 8044.
  std::string r = update("update-ds-add", dsRecord(100, 13, 2, sha256));
  EXPECT_EQ(resultCode(r), 2306) << r;
  EXPECT_EQ(elementText(r, "extepp:reasonCode"), "8044") << "the login did not declare secDNS";

  demo.logout();
  // A login that adds two extURI elements before </svcExtension>, so this session may send DS
  // data.
  r = demo.cmd("login", {{"[EPPUSERNAME]", "DEMO-REG"},
                         {"[EPPPASSWORD]", "Demo-pw-1"},
                         {"</svcExtension>",
                          "<extURI>urn:ietf:params:xml:ns:secDNS-1.1</extURI>"
                          "<extURI>http://www.nic.it/ITNIC-EPP/extsecDNS-1.0</extURI>"
                          "</svcExtension>"}});
  ASSERT_EQ(resultCode(r), 1000);
  // What the registry refuses, with the reason it gives.
  const struct {
    std::string records;
    int code;
    const char* reason;
  } refused[] = {
      {dsRecord(100, 13, 2, sha1), 2306, "8048"},                    // SHA-256 of 40 characters
      {dsRecord(100, 13, 3, sha256), 2306, "8047"},                  // GOST
      {dsRecord(100, 1, 2, sha256), 2306, "8046"},                   // RSA/MD5
      {dsRecord(100, 13, 2, std::string(63, 'A') + "G"), 2005, ""},  // not hex: the schema's own error
      {dsRecord(100, 13, 2, sha256) + dsRecord(100, 13, 2, sha256), 2306, "8049"},
      {"<secDNS:maxSigLife>3600</secDNS:maxSigLife>" + dsRecord(1, 13, 2, sha256), 2102, ""},
      {"<secDNS:keyData><secDNS:flags>257</secDNS:flags><secDNS:protocol>3</secDNS:protocol><secDNS:alg>13"
       "</secDNS:alg><secDNS:pubKey>AQID</secDNS:pubKey></secDNS:keyData>",
       2306, "8051"},
  };
  // Each refusal must come with its code and its reason. An empty reason is compared as an empty
  // string.
  for (const auto& c : refused) {
    r = update("update-ds-add", c.records);
    EXPECT_EQ(resultCode(r), c.code) << c.records << r;
    EXPECT_EQ(elementText(r, "extepp:reasonCode"), c.reason) << c.records;
  }
  // Added, at most six.
  std::string six;
  // i from 0 to 5 gives keyTags 1000 to 1005, alg 13, 8, 13, 8, 13, 8 and digest types 2, 4, 1, 2,
  // 4, 1, paired in turn with sha256, sha384 and sha1.
  for (int i = 0; i < 6; ++i)
    six += dsRecord(1000 + i, i % 2 ? 8 : 13,
                    i % 3 == 0   ? 2
                    : i % 3 == 1 ? 4
                                 : 1,
                    i % 3 == 0   ? sha256
                    : i % 3 == 1 ? sha384
                                 : sha1);
  // All six records are accepted in one update.
  EXPECT_EQ(resultCode(update("update-ds-add", six)), 1000);
  std::string info = demo.cmd("info-domain", {{"[DOMAIN]", "firmato.it"}});
  EXPECT_EQ(count(info, "<secDNS:dsData>"), 6u) << info;
  EXPECT_NE(info.find("<secDNS:digest>" + std::string(96, 'B') + "</secDNS:digest>"), std::string::npos)
      << "kept in upper case";
  // A seventh record is refused with reason 8045.
  r = update("update-ds-add", dsRecord(2000, 13, 2, sha256));
  EXPECT_EQ(elementText(r, "extepp:reasonCode"), "8045") << r;
  // Removed: one, an absent one, then all.
  EXPECT_EQ(resultCode(update("update-ds-rem", dsRecord(1000, 13, 2, sha256))), 1000);
  // The first removal gets 1000. Removing the same record again gets reason 8050, and five records
  // remain.
  r = update("update-ds-rem", dsRecord(1000, 13, 2, sha256));
  EXPECT_EQ(elementText(r, "extepp:reasonCode"), "8050") << r;
  info = demo.cmd("info-domain", {{"[DOMAIN]", "firmato.it"}});
  EXPECT_EQ(count(info, "<secDNS:dsData>"), 5u);
  EXPECT_EQ(info.find("<secDNS:keyTag>1000</secDNS:keyTag>"), std::string::npos);
  // remall clears every record, and the info answer then has no secDNS data at all.
  EXPECT_EQ(resultCode(update("update-ds-remall", "")), 1000);
  EXPECT_EQ(demo.cmd("info-domain", {{"[DOMAIN]", "firmato.it"}}).find("secDNS:infData"), std::string::npos);

  // A record the check fails: refused, and told record by record.
  ASSERT_TRUE(sandbox.control("dns-check?ds=4242&result=fail").ok);
  // 4242 fails and 4243 passes. The add is refused as a whole with 2308, and the message gives
  // each record its own result.
  r = update("update-ds-add", dsRecord(4242, 13, 2, sha256) + dsRecord(4243, 13, 2, sha256));
  EXPECT_EQ(resultCode(r), 2308) << r;
  std::string m = nextMessage(demo);
  EXPECT_NE(m.find("<extsecDNS:secDnsErrorMsgData"), std::string::npos) << m;
  EXPECT_NE(m.find("<extsecDNS:detail name=\"keyTag 4242\" status=\"FAILED\">"), std::string::npos) << m;
  EXPECT_NE(m.find("<extsecDNS:detail name=\"keyTag 4243\" status=\"SUCCEEDED\">"), std::string::npos) << m;
  // One that takes time: the change waits, listed in info answers.
  ASSERT_TRUE(sandbox.control("dns-check?ds=4343&result=pass&delay=2").ok);
  // 4343 passes after 2 s, so the add waits with 1001 and pendingUpdate. After 2.2 s it is the
  // only record: the earlier ones were removed, and 4242 and 4243 were refused.
  EXPECT_EQ(resultCode(update("update-ds-add", dsRecord(4343, 8, 2, sha256))), 1001);
  info = demo.cmd("info-domain", {{"[DOMAIN]", "firmato.it"}});
  EXPECT_NE(info.find("<domain:status s=\"pendingUpdate\"/>"), std::string::npos);
  EXPECT_NE(info.find("<extsecDNS:dsOrKeysToValidate>"), std::string::npos) << info;
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));
  info = demo.cmd("info-domain", {{"[DOMAIN]", "firmato.it"}});
  EXPECT_EQ(count(info, "<secDNS:dsData>"), 1u) << info;
  EXPECT_EQ(info.find("pendingUpdate"), std::string::npos);
  // A new domain with its records.
  r = demo.cmd("create-domain-ds", {{"[DOMAIN]", "firmato-due.it"},
                                    {"[DOMAIN-YEARS]", "1"},
                                    {"[NS]",
                                     "<domain:hostAttr><domain:hostName>ns1.dns-esterno.net</domain:hostName>"
                                     "</domain:hostAttr><domain:hostAttr><domain:hostName>ns2.dns-esterno.net"
                                     "</domain:hostName></domain:hostAttr>"},
                                    {"[REGISTRANT-ID]", "DSREG1"},
                                    {"[ADMIN-ID]", "DSREG1"},
                                    {"[TECH-ID]", "DSTEC1"},
                                    {"[AUTHCODE]", "Auth-code-2"},
                                    {"[DSDATA]", dsRecord(7, 15, 2, sha256)}});
  // A domain created with its DS record in the create itself, with alg 15 accepted.
  EXPECT_EQ(resultCode(r), 1000) << r;
  info = demo.cmd("info-domain", {{"[DOMAIN]", "firmato-due.it"}});
  EXPECT_NE(info.find("<secDNS:keyTag>7</secDNS:keyTag>"), std::string::npos) << info;
}
