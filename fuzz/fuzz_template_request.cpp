// The template service reading whatever reaches its port: the input is sent
// as the raw bytes of a request over TLS. The service must answer or close
// promptly, and keep serving a good request.
#include "fuzz/FuzzServices.h"
#include "fuzz/RawTls.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::RawTlsClient client(fuzz::certificates().ca);
  static unsigned runs = 0;
  std::string answer;
  bool timedOut = false;
  const std::string in(reinterpret_cast<const char*>(data), size);
  fuzz::require(client.exchange(fuzz::templateService().port, in, 8, &answer, &timedOut),
                (std::string("TLS session: ") + client.why()).c_str());
  fuzz::require(!timedOut, "the service answers or closes once the request has ended");
  fuzz::require(answer.empty() || answer.rfind("HTTP/1.1 ", 0) == 0, "an HTTP answer or nothing");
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
