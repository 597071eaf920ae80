/*
 * Keeps a running total of working bytes and refuses what would pass the limit, with both amounts
 * in the message.
 */
#include "WorkBudget.h"

#include <cmath>
#include <cstdio>

#include "Refusal.h"

namespace mpr::reformat::detail {

CountTextBuffer CountText(double count) {
  CountTextBuffer text{};
  // 1536 gives "1536" and 1e15 gives "1.0e+15"; NaN fails the comparison and takes the exponent
  // form.
  if (std::fabs(count) < 1e15) {
    std::snprintf(text.text, sizeof text.text, "%.0f", count);
  } else {
    std::snprintf(text.text, sizeof text.text, "%.1e", count);
  }
  return text;
}

Status WorkBudget::Check(double bytes, const char* prefix, const char* name) const {
  // With 1000 allowed and 600 held, 400 more passes and 401 is refused.
  const double total = held_ + bytes;
  // Negated, so that a NaN count, should one arise, is refused as well.
  if (!(total <= allowed_)) {
    return Refuse(StatusCode::WorkTooLarge,
                  "%s%s: needs %s bytes of working memory, more than %s allows (%s)", prefix, name,
                  CountText(total).text, limit_, CountText(allowed_).text);
  }
  return Status{};
}

Status WorkBudget::Take(double bytes, const char* prefix, const char* name) {
  Status status = Check(bytes, prefix, name);
  // A refusal leaves held_ alone, so a smaller request can still succeed.
  if (status.ok()) {
    held_ += bytes;
  }
  return status;
}

}  // namespace mpr::reformat::detail
