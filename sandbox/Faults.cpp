// Faults on request, for tests: the next requests are delayed, dropped,
// answered with an HTTP error or with bytes that are not XML, find their
// session expired, or stall (not executed, and answered only after the delay,
// with an HTTP error: a registry that hangs).
#include "sandbox/ServerImpl.h"

namespace sandbox {

std::pair<std::string, int> SandboxServer::Impl::takeFault() {
  std::lock_guard<std::mutex> lock(faultMu);
  if (faultCount <= 0) return {};
  if (faultSkip > 0) {
    --faultSkip;
    return {};
  }
  --faultCount;
  return {faultKind, faultMs};
}

bool SandboxServer::Impl::setFault(const std::string& kind, int count, int ms, int skip) {
  if (kind != "delay" && kind != "drop" && kind != "http500" && kind != "garbage" && kind != "expire" &&
      kind != "stall")
    return false;
  std::lock_guard<std::mutex> lock(faultMu);
  faultKind = kind;
  faultSkip = skip;
  faultCount = count;
  faultMs = ms;
  return true;
}

void SandboxServer::Impl::clearFault() {
  std::lock_guard<std::mutex> lock(faultMu);
  faultCount = 0;
}

bool SandboxServer::Impl::answerWithFault(const std::string& kind, services::Response& res) {
  if (kind == "drop") {
    // Headers go out, the body never does: the connection closes mid-answer.
    res.contentType = "text/xml; charset=UTF-8";
    res.breakOff = true;
    return true;
  }
  if (kind == "http500" || kind == "stall") {
    res.status = 500;
    res.body =
        "<!DOCTYPE html>\n<html><head><title>500 Internal Server Error</title></head>"
        "<body><h1>Internal Server Error</h1><p>The server encountered an error.<br></p></body></html>\n";
    res.contentType = "text/html; charset=UTF-8";
    return true;
  }
  if (kind == "garbage") {
    res.body = std::string("\x00\x01garbage \xff\xfe <<<not xml", 24);
    res.contentType = "text/xml; charset=UTF-8";
    return true;
  }
  return false;
}

}  // namespace sandbox
