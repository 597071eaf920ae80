/*
 * Keeps the highest request number of each remembered stream in a map behind one mutex, so that
 * arrivals and checks may come from different threads.
 */
#include "LatestRequests.h"

#include <algorithm>

namespace mprview {

void LatestRequests::Arrived(const std::string& stream, std::uint64_t number) {
  const std::lock_guard<std::mutex> lock(mutex_);
  auto it = streams_.find(stream);
  if (it == streams_.end()) {
    if (streams_.size() >= kMaxStreams) {
      streams_.erase(std::min_element(streams_.begin(), streams_.end(), [](const auto& a, const auto& b) {
        return a.second.seenAt < b.second.seenAt;
      }));
    }
    it = streams_.emplace(stream, Newest()).first;
  }
  // A late request with a lower number must not take the newest back: after 7, an arriving 5
  // leaves 7.
  it->second.number = std::max(it->second.number, number);
  it->second.seenAt = ++clock_;
}

bool LatestRequests::IsOvertaken(const std::string& stream, std::uint64_t number) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = streams_.find(stream);
  return it != streams_.end() && it->second.number > number;
}

}  // namespace mprview
