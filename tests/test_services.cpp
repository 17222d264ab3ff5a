// Both HTTPS services, the real binaries, against clients that misbehave on
// purpose: what they send is bounded, refused early, or timed out, and an
// honest client is still served at once.
#include "tests/support/EppText.h"
#include "tests/support/HostileClients.h"
#include "tests/support/ServiceProcesses.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Growth of a service's resident memory, checked against a bound. Under the
// sanitizers the figure measures the sanitizer (its quarantine keeps freed
// memory resident): only the plain build checks it.
void grewLessThan(long long pid, long before, long boundKb, const std::string& what) {
#ifdef NOMENTA_SANITIZED
  (void)pid, (void)before, (void)boundKb, (void)what;
#else
  EXPECT_LT(residentKb(pid) - before, boundKb) << what;
#endif
}

const std::string kHello = "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><hello/></epp>";

std::string postHead(const std::string& method, const std::string& path, const std::string& extra) {
  return method + " " + path + " HTTP/1.1\r\nHost: localhost\r\n" + extra + "\r\n";
}

std::string helloRequest() {
  return postHead("POST", "/epp",
                  "Content-Type: text/xml\r\nContent-Length: " + std::to_string(kHello.size()) + "\r\n") +
         kHello;
}

// Both services on one certificate: the sandbox, and the template service
// with the project's templates plus one of 8 MB.
struct Services {
  QTemporaryDir dir;
  SandboxProcess sandbox;
  std::unique_ptr<TemplateServiceProcess> templates;
  std::string ca;
  Services() {
    const QString folder = dir.path() + QStringLiteral("/templates");
    QDir().mkpath(folder);
    for (const QString& name : QDir(QString::fromStdString(sourceDir() + "/templates")).entryList({"*.xml"}))
      QFile::copy(QString::fromStdString(sourceDir() + "/templates/") + name, folder + QLatin1Char('/') + name);
    QFile big(folder + QStringLiteral("/grande.xml"));
    big.open(QIODevice::WriteOnly);
    big.write(QByteArray(8 << 20, 'x'));
    big.close();
    templates = std::make_unique<TemplateServiceProcess>(sandbox.tls(), folder.toStdString());
    ca = sandbox.tls().caPem;
  }
  int templatePort() const { return templates->port(); }
};

// An honest client's hello and a template, each answered within a second;
// the best of three tries, so that one slow moment of a busy machine is no
// failure, while a starved service fails all three.
void servedAtOnce(const Services& s, const char* what) {
  for (const bool sandbox : {true, false}) {
    long best = 1 << 30;
    int status = 0;
    for (int i = 0; i < 3 && best >= 1000; ++i) {
      const auto t0 = Clock::now();
      const auto a =
          sandbox ? rawRequest(s.sandbox.port(), s.ca, helloRequest(), 1)
                  : rawRequest(s.templatePort(), s.ca, postHead("GET", "/nomenta/getXml.asp?comando=hello", ""), 1);
      status = a.status;
      if (a.status == 200)
        best = std::min<long>(
            best, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count()));
    }
    EXPECT_EQ(status, 200) << what << (sandbox ? " (sandbox)" : " (templates)");
    EXPECT_LT(best, 1000) << what << (sandbox ? " (sandbox)" : " (templates)");
  }
}

TEST(Services, MethodsAndPathsNotServedAreRefusedBeforeTheirBody) {
  Services s;
  struct Case {
    bool sandbox;
    std::string method, path, extra;
    int status;
  };
  const std::string big = "Content-Length: 20971520\r\n";
  const std::string chunked = "Transfer-Encoding: chunked\r\n";
  const std::vector<Case> cases = {
      {false, "PRI", "/nomenta/getXml.asp", big, 405},
      {false, "FOO", "/nomenta/getXml.asp", chunked, 405},
      {false, "POST", "/nomenta/getXml.asp", big, 405},
      {false, "PUT", "/altro", big, 404},
      {true, "PRI", "/epp", big, 405},
      {true, "BREW", "/epp", big + "Content-Encoding: gzip\r\n", 405},
      {true, "GET", "/epp", "", 405},
      {true, "DELETE", "/control/reset", big, 405},
      {true, "PATCH", "/nessuno", chunked, 404},
      {true, "POST", "/epp", big, 413},
  };
  for (const Case& c : cases) {
    const int port = c.sandbox ? s.sandbox.port() : s.templatePort();
    const long long pid = c.sandbox ? s.sandbox.pid() : s.templates->pid();
    const long before = residentKb(pid);
    TlsConnection conn(port, s.ca);
    ASSERT_TRUE(conn.send(postHead(c.method, c.path, c.extra))) << c.method;
    // The answer comes before any of the body is sent.
    const auto a = conn.read(5);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.path;
    if (c.status == 405) {
      EXPECT_FALSE(a.header("Allow").empty()) << c.method;
    }
    // The 20 MB follow anyway; the service reads none of them.
    const std::string block(1 << 20, c.extra == chunked ? '0' : 'x');
    for (int i = 0; i < 20 && conn.send(block); ++i) {
    }
    EXPECT_TRUE(conn.closedByServer(5000)) << c.method << " " << c.path;
    grewLessThan(pid, before, 20 * 1024, c.method + " " + c.path);
  }
  // Paths match literally: a dot is a dot.
  EXPECT_EQ(rawRequest(s.templatePort(), s.ca, postHead("GET", "/nomenta/getXmlXasp?comando=hello", "")).status, 404);
  EXPECT_EQ(rawRequest(s.templatePort(), s.ca, postHead("GET", "/nomenta/getXml.aspx?comando=hello", "")).status, 404);
  // A route's own method still works, and GET serves HEAD too.
  EXPECT_EQ(rawRequest(s.sandbox.port(), s.ca, helloRequest()).status, 200);
  const auto head = rawRequest(s.templatePort(), s.ca, postHead("HEAD", "/nomenta/getXml.asp?comando=hello", ""));
  EXPECT_EQ(head.status, 200);
}

TEST(Services, OversizedHeadersGet431) {
  Services s;
  for (const bool sandbox : {true, false}) {
    const int port = sandbox ? s.sandbox.port() : s.templatePort();
    const long long pid = sandbox ? s.sandbox.pid() : s.templates->pid();
    const long before = residentKb(pid);
    std::string many;
    for (int i = 0; many.size() < 64 * 1024; ++i) many += "X-H" + std::to_string(i) + ": valore\r\n";
    const std::string one = "X-Lunga: " + std::string(64 * 1024, 'a') + "\r\n";
    for (const std::string& headers : {many, one}) {
      const auto a = rawRequest(port, s.ca, postHead("GET", "/nomenta/getXml.asp?comando=hello", headers));
      EXPECT_EQ(a.status, 431) << (sandbox ? "sandbox" : "templates") << " " << headers.size();
    }
    // The answer comes as soon as the head outgrows its limit, not after the
    // whole head: a client that pauses halfway finds it waiting, and the
    // rest of its head meets a closed connection.
    {
      TlsConnection conn(port, s.ca);
      ASSERT_TRUE(conn.send(postHead("GET", "/nomenta/getXml.asp?comando=hello", many).substr(0, 48 * 1024)));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      conn.send(many);  // fails, or is thrown away: the answer was given
      EXPECT_EQ(conn.read(5).status, 431) << (sandbox ? "sandbox" : "templates") << " paused";
    }
    // A request line longer than the connection's memory is refused alike.
    const auto line =
        rawRequest(port, s.ca, postHead("GET", "/nomenta/getXml.asp?comando=" + std::string(70000, 'a'), ""));
    EXPECT_TRUE(line.status == 414 || line.status == 431) << line.status;
    grewLessThan(pid, before, 4 * 1024, "headers");
  }
  servedAtOnce(s, "after oversized headers");
}

TEST(Services, RangesAreIgnored) {
  Services s;
  std::string ranges = "Range: bytes=0-0";
  for (int i = 1; i < 1000; ++i) ranges += "," + std::to_string(i * 7) + "-" + std::to_string(i * 7 + 3);
  ranges += "\r\n";
  const long before = residentKb(s.templates->pid());
  const auto a = rawRequest(s.templatePort(), s.ca, postHead("GET", "/nomenta/getXml.asp?comando=grande", ranges), 30);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body.size(), 8u << 20);
  EXPECT_EQ(a.header("Content-Range"), "");
  grewLessThan(s.templates->pid(), before, 4 * 1024, "ranges");
  const std::string hello =
      postHead("POST", "/epp",
               "Content-Type: text/xml\r\n" + ranges + "Content-Length: " + std::to_string(kHello.size()) + "\r\n") +
      kHello;
  const auto h = rawRequest(s.sandbox.port(), s.ca, hello);
  EXPECT_EQ(h.status, 200);
  EXPECT_NE(h.body.find("<greeting>"), std::string::npos);
}

TEST(Services, MultipartAndMissingLengthsAreRefused) {
  Services s;
  const std::string form = "--b\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\n" + kHello + "\r\n--b--\r\n";
  const std::string multipart =
      "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " + std::to_string(form.size()) + "\r\n";
  EXPECT_EQ(rawRequest(s.sandbox.port(), s.ca, postHead("POST", "/epp", multipart) + form).status, 415);
  EXPECT_EQ(rawRequest(s.sandbox.port(), s.ca, postHead("POST", "/control/enqueue?clID=DEMO-REG&n=1", multipart) + form)
                .status,
            415);
  EXPECT_EQ(
      rawRequest(s.templatePort(), s.ca, postHead("GET", "/nomenta/getXml.asp?comando=hello", multipart) + form).status,
      415);
  // A control command without a length: 411, and nothing is done.
  const auto a = rawRequest(s.sandbox.port(), s.ca, postHead("POST", "/control/enqueue?clID=DEMO-REG&n=3", ""));
  EXPECT_EQ(a.status, 411);
  EXPECT_EQ(s.sandbox.control("queue?clID=DEMO-REG").text.trimmed(), QStringLiteral("0"));
  // With a length of nothing, it is done.
  EXPECT_EQ(rawRequest(s.sandbox.port(), s.ca,
                       postHead("POST", "/control/enqueue?clID=DEMO-REG&n=3", "Content-Length: 0\r\n"))
                .status,
            200);
  EXPECT_EQ(s.sandbox.control("queue?clID=DEMO-REG").text.trimmed(), QStringLiteral("3"));
}

TEST(Services, StuckHandshakesLeaveOthersServed) {
  Services s;
  StuckHandshakes sandboxStuck(s.sandbox.port(), 200);
  StuckHandshakes templatesStuck(s.templatePort(), 200);
  ASSERT_EQ(sandboxStuck.open(), 200);
  ASSERT_EQ(templatesStuck.open(), 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  servedAtOnce(s, "200 stuck handshakes");
}

TEST(Services, SlowlorisClientsLeaveOthersServedAndRunOutOfTime) {
  Services s;
  Slowloris sandboxSlow(s.sandbox.port(), s.ca, 200, "/epp", 1000);
  Slowloris templatesSlow(s.templatePort(), s.ca, 200, "/nomenta/getXml.asp?comando=hello", 1000);
  ASSERT_EQ(sandboxSlow.open(), 200);
  ASSERT_EQ(templatesSlow.open(), 200);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  servedAtOnce(s, "200 slowloris clients");
  // Each sends a byte a second, so idleness never ends them: the request's
  // own deadline (10 s from its first byte) does.
  for (int waited = 0; waited < 16 && (sandboxSlow.closed() < 200 || templatesSlow.closed() < 200); ++waited)
    std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(sandboxSlow.closed(), 200);
  EXPECT_EQ(templatesSlow.closed(), 200);
}

TEST(Services, SlowReadersOfALargeAnswerLeaveOthersServed) {
  Services s;
  const long before = residentKb(s.templates->pid());
  SlowReaders readers(s.templatePort(), s.ca, 50, "/nomenta/getXml.asp?comando=grande");
  ASSERT_EQ(readers.open(), 50);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  servedAtOnce(s, "50 slow readers");
  // The answer is read from its file as each reader takes it: 50 readers of
  // 8 MB hold far less than 50 copies.
  grewLessThan(s.templates->pid(), before, 40 * 1024, "slow readers");
}

}  // namespace
