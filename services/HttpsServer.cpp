/*
 * Serves HTTPS on a libmicrohttpd daemon whose callbacks all lead into Impl, the state a server
 * shares between the daemon's threads and a keeper thread. start() reads the PEM files, resolves
 * the address and starts the daemon. connectionNotice, uriLogged and completed move a
 * per-connection deadline in conns, while accessHandler drives onRequest, which checks the head
 * first, gathers the body next and runs the route's handler last. A delayed answer waits in held
 * with its connection suspended until the keeper resumes it, and the keeper also shuts sockets
 * past their deadline. stop() wakes wait() through a pipe, and end() tears down in order.
 */
#include "services/HttpsServer.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace services {

namespace {

using Clock = std::chrono::steady_clock;

bool sameText(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// A connection, from its opening to its closing.
struct Conn {
  // Socket descriptor, -1 when libmicrohttpd gave none; the keeper only shuts connections that
  // have one.
  int fd = -1;
  // When the keeper cuts the connection; max means no limit, as while a handler runs.
  Clock::time_point deadline = Clock::time_point::max();
  // Answers sent on this connection, counted by lastOnConnection against maxRequests.
  unsigned served = 0;
};

// A request, from its request line to its answer.
struct Exchange {
  std::string target;  // as sent, query included
  std::vector<std::pair<std::string, std::string>> headers;
  // Set on the first onRequest call, so begin() runs once per request.
  bool begun = false;
  // The body passed its route's maxBody: the rest is read and dropped, and 413 goes out at the
  // end.
  bool tooLarge = false;
  // Points into Impl::routes; null until begin() accepts the request.
  const Route* route = nullptr;
  std::string body;
  std::unique_ptr<Response> held;  // an answer waiting for its delay
};

// An empty file counts as a failure, so start() refuses an empty certificate or key just like a
// missing one.
bool readFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return !out->empty();
}

// Connections need descriptors: take all the system allows this process.
void raiseDescriptorLimit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < rl.rlim_max) {
    rl.rlim_cur = rl.rlim_max;
    setrlimit(RLIMIT_NOFILE, &rl);
  }
}

// The soft descriptor limit, capped at 2^20 (1048576), which also stands for an unlimited or
// unreadable limit; start() keeps 32 of it back from connections.
unsigned descriptorLimit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 1u << 20;
  return static_cast<unsigned>(std::min<rlim_t>(rl.rlim_cur, 1u << 20));
}

// Names and values with their lengths: "%00" in a query is a NUL inside the
// value, not its end.
MHD_Result collect(void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value, size_t valueSize) {
  // cls is the vector handed to MHD_get_connection_values_n; a missing key or value becomes an
  // empty string, and MHD_YES keeps the iteration going.
  auto* out = static_cast<std::vector<std::pair<std::string, std::string>>*>(cls);
  out->emplace_back(key ? std::string(key, keySize) : std::string(), value ? std::string(value, valueSize) : "");
  return MHD_YES;
}

// Ends the content with an error at its first call, so the headers go out and the connection
// closes before any body byte.
ssize_t breakOff(void*, uint64_t, char*, size_t) { return MHD_CONTENT_READER_END_WITH_ERROR; }

}  // namespace

// Linear, case-insensitive and in the order sent: with "Accept: a" then "accept: b",
// header("ACCEPT") gives "a".
std::string Request::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (sameText(k, name.c_str())) return v;
  return {};
}

// Empty both for an absent name and for an empty value; hasParam tells them apart.
std::string Request::param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

bool Request::loopback() const {
  return remoteAddr.rfind("127.", 0) == 0 || remoteAddr == "::1" || remoteAddr.rfind("::ffff:127.", 0) == 0;
}

struct HttpsServer::Impl {
  Options opt;
  std::vector<Route> routes;
  std::string cert, key;
  MHD_Daemon* daemon = nullptr;
  int port = 0;
  // setKeepAlive may change these while the daemon's threads read them; begin() and answered()
  // read idle, lastOnConnection reads maxRequests.
  std::atomic<unsigned> idle{5};
  std::atomic<unsigned> maxRequests{0};
  // Both ends stay -1 when the constructor's pipe2 fails; then wait() returns at once and stop()
  // writes nothing.
  int wake[2] = {-1, -1};  // stop() writes a byte, wait() reads it

  // Open connections, for the deadlines; the notifications of the server's
  // threads and the keeper share it.
  std::mutex connMu;
  std::map<MHD_Connection*, Conn> conns;
  // Answers held back: a handler suspends its connection and files it here.
  std::mutex heldMu;
  // Ordered by due time so the keeper takes the earliest first; equal times may repeat.
  std::multimap<Clock::time_point, MHD_Connection*> held;
  bool ending = false;  // under heldMu: no more connections are set aside
  std::condition_variable_any keeperCv;
  std::thread keeper;
  std::atomic<bool> keeperStop{false};

  // --- the connection's life ---
  void opened(MHD_Connection* c) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    std::lock_guard<std::mutex> lock(connMu);
    Conn& k = conns[c];
    k.fd = info ? info->connect_fd : -1;
    // The first deadline counts from the connection, so the handshake and the first request share
    // requestSeconds: with 10, a request line at t=4 leaves the deadline at 10, not 14.
    k.deadline = Clock::now() + std::chrono::seconds(opt.requestSeconds);
  }
  void closed(MHD_Connection* c) {
    std::lock_guard<std::mutex> lock(connMu);
    conns.erase(c);
  }
  // A request line arrived: the request must end within its time.
  void requestLine(MHD_Connection* c) {
    std::lock_guard<std::mutex> lock(connMu);
    auto it = conns.find(c);
    // The min keeps an earlier deadline: after an answer at t=0 with idle 5 and requestSeconds 10
    // it is 15; a request line at t=3 lowers it to 13, one at t=7 leaves it at 15.
    if (it != conns.end())
      it->second.deadline = std::min(it->second.deadline, Clock::now() + std::chrono::seconds(opt.requestSeconds));
  }
  // The body is in: from now on the answer's time counts, not the request's.
  void bodyIn(MHD_Connection* c) {
    // Called just before the handler runs, so neither the handler's time nor a delayed answer is
    // cut by the keeper.
    std::lock_guard<std::mutex> lock(connMu);
    auto it = conns.find(c);
    if (it != conns.end()) it->second.deadline = Clock::time_point::max();
  }
  // An answer went out: the next request line must come within the idle
  // time, and the request itself within its own.
  void answered(MHD_Connection* c) {
    std::lock_guard<std::mutex> lock(connMu);
    auto it = conns.find(c);
    // idle is read when the answer goes out, so a setKeepAlive takes effect from the next wait on.
    if (it != conns.end()) it->second.deadline = Clock::now() + std::chrono::seconds(idle.load() + opt.requestSeconds);
  }
  // Whether this answer is the last the connection gives.
  bool lastOnConnection(MHD_Connection* c) {
    const unsigned most = maxRequests.load();
    std::lock_guard<std::mutex> lock(connMu);
    auto it = conns.find(c);
    if (it == conns.end()) return false;
    // Counts every answer sent, refusals and 500s included: with maxRequests 3 the third carries
    // Connection: close, with 0 none does.
    ++it->second.served;
    return most > 0 && it->second.served >= most;
  }

  // The keeper: closes the connections past their deadline and brings back
  // the ones whose answer has waited long enough.
  void keep() {
    // The wait needs a lock of its own; the watched state is guarded by connMu and heldMu, taken
    // one at a time below.
    std::mutex sleepMu;
    std::unique_lock<std::mutex> sleep(sleepMu);
    while (!keeperStop.load()) {
      const auto now = Clock::now();
      {
        std::lock_guard<std::mutex> lock(connMu);
        for (auto& [c, k] : conns)
          if (k.deadline <= now && k.fd >= 0) {
            ::shutdown(k.fd, SHUT_RDWR);  // the server's thread sees the end and closes it
            // Set to max so each connection is shut once, not on every tick until it is gone.
            k.deadline = Clock::time_point::max();
          }
      }
      std::vector<MHD_Connection*> due;
      // Wakes at least every 200 ms for the deadlines, sooner when a held answer is due earlier.
      auto next = now + std::chrono::milliseconds(200);
      {
        std::lock_guard<std::mutex> lock(heldMu);
        while (!held.empty() && held.begin()->first <= now) {
          due.push_back(held.begin()->second);
          held.erase(held.begin());
        }
        if (!held.empty()) next = std::min(next, held.begin()->first);
      }
      // Resumed outside heldMu; libmicrohttpd then calls the access handler again and onRequest
      // sends x->held.
      for (MHD_Connection* c : due) MHD_resume_connection(c);
      // onRequest and end() notify keeperCv to cut the sleep short when a held answer is filed or
      // the keeper must stop.
      keeperCv.wait_until(sleep, next);
    }
  }

  // --- answers ---
  MHD_Result send(MHD_Connection* c, const Response& res) {
    MHD_Response* r = nullptr;
    if (res.breakOff) {
      r = MHD_create_response_from_callback(res.body.size() + 1000, 1024, breakOff, nullptr, nullptr);
    } else if (res.file >= 0) {
      struct stat st {};
      // On success the response reads the file as the client reads and takes the descriptor; when
      // fstat or the creation fails it is closed here.
      if (fstat(res.file, &st) == 0) r = MHD_create_response_from_fd(static_cast<uint64_t>(st.st_size), res.file);
      if (!r) ::close(res.file);
    } else {
      // Copied, so the Response may go as soon as this returns.
      r = MHD_create_response_from_buffer(res.body.size(), const_cast<char*>(res.body.data()), MHD_RESPMEM_MUST_COPY);
    }
    if (!r) return MHD_NO;
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, res.contentType.c_str());
    for (const auto& [k, v] : res.headers) MHD_add_response_header(r, k.c_str(), v.c_str());
    // With res.close set, lastOnConnection is not called, so that answer is not counted.
    if (res.close || lastOnConnection(c)) MHD_add_response_header(r, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(res.status), r);
    MHD_destroy_response(r);
    return ok;
  }
  // close says whether the connection ends after the refusal; callers pass true when an unread
  // body may follow, so it is not taken for the next request.
  MHD_Result refuse(MHD_Connection* c, int status, const std::string& text, bool close, const std::string& allow = {}) {
    Response res;
    res.text(status, text);
    res.close = close;
    if (!allow.empty()) res.headers.emplace_back("Allow", allow);
    return send(c, res);
  }

  // The first call for a request: its headers are in, its body not yet.
  MHD_Result begin(MHD_Connection* c, const char* url, const char* method, Exchange* x) {
    // Applies a setKeepAlive idle time to this connection; at the start value the daemon's own
    // time-out already holds.
    if (idle.load() != opt.idleSeconds) MHD_set_connection_option(c, MHD_CONNECTION_OPTION_TIMEOUT, idle.load());
    auto value = [c](const char* name) {
      const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
      return v ? std::string(v) : std::string();
    };
    // The head, read whole: refused past its limit before anything else.
    MHD_get_connection_values_n(c, MHD_HEADER_KIND, collect, &x->headers);
    std::size_t headBytes = x->target.size();
    // Each header counts name, value and 4 bytes for ": " and the line end: a 20-byte target with
    // "Host: a" gives 20 + 4 + 1 + 4 = 29.
    for (const auto& [k, v] : x->headers) headBytes += k.size() + v.size() + 4;
    // The target may use half of maxHead: with 32768, a target of 16385 bytes or more gets 414.
    if (x->target.size() > opt.maxHead / 2) return refuse(c, 414, "Indirizzo della richiesta troppo lungo.\n", true);
    if (headBytes > opt.maxHead) return refuse(c, 431, "Intestazioni della richiesta troppo grandi.\n", true);
    const std::string length = value(MHD_HTTP_HEADER_CONTENT_LENGTH);
    const std::string coding = value(MHD_HTTP_HEADER_TRANSFER_ENCODING);
    // A Content-Length of 0 means no body, so refusals of such a request keep the connection open.
    const bool bodyFollows = (!length.empty() && length != "0") || !coding.empty();
    const std::string m = method ? method : "";
    // The path is compared literally with url; the first route added wins.
    const auto route = std::find_if(routes.begin(), routes.end(), [url](const Route& r) { return r.path == url; });
    if (route == routes.end()) return refuse(c, 404, "Risorsa non trovata.\n", bodyFollows);
    const bool served =
        std::find(route->methods.begin(), route->methods.end(), m) != route->methods.end() ||
        (m == "HEAD" && std::find(route->methods.begin(), route->methods.end(), "GET") != route->methods.end());
    if (!served) {
      std::string allow;
      // Only listed methods go into Allow, never the implied HEAD: {"GET", "POST"} gives "GET,
      // POST".
      for (const std::string& a : route->methods) allow += (allow.empty() ? "" : ", ") + a;
      return refuse(c, 405, "Metodo non consentito.\n", bodyFollows, allow);
    }
    const std::string type = value(MHD_HTTP_HEADER_CONTENT_TYPE);
    // A case-insensitive prefix, so "Multipart/form-data" is refused too.
    if (strncasecmp(type.c_str(), "multipart/", 10) == 0)
      return refuse(c, 415, "Tipo di contenuto non accettato.\n", bodyFollows);
    if (!length.empty()) {
      char* end = nullptr;
      errno = 0;
      const unsigned long long n = std::strtoull(length.c_str(), &end, 10);
      // A length with trailing text such as "10x", one past unsigned long long, or one above
      // maxBody gets 413 and a close before any body is read.
      if (errno != 0 || *end != '\0' || n > route->maxBody) return refuse(c, 413, "Richiesta troppo grande.\n", true);
    } else if (coding.empty() && route->lengthRequired && m == "POST") {
      return refuse(c, 411, "Lunghezza della richiesta mancante.\n", false);
    }
    x->route = &*route;
    // MHD_YES with no response queued lets libmicrohttpd go on to the body.
    return MHD_YES;
  }

  Request request(MHD_Connection* c, const char* url, const char* method, Exchange* x) {
    Request req;
    req.method = method ? method : "";
    req.path = url ? url : "";
    const auto q = x->target.find('?');
    // The raw text after the first '?'; params hold the arguments as libmicrohttpd parsed them.
    if (q != std::string::npos) req.query = x->target.substr(q + 1);
    req.headers = std::move(x->headers);
    std::vector<std::pair<std::string, std::string>> args;
    MHD_get_connection_values_n(c, MHD_GET_ARGUMENT_KIND, collect, &args);
    // With "?a=1&a=2", param("a") is "1", since emplace keeps the first.
    for (auto& [k, v] : args) req.params.emplace(k, v);  // the first of a repeated name
    req.body = std::move(x->body);
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info && info->client_addr) {
      char text[INET6_ADDRSTRLEN] = {};
      const sockaddr* sa = info->client_addr;
      if (sa->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        req.remotePort = ntohs(in->sin_port);
      } else if (sa->sa_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(sa);
        inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        req.remotePort = ntohs(in->sin6_port);
      }
      // Stays empty for families other than IPv4 and IPv6.
      req.remoteAddr = text;
    }
    return req;
  }

  MHD_Result onRequest(MHD_Connection* c, const char* url, const char* method, const char* data, size_t* size,
                       void** ctx) {
    auto* x = static_cast<Exchange*>(*ctx);
    if (!x) {  // the request line was not seen: cannot happen, but costs nothing
      x = new Exchange;
      *ctx = x;
    }
    // Calls per request: first the head only, then one per body chunk with *size > 0, then one
    // with *size 0, and after a resume one more to send the held answer.
    if (!x->begun) {
      x->begun = true;
      return begin(c, url, method, x);
    }
    if (*size > 0) {
      // With maxBody 1000 and chunks of 600 and 600, the second does not fit: the body is freed,
      // later chunks dropped, and the final call answers 413.
      if (!x->tooLarge && x->body.size() + *size <= x->route->maxBody) {
        x->body.append(data, *size);
      } else if (!x->tooLarge) {
        x->tooLarge = true;  // the rest is read and dropped, within the request's deadline
        std::string().swap(x->body);
      }
      *size = 0;
      return MHD_YES;
    }
    if (x->held) return send(c, *x->held);
    bodyIn(c);
    if (x->tooLarge) return refuse(c, 413, "Richiesta troppo grande.\n", true);
    const Request req = request(c, url, method, x);
    auto res = std::make_unique<Response>();
    try {
      // Runs on the daemon's thread; only std::exception and its subclasses become the 500.
      x->route->handler(req, *res);
    } catch (const std::exception&) {
      res = std::make_unique<Response>();
      res->text(500, "Errore interno del servizio.\n");
    }
    if (res->delayMs > 0) {
      // Suspending and filing under heldMu, with ending checked, means end() either finds this
      // connection in held or it is never suspended, and the keeper cannot resume it before the
      // suspend.
      std::lock_guard<std::mutex> lock(heldMu);
      if (!ending) {
        x->held = std::move(res);
        MHD_suspend_connection(c);
        held.emplace(Clock::now() + std::chrono::milliseconds(x->held->delayMs), c);
        keeperCv.notify_all();
        return MHD_YES;
      }
    }
    // Reached with delayMs 0, or once end() has begun: then a delay is ignored.
    return send(c, *res);
  }

  // Ends the service: held answers go out at once, then the server stops.
  void end() {
    // A null daemon means not started or already ended, so wait() followed by the destructor ends
    // once.
    if (!daemon) return;
    std::vector<MHD_Connection*> waiting;
    {
      std::lock_guard<std::mutex> lock(heldMu);
      ending = true;
      for (auto& [t, c] : held) waiting.push_back(c);
      held.clear();
    }
    for (MHD_Connection* c : waiting) MHD_resume_connection(c);
    keeperStop = true;
    keeperCv.notify_all();
    // Joined before MHD_stop_daemon so the keeper no longer shuts or resumes connections of a
    // stopped daemon.
    if (keeper.joinable()) keeper.join();
    MHD_stop_daemon(daemon);
    daemon = nullptr;
  }
};

namespace {

MHD_Result accessHandler(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                         const char* data, size_t* size, void** ctx) {
  return static_cast<HttpsServer::Impl*>(cls)->onRequest(c, url, method, data, size, ctx);
}

// Runs once per request when its request line is read; the Exchange returned is what the access
// handler and completed get in *ctx.
void* uriLogged(void* cls, const char* uri, MHD_Connection* c) {
  static_cast<HttpsServer::Impl*>(cls)->requestLine(c);
  auto* x = new Exchange;
  x->target = uri ? uri : "";
  return x;
}

void completed(void* cls, MHD_Connection* c, void** ctx, MHD_RequestTerminationCode) {
  // Frees the Exchange with any held answer, then starts the idle wait for the next request.
  delete static_cast<Exchange*>(*ctx);
  *ctx = nullptr;
  static_cast<HttpsServer::Impl*>(cls)->answered(c);
}

void connectionNotice(void* cls, MHD_Connection* c, void**, MHD_ConnectionNotificationCode code) {
  auto* im = static_cast<HttpsServer::Impl*>(cls);
  // Any code but STARTED is taken as the close.
  if (code == MHD_CONNECTION_NOTIFY_STARTED)
    im->opened(c);
  else
    im->closed(c);
}

}  // namespace

HttpsServer::HttpsServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->opt = std::move(options);
  impl_->idle = impl_->opt.idleSeconds;
  impl_->maxRequests = impl_->opt.maxRequestsPerConnection;
  // O_CLOEXEC keeps the pipe out of child processes.
  if (::pipe2(impl_->wake, O_CLOEXEC) != 0) impl_->wake[0] = impl_->wake[1] = -1;
}

HttpsServer::~HttpsServer() {
  // end() comes first, so the daemon and keeper stop before the pipe and Impl go.
  impl_->end();
  for (int fd : impl_->wake)
    if (fd >= 0) ::close(fd);
}

void HttpsServer::route(Route r) { impl_->routes.push_back(std::move(r)); }

bool HttpsServer::start(std::string* error) {
  Impl& im = *impl_;
  const Options& o = im.opt;
  // The PEM text stays in Impl, which outlives the daemon that gets it by c_str().
  if (!readFile(o.certFile, &im.cert) || !readFile(o.keyFile, &im.key)) {
    if (error) *error = "certificate or key not usable: " + o.certFile + ", " + o.keyFile;
    return false;
  }
  // The address to listen on, by name or number.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV since the service is the port in decimal; only the first address found is used,
  // and its family decides MHD_USE_IPv6.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(o.port);
  if (getaddrinfo(o.host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    if (error) *error = "cannot bind " + o.host;
    return false;
  }
  sockaddr_storage addr{};
  std::memcpy(&addr, found->ai_addr, found->ai_addrlen);
  const bool v6 = found->ai_family == AF_INET6;
  freeaddrinfo(found);

  raiseDescriptorLimit();
  // A descriptor limit of 1024 with maxConnections 1000 gives min(1000, 992) = 992; never below
  // 16.
  const unsigned limit = std::max(16u, std::min(o.maxConnections, descriptorLimit() - 32));
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TLS | MHD_ALLOW_SUSPEND_RESUME;
  if (v6) flags |= MHD_USE_IPv6;
  // Every callback gets &im as its closure; MHD_ALLOW_SUSPEND_RESUME lets onRequest set
  // connections aside for delayed answers.
  im.daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, accessHandler, &im, MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr),
      MHD_OPTION_HTTPS_MEM_CERT, im.cert.c_str(), MHD_OPTION_HTTPS_MEM_KEY, im.key.c_str(), MHD_OPTION_CONNECTION_LIMIT,
      limit, MHD_OPTION_CONNECTION_MEMORY_LIMIT, o.connectionMemory, MHD_OPTION_CONNECTION_TIMEOUT, o.idleSeconds,
      MHD_OPTION_THREAD_POOL_SIZE, std::max(1u, o.threads), MHD_OPTION_URI_LOG_CALLBACK, uriLogged, &im,
      MHD_OPTION_NOTIFY_COMPLETED, completed, &im, MHD_OPTION_NOTIFY_CONNECTION, connectionNotice, &im, MHD_OPTION_END);
  if (!im.daemon) {
    if (error) *error = "cannot listen on " + o.host + ":" + service + " (port in use?)";
    return false;
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(im.daemon, MHD_DAEMON_INFO_BIND_PORT);
  // With port 0 in the options this is the port the system chose.
  im.port = info ? info->port : 0;
  im.keeper = std::thread([&im] { im.keep(); });
  // False also when the port could not be read, though the daemon and keeper then run until end().
  return im.port > 0;
}

int HttpsServer::port() const { return impl_->port; }

void HttpsServer::wait() {
  char byte = 0;
  while (impl_->wake[0] >= 0) {
    const ssize_t n = ::read(impl_->wake[0], &byte, 1);
    // Retries only on EINTR; a byte, end of file or any other error ends the wait.
    if (n == 1 || (n < 0 && errno != EINTR) || n == 0) break;
  }
  impl_->end();
}

void HttpsServer::stop() {
  // Only writes one byte to the pipe, with no lock and no allocation.
  if (impl_->wake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(impl_->wake[1], &byte, 1);
  }
}

void HttpsServer::setKeepAlive(unsigned idleSeconds, unsigned maxRequests) {
  // The idle time applies from the next request's begin() and the next answer's deadline, the
  // limit from the next answer counted.
  impl_->idle = idleSeconds;
  impl_->maxRequests = maxRequests;
}

}  // namespace services
