#include "tests/support/HostileClients.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

SilentConnections::SilentConnections(int port, int count) {
  for (int i = 0; i < count; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) continue;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
      fds_.push_back(fd);
    else
      ::close(fd);
  }
}

SilentConnections::~SilentConnections() {
  for (int fd : fds_) ::close(fd);
}

int postChunked(int port, const std::string& caPem, const std::string& path, std::size_t bytes) {
  httplib::SSLClient client("localhost", port);
  client.set_ca_cert_path(caPem.c_str());
  client.enable_server_certificate_verification(true);
  client.set_read_timeout(10, 0);
  client.set_write_timeout(10, 0);
  const std::string block(64 * 1024, 'x');
  auto res = client.Post(
      path.c_str(),
      [&](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= bytes) {
          sink.done();
          return true;
        }
        const std::size_t n = std::min(block.size(), bytes - offset);
        return sink.write(block.data(), n);
      },
      "text/xml");
  return res ? res->status : 0;
}
