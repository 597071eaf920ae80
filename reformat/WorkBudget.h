// The bytes a reformat call may hold while it works: its tables, the path's
// copies, the slab's samples, the per-slice arrays and the result. Every
// stage counts what it is about to allocate before it allocates it, so that
// a request beyond the limit is refused while it has cost nothing.
#pragma once

#include "mpr/reformat/Status.h"

namespace mpr::reformat::detail {

class WorkBudget {
 public:
  // allowed bytes in all; limit names the option that set it in
  // messages (e.g. "options.maxWorkBytes").
  WorkBudget(long long allowed, const char* limit) : allowed_(static_cast<double>(allowed)), limit_(limit) {}

  // Refuses (WorkTooLarge, naming the argument prefix + name) when
  // what is counted so far and bytes more would pass the limit; counts
  // nothing either way.
  Status Check(double bytes, const char* prefix, const char* name) const;
  // Check, and on success counts bytes as held.
  Status Take(double bytes, const char* prefix, const char* name);

  double Held() const { return held_; }

 private:
  // In double: a request's bytes are products of caller-given counts, which
  // may pass any integer type; a double keeps their size, and compares
  // exactly with the limit to 2^53 bytes.
  double allowed_;
  double held_ = 0.0;
  const char* limit_;
};

// A count or a number of bytes for a message: whole below 10^15, otherwise
// as 1.0e+300, so that an absurd request reads as one. Fits 32 characters.
struct CountTextBuffer {
  char text[32];
};
CountTextBuffer CountText(double count);

}  // namespace mpr::reformat::detail
