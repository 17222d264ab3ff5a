// Drains 1000 queued messages from the sandbox registry (poll request + ack
// each) over loopback HTTPS, and prints the rate next to the rate of bare
// request/answer pairs (hello) to the same server. Then, with a state file,
// creates 1000 contacts whose values fill the schema's lengths, and prints
// how long a create takes as the registry grows.
#include "core/HttpClient.h"
#include "sandbox/SandboxServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Returns the text after the first `a`, up to the next `b`, or an empty string when `a` is absent.
// When `b` is missing, `q` is `npos` and `substr` clamps the length, so the rest of `s` comes
// back. Example: `between(" count=\"3\" id=\"17\"", "id=\"", "\"")` gives `17`.
std::string between(const std::string& s, const std::string& a, const std::string& b) {
  const auto p = s.find(a);
  if (p == std::string::npos) return {};
  const auto q = s.find(b, p + a.size());
  return s.substr(p + a.size(), q - p - a.size());
}

}  // namespace

int main() {
  QTemporaryDir dir;
  const std::string certs = dir.path().toStdString();
  // The shell runs `make-certs.sh` to write `server.pem`, `server.key` and `ca.pem` into the
  // temporary folder. Both paths are single-quoted for the shell. A nonzero exit ends the bench
  // before any server starts.
  if (std::system(("'" NOMENTA_SOURCE_DIR "/scripts/make-certs.sh' '" + certs + "'").c_str()) != 0) return 1;

  sandbox::SandboxServer::Options opt;
  opt.cert = certs + "/server.pem";
  opt.key = certs + "/server.key";
  // Port 0 is passed here, so the URLs below read `server.port()` after `bind` instead of this
  // value.
  opt.port = 0;
  sandbox::SandboxServer server(opt);
  std::string error;
  if (!server.bind(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // `listen` blocks on its own thread until `stop()`. The lambda holds `server` by reference, so
  // the server must outlive the `join` further down.
  std::thread t([&] { server.listen(); });

  HttpClient http(QString::fromStdString(certs + "/ca.pem"));
  const QString url = QStringLiteral("https://localhost:%1/epp").arg(server.port());
  const QStringList headers = {QStringLiteral("Content-Type: text/xml; charset=iso8859-1")};
  // Any failed exchange ends the process at once. A broken exchange therefore never counts as a
  // fast one in the timings.
  auto post = [&](const std::string& body) {
    const HttpResponse r = http.post(url, QByteArray::fromStdString(body), headers);
    if (!r.ok) {
      std::fprintf(stderr, "exchange failed: %s\n", r.error.toStdString().c_str());
      std::exit(1);
    }
    return r.text.toStdString();
  };
  const std::string epp = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\">";
  // Login runs once, before either timed loop, so neither timing includes it.
  post(epp +
       "<command><login><clID>DEMO-REG</clID><pw>Demo-pw-1</pw><options><version>1.0</version><lang>it</lang>"
       "</options><svcs><objURI>urn:ietf:params:xml:ns:domain-1.0</objURI></svcs></login><clTRID>B1</clTRID></"
       "command></epp>");

  const int n = 1000;
  QElapsedTimer timer;
  timer.start();
  // Baseline: 1000 single round trips that touch no queue, to set against the poll exchanges.
  for (int i = 0; i < n; ++i) post(epp + "<hello/></epp>");
  const double bareMs = timer.nsecsElapsed() / 1e6;

  server.registry().enqueueSynthetic("DEMO-REG", n);
  int drained = 0;
  timer.restart();
  for (;;) {
    const std::string req = post(epp + "<command><poll op=\"req\"/><clTRID>P</clTRID></command></epp>");
    // The drain stops at the first answer without a `msgQ` element, which means the queue is
    // empty.
    if (req.find("msgQ") == std::string::npos) break;
    // The inner call isolates the attributes of the `msgQ` start tag, so the outer call reads only
    // that tag's `id`. Example: `<msgQ count="3" id="17">` gives ` count="3" id="17"`, then `17`.
    const std::string id = between(between(req, "<msgQ", ">"), "id=\"", "\"");
    post(epp + "<command><poll op=\"ack\" msgID=\"" + id + "\"/><clTRID>A</clTRID></command></epp>");
    ++drained;
  }
  const double drainMs = timer.nsecsElapsed() / 1e6;
  server.stop();
  t.join();

  // Creates with a state file, the registry growing.
  sandbox::SandboxServer::Options sopt = opt;
  // Same certificates and port 0 as before, now with a state file, so every create is written
  // through to it.
  sopt.stateFile = certs + "/state.db";
  sandbox::SandboxServer stored(sopt);
  if (!stored.bind(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::thread st([&] { stored.listen(); });
  HttpClient http2(QString::fromStdString(certs + "/ca.pem"));
  const QString url2 = QStringLiteral("https://localhost:%1/epp").arg(stored.port());
  // Unlike `post`, a failed exchange returns an empty string. The missing `code="1000"` check then
  // reports it as a failed create.
  auto post2 = [&](const std::string& body) {
    const HttpResponse r = http2.post(url2, QByteArray::fromStdString(body), headers);
    return r.ok ? r.text.toStdString() : std::string();
  };
  post2(epp +
        "<command><login><clID>DEMO-REG</clID><pw>Demo-pw-1</pw><options><version>1.0</version><lang>it</lang>"
        "</options><svcs><objURI>urn:ietf:params:xml:ns:contact-1.0</objURI></svcs></login><clTRID>B1</clTRID></"
        "command></epp>");
  // Every free-text field carries 250 characters. The email is 240 characters plus `@example.it`,
  // 251 in all.
  const std::string line(250, 'x');
  std::vector<double> createMs;
  for (int i = 0; i < 1000; ++i) {
    const std::string create =
        epp +
        "<command><create><contact:create xmlns:contact=\"urn:ietf:params:xml:ns:contact-1.0\"><contact:id>GRANDE" +
        std::to_string(i) + "</contact:id><contact:postalInfo type=\"loc\"><contact:name>" + line +
        "</contact:name><contact:org>" + line + "</contact:org><contact:addr><contact:street>" + line +
        "</contact:street><contact:city>" + line + "</contact:city><contact:sp>" + line +
        "</contact:sp><contact:cc>IT</contact:cc></contact:addr></contact:postalInfo><contact:email>" +
        line.substr(0, 240) +
        "@example.it</contact:email><contact:authInfo><contact:pw>Contact-pw1</contact:pw></contact:authInfo>"
        "</contact:create></create><extension><extcon:create xmlns:extcon=\"http://www.nic.it/ITNIC-EPP/extcon-1.0\">"
        "<extcon:consentForPublishing>true</extcon:consentForPublishing></extcon:create></extension>"
        "<clTRID>C1</clTRID></command></epp>";
    // Only the exchange is timed, not the building of the request.
    timer.restart();
    const std::string r = post2(create);
    createMs.push_back(timer.nsecsElapsed() / 1e6);
    // On failure the server is stopped and its thread joined before returning, because destroying
    // a joinable `std::thread` would terminate the program.
    if (r.find("code=\"1000\"") == std::string::npos) {
      std::fprintf(stderr, "create %d failed: %s\n", i, r.substr(0, 400).c_str());
      stored.stop();
      st.join();
      return 1;
    }
  }
  stored.stop();
  st.join();
  // Averages `createMs` over the range [from, to). It assumes all 1000 creates ran, which holds
  // because any failure has already returned.
  auto mean = [&](int from, int to) {
    double sum = 0;
    for (int i = from; i < to; ++i) sum += createMs[static_cast<std::size_t>(i)];
    return sum / (to - from);
  };

  const double bareRate = n / (bareMs / 1000.0);
  const double msgRate = drained / (drainMs / 1000.0);
  std::printf("messages drained: %d in %.0f ms: %.0f messages/s (%.0f exchanges/s)\n", drained, drainMs, msgRate,
              2 * msgRate);
  std::printf("bare hello pairs: %d in %.0f ms: %.0f pairs/s\n", n, bareMs, bareRate);
  // Example: 5000 bare pairs/s against 2000 messages/s prints 2.50.
  std::printf("a drained message takes the time of %.2f bare pairs (it is two exchanges: request and ack)\n",
              bareRate / msgRate);
  std::printf("contact creates with a state file: %.2f ms each for the first 40, %.2f ms each past 960 contacts\n",
              mean(0, 40), mean(960, 1000));
  // Exits with 1 when fewer than `n` messages came out of the queue.
  return drained == n ? 0 : 1;
}
