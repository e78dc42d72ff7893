#pragma once
// An image's values, row by row, as the DICOM module reads them and DCMPix holds them.

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Growing the vector leaves the new values unset rather than zeroing them (a pass over the
// memory for nothing): whoever grows it writes every value.
template <class T>
struct DCMPixValueAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = DCMPixValueAllocator<U>;
  };
  DCMPixValueAllocator() = default;
  template <class U>
  DCMPixValueAllocator(const DCMPixValueAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using DCMPixValues = std::vector<float, DCMPixValueAllocator<float>>;
