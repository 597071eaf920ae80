// The turns of the requests that make pictures: at most a few at once, so
// that the server's working memory stays within that many request budgets
// however many clients ask.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mprview {

class RequestSlots {
 public:
  // count >= 1 turns; a request waits up to maxWait for one.
  RequestSlots(int count, std::chrono::milliseconds maxWait);
  RequestSlots(const RequestSlots&) = delete;
  RequestSlots& operator=(const RequestSlots&) = delete;

  // A turn, held until it is destroyed; false when none came free in time.
  class Turn {
   public:
    Turn(Turn&& other) noexcept;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn();
    explicit operator bool() const { return slots_ != nullptr; }

   private:
    friend class RequestSlots;
    explicit Turn(RequestSlots* slots) : slots_(slots) {}
    RequestSlots* slots_;
  };

  Turn Take();

 private:
  void Give();

  std::mutex mutex_;
  std::condition_variable freed_;
  int free_;
  std::chrono::milliseconds maxWait_;
};

}  // namespace mprview
