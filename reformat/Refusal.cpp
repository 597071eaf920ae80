#include "Refusal.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace mpr::reformat::detail {

Status Refuse(StatusCode code, const char* pszFormat, ...) {
  Status status;
  status.code = code;
  va_list args;
  va_start(args, pszFormat);
  // args is started just above; the analyzer loses track of it through
  // std::vsnprintf's declaration.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  std::vsnprintf(status.message, sizeof status.message, pszFormat, args);
  va_end(args);
  // Every refusal is written "argument: why"; the name is also kept apart,
  // so that no caller takes the text apart. Memory and internal failures
  // name no argument of the call.
  if (code == StatusCode::OutOfMemory || code == StatusCode::Internal) {
    return status;
  }
  const char* pszColon = std::strstr(status.message, ": ");
  const std::size_t nName = pszColon == nullptr ? 0 : static_cast<std::size_t>(pszColon - status.message);
  if (nName < sizeof status.argument) {
    std::memcpy(status.argument, status.message, nName);
    status.argument[nName] = '\0';
  }
  return status;
}

}  // namespace mpr::reformat::detail
