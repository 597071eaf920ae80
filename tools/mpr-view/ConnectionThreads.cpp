#include "ConnectionThreads.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace mprview {

ConnectionThreads::ConnectionThreads(std::size_t maxThreads)
    : maxThreads_(std::max<std::size_t>(1, maxThreads)) {
  // One from the start, so that a connection always has a thread to wait
  // for even when no further one can be started.
  const std::lock_guard<std::mutex> lock(mutex_);
  Start();
}

ConnectionThreads::~ConnectionThreads() { Stop(); }

void ConnectionThreads::Start() {
  threads_.emplace_back([this] { Serve(); });
}

void ConnectionThreads::enqueue(std::function<void()> fn) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(fn));
    if (jobs_.size() > idle_ && threads_.size() < maxThreads_) {
      try {
        Start();
      } catch (const std::system_error&) {
        // Out of threads: the connection waits for a running one.
      }
    }
  }
  queued_.notify_one();
}

void ConnectionThreads::shutdown() { Stop(); }

void ConnectionThreads::Stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  queued_.notify_all();
  // Only the server's listening thread enqueues, and it has stopped doing
  // so when it shuts the queue down: the list of threads no longer grows.
  for (std::thread& thread : threads_) thread.join();
}

void ConnectionThreads::Serve() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_;
      queued_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace mprview
