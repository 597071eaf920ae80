// Which request of each of the page's streams is the newest. A page that
// redraws while the user drags asks far faster than pictures are made; a
// request that a newer one of its stream has overtaken while it waited for
// its turn is answered at once, without a picture nobody will see.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace mprview {

class LatestRequests {
 public:
  // Streams remembered at once; the one seen longest ago is forgotten first.
  static constexpr std::size_t kMaxStreams = 256;

  // Notes request number of stream as arrived.
  void Arrived(const std::string& stream, std::uint64_t number);
  // True when a request of the stream numbered above number has arrived.
  bool IsOvertaken(const std::string& stream, std::uint64_t number) const;

 private:
  struct Newest {
    std::uint64_t number = 0;
    std::uint64_t seenAt = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Newest> streams_;
  std::uint64_t clock_ = 0;
};

}  // namespace mprview
