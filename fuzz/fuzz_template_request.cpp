// The template service reading whatever reaches its port: the input is sent
// as the raw bytes of a request over TLS. The service must answer or close
// promptly; what it answers is a template exactly as stored, or a refusal
// with one of the statuses the service gives; and it keeps serving a good
// request.
#include "fuzz/FuzzServices.h"
#include "fuzz/RawTls.h"

#include <QDir>
#include <QFile>

#include <set>

namespace {

const std::set<std::string>& templates() {
  static const std::set<std::string>* all = [] {
    auto* s = new std::set<std::string>;
    const QDir dir(QStringLiteral(NOMENTA_SOURCE_DIR "/templates"));
    for (const QString& name : dir.entryList({QStringLiteral("*.xml")})) {
      QFile f(dir.filePath(name));
      if (f.open(QIODevice::ReadOnly)) s->insert(f.readAll().toStdString());
    }
    return s;
  }();
  return *all;
}

// The first answer of what the service sent: its status and body.
bool firstAnswer(const std::string& raw, int* status, std::string* body, bool* head) {
  if (raw.rfind("HTTP/1.1 ", 0) != 0 || raw.size() < 12) return false;
  *status = std::atoi(raw.c_str() + 9);
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  const std::string headers = raw.substr(0, end);
  const auto at = headers.find("\r\nContent-Length: ");
  const std::size_t length = at == std::string::npos ? 0 : std::strtoull(headers.c_str() + at + 18, nullptr, 10);
  *body = raw.substr(end + 4, length);
  *head = body->size() < length;  // an answer to HEAD: the length, no body
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::RawTlsClient client(fuzz::certificates().ca);
  static unsigned runs = 0;
  std::string answer;
  bool timedOut = false;
  const std::string in(reinterpret_cast<const char*>(data), size);
  fuzz::require(client.exchange(fuzz::templateService().port, in, 15, &answer, &timedOut),
                (std::string("TLS session: ") + client.why()).c_str());
  fuzz::require(!timedOut, "the service answers or closes once the request has ended");
  fuzz::require(answer.empty() || answer.rfind("HTTP/1.1 ", 0) == 0, "an HTTP answer or nothing");
  int status = 0;
  std::string body;
  bool head = false;
  if (firstAnswer(answer, &status, &body, &head)) {
    static const std::set<int> refusals = {400, 404, 405, 411, 413, 414, 415, 417, 431, 500, 501, 505};
    if (status == 200 && !head) {
      if (!templates().count(body)) std::fprintf(stderr, "answer:\n%s\n", answer.substr(0, 2000).c_str());
      fuzz::require(templates().count(body) == 1, "a 200 carries a template exactly as stored");
    } else if (status != 200) {
      if (!refusals.count(status)) std::fprintf(stderr, "answer:\n%s\n", answer.substr(0, 2000).c_str());
      fuzz::require(refusals.count(status) == 1, "anything else is a refusal");
      fuzz::require(body.find("<epp") == std::string::npos, "a refusal carries no template");
    }
  }
  if (++runs % 500 == 0) {
    fuzz::require(client.exchange(fuzz::templateService().port,
                                  "GET /nomenta/getXml.asp?comando=hello HTTP/1.1\r\nHost: localhost\r\n"
                                  "Connection: close\r\n\r\n",
                                  8, &answer, &timedOut),
                  "TLS session for a good request");
    fuzz::require(answer.rfind("HTTP/1.1 200", 0) == 0, "a good request is still served");
  }
  return 0;
}
