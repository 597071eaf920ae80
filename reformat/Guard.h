// The library's boundary: nothing thrown inside leaves it.
#pragma once

#include <new>
#include <stdexcept>

#include "Refusal.h"

namespace mpr::reformat::detail {

// Runs body (returning Status) and turns any exception into a status, so
// that a DLL of this library is safe to call from any language or runtime.
template <class Body>
Status Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Refuse(StatusCode::OutOfMemory, "memory: the result or its tables could not be allocated");
  } catch (const std::length_error&) {
    return Refuse(StatusCode::OutOfMemory, "memory: the result or its tables could not be allocated");
  } catch (...) {
    return Refuse(StatusCode::Internal, "internal: an unexpected failure; nothing was written");
  }
}

}  // namespace mpr::reformat::detail
