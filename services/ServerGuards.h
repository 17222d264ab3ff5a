#pragma once
#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What keeps the project's HTTPS services standing whatever reaches their
// ports: bounded bodies (chunked or not), read and write time-outs, and a pool
// of connection threads that grows, so that a few slow clients cannot hold
// every thread while others wait.
namespace services {

// A task queue for the server's connections: an idle thread takes the next
// one, and when none is idle a new thread starts, up to maxThreads.
class ElasticTaskQueue : public httplib::TaskQueue {
 public:
  explicit ElasticTaskQueue(std::size_t maxThreads);
  ~ElasticTaskQueue() override;
  void enqueue(std::function<void()> fn) override;
  void shutdown() override;
  std::size_t threads();

 private:
  void work();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t max_;
  bool stop_ = false;
};

// Reads a request's body, chunked or not, up to max bytes; false when it is
// larger (reading stops there) or the connection fails.
bool readBody(const httplib::ContentReader& reader, std::size_t max, std::string* body);

// Answers 413 with a short text.
void refuseTooLarge(httplib::Response& res);

struct GuardOptions {
  std::size_t maxBody = 1 << 20;  // bytes of a request body
  std::size_t maxThreads = 128;   // connection threads
  int readTimeoutSeconds = 5;     // each read of a request
  int writeTimeoutSeconds = 10;   // each write of an answer
};

// Applies the guards to a server: time-outs, the elastic task queue and the
// limit for bodies that declare their length.
void guard(httplib::Server& server, const GuardOptions& options);

// For every method that carries a body, on every path that no handler of the
// service takes: reads at most maxBody and answers 404 (413 past the limit).
// Handlers match in the order they are registered: call this last.
void refuseOtherBodies(httplib::Server& server, std::size_t maxBody);

// Binds a server to host:port (port 0: any free port). The port bound, or 0
// with the reason in error.
int bindPort(httplib::Server& server, const std::string& host, int port, std::string* error);

}  // namespace services
