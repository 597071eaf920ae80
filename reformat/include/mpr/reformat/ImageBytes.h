// Storage of a result's pixels: a std::vector whose growth leaves the new
// bytes unset. Every byte of a result is written by the call that makes it,
// so zeroing first would only add a pass over the whole output on the
// calling thread (5 MB for 100 cross-sections) before any thread may start
// drawing. A caller that grows the vector itself and wants zeros says so:
// resize(n, 0) or assign(n, 0).
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace mpr::reformat {

template <class T>
class DefaultInitAllocator {
 public:
  using value_type = T;

  DefaultInitAllocator() noexcept = default;
  // Implicit, as an allocator's rebinding copy must be.
  template <class U>
  DefaultInitAllocator(const DefaultInitAllocator<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }

  // Default-initialisation: nothing for bytes. Any value given is copied.
  template <class U>
  void construct(U* p) noexcept(noexcept(::new (static_cast<void*>(p)) U)) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <class T, class U>
bool operator==(const DefaultInitAllocator<T>&, const DefaultInitAllocator<U>&) noexcept {
  return true;
}
template <class T, class U>
bool operator!=(const DefaultInitAllocator<T>&, const DefaultInitAllocator<U>&) noexcept {
  return false;
}

using ImageBytes = std::vector<unsigned char, DefaultInitAllocator<unsigned char>>;

}  // namespace mpr::reformat
