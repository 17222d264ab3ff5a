// The services' limits and the client's answer cap under fuzzing: the input
// is a recipe (its first byte chooses, the next three size and shape it).
//  - bodies around the services' limits, declared or chunked, to the sandbox
//    (1 MB) and the template service (16 KB): refused past the limit;
//  - any method: those a path does not serve are refused before their body;
//  - slow requests, written in pieces with pauses, and connections held in
//    the handshake, in the middle of a head or by a reader that never reads,
//    while another client must still be served promptly;
//  - answers around the client's 16 MB cap, plain or gzip: refused past it.
#include "core/HttpClient.h"
#include "fuzz/FuzzServices.h"
#include "fuzz/RawTls.h"
#include "tests/support/HostileClients.h"

#include "services/HttpsServer.h"

#include <zlib.h>

#include <QElapsedTimer>

#include <atomic>
#include <string>
#include <vector>

namespace {

// An HTTPS server whose answer the recipe sets: its size and whether gzip.
struct AnswerServer {
  services::HttpsServer server;
  int port = 0;
  std::atomic<size_t> size{0};
  std::atomic<bool> gzip{false};
  static services::HttpsServer::Options options() {
    services::HttpsServer::Options o;
    o.certFile = fuzz::certificates().cert;
    o.keyFile = fuzz::certificates().key;
    return o;
  }
  AnswerServer() : server(options()) {
    services::Route r;
    r.path = "/epp";
    r.methods = {"POST"};
    r.maxBody = 1 << 16;
    r.handler = [this](const services::Request&, services::Response& res) {
      const size_t n = size.load();
      res.contentType = "text/xml";
      if (gzip.load()) {
        // The body as it travels: gzip of n spaces, a few kilobytes for megabytes.
        const std::string plain(n, ' ');
        z_stream z{};
        deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
        std::string packed(deflateBound(&z, plain.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
        z.avail_in = static_cast<uInt>(plain.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(z.total_out);
        deflateEnd(&z);
        res.headers.emplace_back("Content-Encoding", "gzip");
        res.body = std::move(packed);
      } else {
        res.body.assign(n, 'x');
      }
    };
    server.route(std::move(r));
    std::string error;
    fuzz::require(server.start(&error), "answer server binds");
    port = server.port();
  }
};

AnswerServer& answers() {
  static AnswerServer* s = new AnswerServer;
  return *s;
}

std::string post(const std::string& path, const std::string& body, bool chunked, size_t chunk,
                 const std::string& method = "POST") {
  std::string r =
      method + " " + path + " HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/xml\r\nConnection: close\r\n";
  if (!chunked) return r + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  r += "Transfer-Encoding: chunked\r\n\r\n";
  char size[32];
  for (size_t at = 0; at < body.size(); at += chunk) {
    const size_t n = std::min(chunk, body.size() - at);
    std::snprintf(size, sizeof size, "%zx\r\n", n);
    r += size + body.substr(at, n) + "\r\n";
  }
  return r + "0\r\n\r\n";
}

int status(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.substr(9, 3).c_str());
}

const char* const kHello = "<epp xmlns=\"urn:ietf:params:xml:ns:epp-1.0\"><hello/></epp>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static fuzz::RawTlsClient client(fuzz::certificates().ca);
  const unsigned n = static_cast<unsigned>(data[1]) << 8 | data[2];
  const uint8_t flags = data[3];
  std::string answer;
  bool timedOut = false;
  switch (data[0] % 4) {
    case 0:
    case 1: {  // a body around a service's limit, with any method
      static const char* const methods[] = {"POST", "POST", "PUT", "PATCH", "DELETE", "PRI", "GET", "FOO", "OPTIONS"};
      const std::string method = methods[(flags >> 4) % 9];
      const bool sandbox = data[0] % 4 == 0;
      const size_t limit = sandbox ? (1u << 20) : (16u << 10);
      const size_t length = sandbox ? static_cast<size_t>(n) * 32 : static_cast<size_t>(n);  // up to 2 MB / 64 KB
      const std::string body = std::string(kHello) + std::string(length, ' ');
      const bool chunked = flags & 1;
      const std::string request =
          post(sandbox ? "/epp" : "/nomenta/getXml.asp", body, chunked, 64 + ((flags >> 1) & 7) * 97, method);
      const int port = sandbox ? fuzz::sandboxService().port : fuzz::templateService().port;
      fuzz::require(client.exchange(port, request, 20, &answer, &timedOut),
                    (std::string("TLS session: ") + client.why()).c_str());
      fuzz::require(!timedOut, "an answer or a close, promptly");
      const int code = status(answer);
      const bool served = sandbox ? method == "POST" : method == "GET";
      if (!served) {
        fuzz::require(code == 405 || code == 0, "a method the path does not serve: 405 before the body");
        break;
      }
      if (code != 200 && code != 413 && code != 404)
        std::fprintf(stderr, "body of %zu bytes (%s): status %d, answer \"%s\"\n", body.size(),
                     chunked ? "chunked" : "declared", code, answer.substr(0, 200).c_str());
      if (body.size() > limit) fuzz::require(code == 413 || code == 0, "refused past the limit");
      if (sandbox && body.size() <= limit) fuzz::require(code == 200, "the registry answers within the limit");
      break;
    }
    case 2: {  // slow and held clients while another client is served
      const std::string request = post("/epp", kHello, false, 1);
      const size_t pieces = 2 + flags % 7;
      const int pause = static_cast<int>(n % 151);  // ms between the pieces of the slow request
      std::vector<std::string> parts;
      for (size_t i = 0; i < pieces; ++i) {
        const size_t from = request.size() * i / pieces, to = request.size() * (i + 1) / pieces;
        parts.push_back(request.substr(from, to - from));
      }
      // Held connections: some stuck in the handshake, some with half a
      // request's head, some that asked and never read.
      const int held = (n >> 8) % 64;
      StuckHandshakes stuck(fuzz::sandboxService().port, (held + 2) / 3);
      std::vector<std::unique_ptr<TlsConnection>> halves;
      for (int i = 0; i < held; ++i) {
        if (i % 3 == 0) continue;  // the stuck ones
        const bool sandbox = i % 3 == 1;
        auto c = std::make_unique<TlsConnection>(sandbox ? fuzz::sandboxService().port : fuzz::templateService().port,
                                                 fuzz::certificates().ca, 5);
        c->send(sandbox ? "POST /epp HTTP/1.1\r\nHost: l"
                        : "GET /nomenta/getXml.asp?comando=create-domain-6dns HTTP/1.1\r\nHost: l\r\n\r\n");
        halves.push_back(std::move(c));
      }
      std::atomic<bool> served{false};
      std::thread other([&] {
        fuzz::RawTlsClient c(fuzz::certificates().ca);
        std::string a;
        bool t = false;
        QElapsedTimer clock;
        clock.start();
        c.exchange(fuzz::sandboxService().port, post("/epp", kHello, false, 1), 10, &a, &t);
        served = status(a) == 200 && clock.elapsed() < 3000;
      });
      fuzz::require(client.exchange(fuzz::sandboxService().port, parts, pause, 20, &answer, &timedOut),
                    (std::string("TLS session: ") + client.why()).c_str());
      other.join();
      fuzz::require(status(answer) == 200, "the slow request is answered");
      fuzz::require(served.load(), "another client is served meanwhile");
      break;
    }
    default: {  // an answer around the client's cap
      static HttpClient http(QString::fromStdString(fuzz::certificates().ca));
      const qsizetype cap = HttpClient::kMaxBody;
      const size_t length = static_cast<size_t>(n) * 512;  // up to 32 MB
      answers().size = length;
      answers().gzip = flags & 1;
      const HttpResponse r = http.post(QStringLiteral("https://localhost:%1/epp").arg(answers().port), "<epp/>", {});
      fuzz::require(r.body.size() <= cap, "no more than the cap is kept");
      if (r.ok != (static_cast<qsizetype>(length) <= cap))
        std::fprintf(stderr, "answer of %zu bytes: %s\n", length, r.error.toUtf8().constData());
      fuzz::require(r.ok == (static_cast<qsizetype>(length) <= cap), "refused exactly past the cap");
      break;
    }
  }
  return 0;
}
