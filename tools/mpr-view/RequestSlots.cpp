/*
 * Counts free turns under a mutex: Take waits a bounded time for one, and the Turn it returns
 * gives it back and wakes one waiter when destroyed.
 */
#include "RequestSlots.h"

#include <algorithm>

namespace mprview {

RequestSlots::RequestSlots(int count, std::chrono::milliseconds maxWait)
    : free_(std::max(1, count)), maxWait_(maxWait) {}

// The source is emptied, so one turn is given back once.
RequestSlots::Turn::Turn(Turn&& other) noexcept : slots_(other.slots_) { other.slots_ = nullptr; }

RequestSlots::Turn::~Turn() {
  if (slots_ != nullptr) slots_->Give();
}

RequestSlots::Turn RequestSlots::Take() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!freed_.wait_for(lock, maxWait_, [this] { return free_ > 0; })) return Turn(nullptr);
  --free_;
  return Turn(this);
}

void RequestSlots::Give() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++free_;
  }
  freed_.notify_one();
}

}  // namespace mprview
