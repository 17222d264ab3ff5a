/*
 * Serves XML template files over HTTPS through a single GET route on an HttpsServer. The
 * constructor normalises the base path; bind builds the server, adds the route and starts it, and
 * port, listen and stop act on that server only after bind has created it. The handler maps the
 * comando parameter to a file in the templates folder once validName has limited it to characters
 * that cannot leave that folder.
 */
#include "templateservice/TemplateServer.h"

#include "services/HttpsServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Templates are fetched with GET: a request body has no use here, and none
// larger than a few kilobytes is read.
constexpr std::size_t kMaxBody = 16 * 1024;
}  // namespace

struct TemplateServer::Impl {
  Options opt;
  std::unique_ptr<services::HttpsServer> server;
};

TemplateServer::TemplateServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->opt = std::move(options);
  // Makes the base start and end with '/': "" becomes "/", "x" becomes "/x/".
  if (impl_->opt.base.empty() || impl_->opt.base.front() != '/') impl_->opt.base.insert(0, "/");
  if (impl_->opt.base.back() != '/') impl_->opt.base.push_back('/');
}

TemplateServer::~TemplateServer() = default;

bool TemplateServer::validName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

bool TemplateServer::bind(std::string* error) {
  services::HttpsServer::Options o;
  o.certFile = impl_->opt.cert;
  o.keyFile = impl_->opt.key;
  o.host = impl_->opt.host;
  o.port = impl_->opt.port;
  impl_->server = std::make_unique<services::HttpsServer>(o);
  const std::string dir = impl_->opt.templatesDir;
  services::Route r;
  r.path = impl_->opt.base + "getXml.asp";
  r.methods = {"GET"};
  r.maxBody = kMaxBody;
  // The folder is captured by value, so the handler does not touch Impl while it runs.
  r.handler = [dir](const services::Request& req, services::Response& res) {
    const std::string name = req.param("comando");
    if (!validName(name)) {
      res.text(404, "Modello sconosciuto.\n");
      return;
    }
    // O_CLOEXEC keeps the descriptor out of any child process started meanwhile.
    const int fd = ::open((dir + "/" + name + ".xml").c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // A directory or any other non-regular file under that name is answered as unknown too.
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) ::close(fd);
      res.text(404, "Modello sconosciuto: " + name + "\n");
      return;
    }
    res.file = fd;  // read as the client reads
    res.contentType = "text/xml; charset=UTF-8";
    res.headers.emplace_back("Cache-Control", "no-store");
  };
  impl_->server->route(std::move(r));
  return impl_->server->start(error);
}

// 0 until bind has created the server.
int TemplateServer::port() const { return impl_->server ? impl_->server->port() : 0; }

void TemplateServer::listen() {
  if (impl_->server) impl_->server->wait();
}

void TemplateServer::stop() {
  if (impl_->server) impl_->server->stop();
}
