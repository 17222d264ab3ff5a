// Seeds for the fuzz corpora: the schema examples, and a session with the
// sandbox registry driven through every command template, its requests and
// its answers. make_seeds DIR writes DIR/<target>/<n>.
#include "sandbox/Registry.h"
#include "tests/support/EppText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Root of the output directory, taken from the one command-line argument.
QString g_root;
// One counter for all targets, so file names are unique across the whole run and the final count
// is the total number of seeds.
int g_count = 0;

// Creates the target's directory on demand; a file that cannot be opened is skipped without any
// message.
void seed(const char* target, const std::string& bytes) {
  QDir(g_root).mkpath(QString::fromLatin1(target));
  QFile f(g_root + QLatin1Char('/') + QString::fromLatin1(target) + QStringLiteral("/seed-%1").arg(++g_count));
  if (f.open(QIODevice::WriteOnly)) f.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// An answer or an example: for every target that reads registry text.
void answerSeed(const std::string& xml) {
  // Every registry text goes to these five targets, and to the decode target below with a content
  // type line placed before it.
  for (const char* t : {"render", "poll_answer", "contact_fill", "domain_fills", "dns_views"}) seed(t, xml);
  seed("decode", "text/xml; charset=UTF-8\n" + xml);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Without exactly one argument, prints the usage and exits with status 2.
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds DIR\n");
    return 2;
  }
  // The directory argument is converted from the local 8-bit encoding.
  g_root = QString::fromLocal8Bit(argv[1]);

  // Each schema example goes to the answer targets and also to the sandbox, as if a client had
  // sent it.
  for (const QFileInfo& f : QDir(QStringLiteral(NOMENTA_SOURCE_DIR "/epp-schemas/examples"))
                                .entryInfoList({QStringLiteral("*.xml")}, QDir::Files)) {
    QFile in(f.filePath());
    if (!in.open(QIODevice::ReadOnly)) continue;
    const std::string xml = in.readAll().toStdString();
    answerSeed(xml);
    seed("sandbox", xml);
  }

  // Built with no clock argument, unlike the fuzz target's registry.
  sandbox::Registry registry;
  registry.addAccount("DEMO-REG", "Demo-pw-1");
  registry.addAccount("ALTRO-REG", "Altro-pw-2");
  std::string session, ignored;
  bool end = false;
  // Placeholder and value pairs for fillTemplate. Empty values drop optional parts, and the
  // "</svcExtension>" entry rewrites the login so that it also announces the secDNS extension URI.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"[EPPUSERNAME]", "DEMO-REG"},
      {"[EPPPASSWORD]", "Demo-pw-1"},
      {"[NEWPASSWORD]", "Demo-pw-1"},
      {"[CLIENTTRID]", "SEED-1"},
      {"[CONTACT-ID]", "SEED1"},
      {"[REGISTRANT-ID]", "SEED1"},
      {"[ADMIN-ID]", "SEED1"},
      {"[TECH-ID]", "SEED1"},
      {"[ID]", "SEED1"},
      {"[NOMEORG]", "<contact:name>Mario Rossi</contact:name>"},
      {"[ADDRESS]", "Via Roma 1"},
      {"[CITY]", "Pisa"},
      {"[STATE]", "PI"},
      {"[ZIPCODE]", "56100"},
      {"[COUNTRY]", "IT"},
      {"[TELEPHONE]", "+39.050123456"},
      {"[FAX]", ""},
      {"[EMAIL]", "mario@esempio.it"},
      {"[PUBBLISH]", "true"},
      {"[CONTACT-NT]", "IT"},
      {"[CONTACT-TYPE]", "1"},
      {"[CONTACT-CF]", "RSSMRA80A01G702X"},
      {"[DOMAIN]", "seme.it"},
      {"[DOMAIN-YEARS]", "1"},
      {"[NS]",
       "<domain:hostAttr><domain:hostName>ns1.seme.it</domain:hostName><domain:hostAddr "
       "ip=\"v4\">192.0.2.1</domain:hostAddr></domain:hostAttr><domain:hostAttr><domain:hostName>ns2.esempio.net"
       "</domain:hostName></domain:hostAttr>"},
      {"[AUTHCODE]", "Seme-auth1"},
      {"[NEWAUTHCODE]", "Seme-auth2"},
      {"[ADDNAMESERVER]",
       "<domain:add><domain:ns><domain:hostAttr><domain:hostName>ns3.esempio.net</domain:hostName>"
       "</domain:hostAttr></domain:ns></domain:add>"},
      {"[REMNAMESERVER]", ""},
      {"[ADDREMCONTACT]", ""},
      {"[CHANGEREG]", "<domain:chg><domain:registrant>SEED1</domain:registrant></domain:chg>"},
      {"[DOMAINSTATUS]", "clientHold"},
      {"</svcExtension>", "<extURI>urn:ietf:params:xml:ns:secDNS-1.1</extURI></svcExtension>"},
      {"[DSDATA]",
       "<secDNS:dsData><secDNS:keyTag>12345</secDNS:keyTag><secDNS:alg>13</secDNS:alg><secDNS:digestType>2"
       "</secDNS:digestType><secDNS:digest>2BB183AF5F22588179A53B0A98631FAD1A292118CBA4E3C6B9A2E83D8F6A7C1E"
       "</secDNS:digest></secDNS:dsData>"},
  };
  // The DNS check fails a name server of the new domain, warns of the added
  // one, and fails the DS record: its messages join the seeds.
  registry.setDnsVerdict(false, "ns2.esempio.net", "fail", 0);
  registry.setDnsVerdict(false, "ns3.esempio.net", "warn", 0);
  // Run in this order on one registry: login first, contacts before the domain that names SEED1,
  // the domain's delete before its restore, the contact's delete after that, and logout last. Each
  // command sees the state the earlier ones left.
  const char* const commands[] = {"hello",
                                  "login",
                                  "check-contact",
                                  "create-contact",
                                  "create-registrant",
                                  "info-contact",
                                  "update-contact",
                                  "check-domain",
                                  "create-domain-6dns",
                                  "info-domain",
                                  "update-nameserver",
                                  "update-ds-add",
                                  "update-ds-rem",
                                  "update-ds-remall",
                                  "change-admin-registrant",
                                  "set-status",
                                  "transfer-domain-start",
                                  "transfer-domain-new-registrant",
                                  "polling-request",
                                  "polling-ack",
                                  "delete-domain",
                                  "restore-domain",
                                  "delete-contact",
                                  "new-password",
                                  "logout"};
  for (const char* name : commands) {
    const std::string request = fillTemplate(name, values);
    seed("sandbox", request);
    // While session is empty it serves as the out-parameter itself, so the login's session id
    // lands in it; after that, session outputs go to ignored.
    const std::string answer = registry.handle(request, session, session.empty() ? &session : &ignored, &end);
    answerSeed(answer);
    // One template request per command name, sent as a plain GET with connection close.
    seed("template_request", std::string("GET /nomenta/getXml.asp?comando=") + name +
                                 " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  }
  // Messages of every kind the sandbox queues, as the poll reads them.
  session.clear();
  registry.enqueueSynthetic("DEMO-REG", 5);
  registry.remindPasswords();
  // session was cleared above, so this fresh login after the logout writes its new id into it.
  registry.handle(fillTemplate("login", values), "", &session, &end);
  // At most six polls; each message is acknowledged so the next poll returns the next one, and the
  // loop stops at the first answer without a msgQ id.
  for (int i = 0; i < 6; ++i) {
    const std::string answer = registry.handle(fillTemplate("polling-request", values), session, &ignored, &end);
    answerSeed(answer);
    const std::size_t msgQ = answer.find("<msgQ");
    // The id is searched only after "<msgQ", so an id attribute earlier in the answer is never
    // taken; for `<msgQ count="5" id="12">` value becomes "12".
    const std::size_t id = msgQ == std::string::npos ? msgQ : answer.find("id=\"", msgQ);
    if (id == std::string::npos) break;
    const std::string value = answer.substr(id + 4, answer.find('"', id + 4) - id - 4);
    // Only ID and CLIENTTRID are filled for the acknowledgement.
    registry.handle(fillTemplate("polling-ack", {{"[ID]", value}, {"[CLIENTTRID]", "S"}}), session, &ignored, &end);
  }
  // Requests the template service should refuse: a POST with a body, and a path with "../" on a
  // GET that carries a chunked body.
  seed("template_request", "POST /nomenta/getXml.asp HTTP/1.1\r\nHost: localhost\r\nContent-Length: 4\r\n\r\nabcd");
  seed("template_request",
       "GET /nomenta/getXml.asp?comando=../etc HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"
       "4\r\nabcd\r\n0\r\n\r\n");
  // The same two non-ASCII bytes under each declared charset, an unknown one included.
  for (const char* charset : {"windows-1252", "ISO-8859-1", "utf-16", "shift_jis", "x-unknown"})
    seed("decode", std::string("text/xml; charset=") + charset + "\n<?xml version=\"1.0\"?><epp>\xe8\xe0</epp>");
  // Here the charset is given only by the XML declaration, not by the content type line.
  seed("decode", "text/xml\n<?xml version=\"1.0\" encoding=\"windows-1252\"?><epp>\xe8</epp>");
  // Recipes for the limits target: deep, huge and entity-laden documents.
  for (const std::string& recipe : {std::string("\x00\x00\x40"
                                                "epp",
                                                6),
                                    std::string("\x01\x01\x10"
                                                "msg",
                                                6),
                                    std::string("\x01\x00\x10"
                                                "msg",
                                                6),
                                    std::string("\x02\x05\x03"
                                                "name",
                                                7)})
    seed("limits", recipe);
  // Reports the total number of seeds written across all targets.
  std::printf("%d seeds in %s\n", g_count, argv[1]);
  return 0;
}
