#include "tests/support/TestTls.h"

#include <cstdlib>
#include <stdexcept>

std::string sourceDir() { return NOMENTA_SOURCE_DIR; }

TlsFiles makeTls(const std::string& dir) {
  const std::string cmd = "'" + sourceDir() + "/scripts/make-certs.sh' '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("make-certs.sh failed");
  return {dir, dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
}
