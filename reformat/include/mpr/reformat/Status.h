// The outcome of a reformat call. Errors are values: no exception leaves the
// library, so that any caller, in any language, can load it safely.
#pragma once

#include "mpr/reformat/Export.h"

namespace mpr::reformat {

enum class StatusCode : int {
  Ok = 0,
  InvalidArgument,  // an argument is out of its domain; the message names it
  OutputTooLarge,   // the result would exceed the caller's limit of pixels
  OutOfMemory,      // the result or the working tables could not be allocated
  Internal,         // a failure the library did not foresee; please report it
  WorkTooLarge,     // the call's working memory would exceed the caller's limit of bytes
};

// A fixed buffer rather than a string: building the status of a refusal must
// not itself allocate, and the type stays trivially copyable across DLLs.
struct Status {
  StatusCode code = StatusCode::Ok;
  char message[256] = {};  // empty when code is Ok; otherwise "argument: why"

  bool ok() const { return code == StatusCode::Ok; }
};

}  // namespace mpr::reformat
