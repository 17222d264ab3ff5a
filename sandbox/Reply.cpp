/*
 * Writes the XML text of EPP responses. resultMessage gives the English text of a result code.
 * build lays the response out in schema order (result, message queue, resData, extension, trID),
 * and ok, fail and session fill its slots: fail with the wrong value and the registry's reason,
 * session with a 2002 reason code. Each Reply holds one client and one server transaction id, so
 * every answer made from it reports the same pair.
 */
#include "sandbox/Reply.h"

#include "sandbox/Xml.h"

namespace sandbox {

// Codes without a case, such as 2400, fall to the generic "Command failed".
std::string resultMessage(int code) {
  switch (code) {
    case 1000:
      return "Command completed successfully";
    case 1001:
      return "Command completed successfully; action pending";
    case 1300:
      return "Command completed successfully; no messages";
    case 1301:
      return "Command completed successfully; ack to dequeue";
    case 1500:
      return "Command completed successfully; ending session";
    case 2001:
      return "Command syntax error";
    case 2002:
      return "Command use error";
    case 2003:
      return "Required parameter missing";
    case 2004:
      return "Parameter value range error";
    case 2005:
      return "Parameter value syntax error";
    case 2101:
      return "Unimplemented command";
    case 2102:
      return "Unimplemented option";
    case 2106:
      return "Object is not eligible for transfer";
    case 2200:
      return "Authentication error";
    case 2201:
      return "Authorization error";
    case 2202:
      return "Invalid authorization information";
    case 2300:
      return "Object pending transfer";
    case 2301:
      return "Object not pending transfer";
    case 2302:
      return "Object exists";
    case 2303:
      return "Object does not exist";
    case 2304:
      return "Object status prohibits operation";
    case 2305:
      return "Object association prohibits operation";
    case 2306:
      return "Parameter value policy error";
    case 2308:
      return "Data management policy violation";
    default:
      return "Command failed";
  }
}

// inResult, msgQ, resData and extension are inserted verbatim and must already be indented,
// escaped XML; only the clTRID is escaped here. An empty resData or extension leaves its element
// out, and an empty clTRID omits that element.
std::string Reply::build(int code, const std::string& inResult, const std::string& msgQ, const std::string& resData,
                         const std::string& extension) const {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<epp xmlns=\"";
  out += kEpp;
  out += "\">\n  <response xmlns:extepp=\"";
  out += kExtepp;
  out += "\">\n    <result code=\"" + std::to_string(code) + "\">\n      <msg lang=\"en\">" + resultMessage(code) +
         "</msg>\n" + inResult + "    </result>\n";
  out += msgQ;
  if (!resData.empty()) out += "    <resData>\n" + resData + "    </resData>\n";
  if (!extension.empty()) out += "    <extension>\n" + extension + "    </extension>\n";
  out += "    <trID>";
  if (!clTRID_.empty()) out += "<clTRID>" + xmlEscape(clTRID_) + "</clTRID>";
  // The server id is the counter behind a fixed prefix, so 42 gives SANDBOX-42.
  out += "<svTRID>SANDBOX-" + std::to_string(svTRID_) + "</svTRID></trID>\n  </response>\n</epp>\n";
  return out;
}

std::string Reply::ok(int code, const std::string& resData, const std::string& extension,
                      const std::string& msgQ) const {
  return build(code, {}, msgQ, resData, extension);
}

namespace {

// A wrong value is echoed up to 255 characters: a megabyte sent is not a
// megabyte answered.
std::string shortened(const std::string& v) {
  // Counts characters by UTF-8 lead bytes, skipping continuation bytes (10xxxxxx), and cuts at the
  // lead byte of the 256th character so that no sequence is split. A value of 300 ASCII bytes
  // keeps its first 255.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < v.size(); ++i)
    if ((static_cast<unsigned char>(v[i]) & 0xC0) != 0x80 && ++chars > 255) return v.substr(0, i);
  return v;
}

}  // namespace

std::string Reply::fail(const Failure& f) const {
  std::string in;
  // The value block appears when an element or a value is named; an empty namespace is written as
  // an empty element.
  if (!f.element.empty() || !f.value.empty()) {
    in += "      <value>\n        <extepp:wrongValue>\n          <extepp:element>" + xmlEscape(f.element) +
          "</extepp:element>\n          <extepp:namespace>" + xmlEscape(f.ns) +
          "</extepp:namespace>\n          <extepp:value>" + xmlEscape(shortened(f.value)) +
          "</extepp:value>\n        </extepp:wrongValue>\n      </value>\n";
  }
  // A zero reason code means no reason, and the extValue block is left out.
  if (f.reason.code) {
    in += "      <extValue>\n        <value>\n          <extepp:reasonCode>" + std::to_string(f.reason.code) +
          "</extepp:reasonCode>\n        </value>\n        <reason lang=\"" + f.reason.lang + "\">" +
          xmlEscape(f.reason.text) + "</reason>\n      </extValue>\n";
  }
  return build(f.code, in, {}, {}, {});
}

std::string Reply::session(const char* reasonCode, const char* reason) const {
  // Unlike fail, the reason code here is an unprefixed element with xmlns="", and neither argument
  // is escaped, so both must be plain text such as "4015".
  return build(2002,
               std::string("      <extValue>\n        <value>\n          <reasonCode xmlns=\"\">") + reasonCode +
                   "</reasonCode>\n        </value>\n        <reason lang=\"en\">" + reason +
                   "</reason>\n      </extValue>\n",
               {}, {}, {});
}

std::string Reply::echoable(std::string id) {
  // Length is as xmlLength counts it. Outside 3 to 64 the id becomes empty and build writes no
  // clTRID, so a two-character id is dropped.
  const std::size_t n = xmlLength(id, true);
  return n >= 3 && n <= 64 ? id : std::string();
}

}  // namespace sandbox
