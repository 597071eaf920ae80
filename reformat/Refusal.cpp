#include "Refusal.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace mpr::reformat::detail {

Status Refuse(StatusCode code, const char* messageFormat, ...) {
  Status status;
  status.code = code;
  va_list args;
  va_start(args, messageFormat);
  // args is started just above; the analyzer loses track of it through
  // std::vsnprintf's declaration.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  std::vsnprintf(status.message, sizeof status.message, messageFormat, args);
  va_end(args);
  // Every refusal is written "argument: why"; the name is also kept apart,
  // so that no caller takes the text apart. Memory and internal failures
  // name no argument of the call.
  if (code == StatusCode::OutOfMemory || code == StatusCode::Internal) {
    return status;
  }
  const char* colon = std::strstr(status.message, ": ");
  const std::size_t name = colon == nullptr ? 0 : static_cast<std::size_t>(colon - status.message);
  if (name < sizeof status.argument) {
    std::memcpy(status.argument, status.message, name);
    status.argument[name] = '\0';
  }
  return status;
}

}  // namespace mpr::reformat::detail
