// The outcome of a reformat call. Errors are values: no exception leaves the
// library, so that any caller, in any language, can load it safely.
#pragma once

#include <cstddef>

#include "mpr/reformat/Export.h"

namespace mpr::reformat {

enum class StatusCode : int {
  Ok = 0,
  InvalidArgument,  // an argument is out of its domain; Status::argument names it
  OutputTooLarge,   // the result would exceed the caller's limit of pixels
  OutOfMemory,      // the result or the working tables could not be allocated
  Internal,         // a failure the library did not foresee; please report it
  WorkTooLarge,     // the call's working memory would exceed the caller's limit of bytes
  Cancelled,        // the caller's cancellation flag was set; nothing was written
};

// A fixed buffer rather than a string: building the status of a refusal must
// not itself allocate, and the type stays trivially copyable across DLLs.
struct Status {
  StatusCode code = StatusCode::Ok;
  // The refused argument as the call's parameters name it ("path",
  // "options.section.slabThickness", "stack.slicePositions[3]"); empty when
  // code is Ok or the refusal is of no one argument (OutOfMemory, Internal).
  char argument[64] = {};
  char message[256] = {};  // empty when code is Ok; otherwise "argument: why", or "why" alone

  bool ok() const { return code == StatusCode::Ok; }
  // The message without the argument's name in front: "why".
  const char* Reason() const {
    std::size_t n = 0;
    while (argument[n] != '\0') {
      ++n;
    }
    return n == 0 || message[n] != ':' ? message : message + n + (message[n + 1] == ' ' ? 2 : 1);
  }
};

}  // namespace mpr::reformat
