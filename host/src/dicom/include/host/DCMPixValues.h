#pragma once
// An image's values, row by row, as the DICOM module reads them and DCMPix holds them: the values
// of a file's monochrome images in the narrowest type that holds them exactly (DCMPixSampleType),
// those of computed and colour images as floats (DCMPixValues).

#include <cstddef>
#include <cstdint>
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

// The type values are held in. Whole values after the modality rescale that fit 8 or 16 bits are
// held so (a CT's Hounsfield units in 16 bits, as stored); any other value as the float the
// rescale gives. Every type gives the same float for a value.
enum class DCMPixSampleType : unsigned char { UInt8, Int16, UInt16, Float32 };

constexpr size_t bytesPerSample(DCMPixSampleType type) {
  return type == DCMPixSampleType::UInt8 ? 1 : type == DCMPixSampleType::Float32 ? 4 : 2;
}

// Whether every value of type `narrow` is also a value of type `wide`.
constexpr bool sampleTypeHolds(DCMPixSampleType wide, DCMPixSampleType narrow) {
  return wide == narrow || wide == DCMPixSampleType::Float32 ||
         (narrow == DCMPixSampleType::UInt8 && wide != DCMPixSampleType::UInt8);
}

// Calls `f` with the values at `data` as a pointer of their type.
template <class F>
decltype(auto) withSamples(DCMPixSampleType type, const void* data, F&& f) {
  switch (type) {
    case DCMPixSampleType::UInt8:
      return f(static_cast<const std::uint8_t*>(data));
    case DCMPixSampleType::Int16:
      return f(static_cast<const std::int16_t*>(data));
    case DCMPixSampleType::UInt16:
      return f(static_cast<const std::uint16_t*>(data));
    case DCMPixSampleType::Float32:
      break;
  }
  return f(static_cast<const float*>(data));
}
