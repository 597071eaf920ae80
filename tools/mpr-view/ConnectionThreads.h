// How the server runs its connections: each on a thread of its own, so that
// clients that send slowly (or hold a connection open and idle) take only
// their own threads, never the turn of anyone else. Threads are started as
// connections come and kept for the next ones; past maxThreads at once,
// further connections wait for one to end.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mprview {

class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::size_t maxThreads);
  ConnectionThreads(const ConnectionThreads&) = delete;
  ConnectionThreads& operator=(const ConnectionThreads&) = delete;
  ~ConnectionThreads() override;

  void enqueue(std::function<void()> fn) override;
  // Runs what is queued, then ends every thread.
  void shutdown() override;

 private:
  void Stop();  // shutdown, also from the destructor
  void Serve();
  void Start();  // one more thread; the caller holds mutex_

  std::size_t maxThreads_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace mprview
