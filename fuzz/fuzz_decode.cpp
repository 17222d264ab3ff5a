// The response decoder: a Content-Type (the input's first line) and a body.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray in(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const qsizetype nl = in.indexOf('\n');
  const QString contentType = QString::fromLatin1(nl < 0 ? QByteArray() : in.left(nl));
  const QByteArray body = nl < 0 ? in : in.mid(nl + 1);
  const QString t = HttpClient::decode(body, contentType);
  fuzz::require(t.size() <= body.size() * 2 + 16, "decoded text bounded by its body");
  return 0;
}
