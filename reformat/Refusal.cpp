/*
 * Formats the refusal into the status's own fixed-size message buffer; vsnprintf cuts longer text
 * and still terminates it.
 */
#include "Refusal.h"

#include <cstdarg>
#include <cstdio>

namespace mpr::reformat::detail {

Status Refuse(StatusCode code, const char* pszFormat, ...) {
  Status status;
  status.code = code;
  va_list args;
  va_start(args, pszFormat);
  std::vsnprintf(status.message, sizeof status.message, pszFormat, args);
  va_end(args);
  return status;
}

}  // namespace mpr::reformat::detail
