/*
 * Hardens a cpp-httplib server: guard() installs time-outs, a body limit for declared lengths and
 * a factory for ElasticTaskQueue, whose threads grow with demand. refuseOtherBodies adds catch-all
 * handlers that read a bounded body before answering, and bindPort binds to a given or a free
 * port.
 */
#include "services/ServerGuards.h"

namespace services {

// A maximum of 0 is taken as 1.
ElasticTaskQueue::ElasticTaskQueue(std::size_t maxThreads) : max_(maxThreads ? maxThreads : 1) {}

ElasticTaskQueue::~ElasticTaskQueue() { shutdown(); }

void ElasticTaskQueue::enqueue(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(mu_);
  if (stop_) return;
  jobs_.push_back(std::move(fn));
  // A thread starts only when queued jobs outnumber waiting threads: with 2 waiting and a third
  // job queued, a third starts, up to max_; threads never leave before shutdown.
  if (idle_ < jobs_.size() && threads_.size() < max_) threads_.emplace_back([this] { work(); });
  cv_.notify_one();
}

void ElasticTaskQueue::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mu_);
      // idle_ counts threads inside the wait, which enqueue compares with the queue.
      ++idle_;
      cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      --idle_;
      // Jobs queued before stop still run; a thread returns only once none remain.
      if (stop_ && jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

void ElasticTaskQueue::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stop_ && threads_.empty()) return;
    stop_ = true;
    // Joined outside the lock, which workers need to drain jobs; a second call finds no threads
    // and returns.
    threads.swap(threads_);
  }
  cv_.notify_all();
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

std::size_t ElasticTaskQueue::threads() {
  std::lock_guard<std::mutex> lock(mu_);
  return threads_.size();
}

bool readBody(const httplib::ContentReader& reader, std::size_t max, std::string* body) {
  bool tooLarge = false;
  const bool ok = reader([&](const char* data, std::size_t n) {
    // Stops the reader at the first chunk that would pass max; body keeps what came before it.
    if (body->size() + n > max) {
      tooLarge = true;
      return false;
    }
    body->append(data, n);
    return true;
  });
  return ok && !tooLarge;
}

void refuseTooLarge(httplib::Response& res) {
  res.status = 413;
  res.set_header("Connection", "close");
  res.set_content("Richiesta troppo grande.\n", "text/plain; charset=UTF-8");
}

void guard(httplib::Server& server, const GuardOptions& options) {
  const std::size_t threads = options.maxThreads;
  server.new_task_queue = [threads] { return new ElasticTaskQueue(threads); };
  server.set_read_timeout(options.readTimeoutSeconds, 0);
  server.set_write_timeout(options.writeTimeoutSeconds, 0);
  // Idle keep-alive connections close after the read time-out.
  server.set_keep_alive_timeout(options.readTimeoutSeconds);
  server.set_payload_max_length(options.maxBody);
}

void refuseOtherBodies(httplib::Server& server, std::size_t maxBody) {
  auto refuse = [maxBody](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& reader) {
    std::string body;
    if (!readBody(reader, maxBody, &body)) {
      refuseTooLarge(res);
      return;
    }
    res.status = 404;
    res.set_content("Risorsa non trovata.\n", "text/plain; charset=UTF-8");
  };
  server.Post(".*", refuse);
  server.Put(".*", refuse);
  server.Patch(".*", refuse);
  server.Delete(".*", refuse);
}

int bindPort(httplib::Server& server, const std::string& host, int port, std::string* error) {
  if (port == 0) {
    // A positive result is the port chosen; anything else is a failure.
    const int bound = server.bind_to_any_port(host.c_str());
    if (bound > 0) return bound;
    if (error) *error = "cannot bind " + host;
    return 0;
  }
  if (server.bind_to_port(host.c_str(), port)) return port;
  if (error) *error = "cannot listen on " + host + ":" + std::to_string(port) + " (port in use?)";
  return 0;
}

}  // namespace services
