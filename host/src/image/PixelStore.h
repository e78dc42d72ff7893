#pragma once
// The values of many images in one block of memory, all of one type (DCMPixSampleType): the
// images of a series as the 2D viewer reads them, which the reformatting and 3D viewers then use
// as their volume without a copy. Room is taken image by image, from several threads at once,
// while a series is read; once read, the store is only read (any thread).
//
// The block is mapped at its full size at once without being committed: a page costs memory
// only once written, and room never moves while images are written into it.

#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "host/DCMPixValues.h"

class PixelStore {
 public:
  // Room for `count` values of `type`; null when that much address space cannot be had.
  static std::shared_ptr<PixelStore> make(DCMPixSampleType type, size_t count);
  ~PixelStore();
  PixelStore(const PixelStore&) = delete;
  PixelStore& operator=(const PixelStore&) = delete;

  DCMPixSampleType type() const { return m_type; }
  size_t capacity() const { return m_capacity; }
  // How many values are taken.
  size_t size() const { return m_used.load(std::memory_order_acquire); }
  // Bytes of the values taken.
  qint64 bytes() const { return qint64(size() * bytesPerSample(m_type)); }

  // Takes room for `count` values and returns the index of the first; npos when the store is
  // full. Any thread.
  static constexpr size_t npos = size_t(-1);
  size_t take(size_t count);

  void* at(size_t index) { return static_cast<char*>(m_data) + index * bytesPerSample(m_type); }
  const void* at(size_t index) const {
    return static_cast<const char*>(m_data) + index * bytesPerSample(m_type);
  }
  float valueAt(size_t index) const {
    return withSamples(m_type, m_data, [index](const auto* p) { return float(p[index]); });
  }

  // Gives back the room that was not taken (once everything is written).
  void trim();
  // Gives back the room from `count` values on, taken for values that were dropped (once
  // everything kept is written below it, and nothing reads beyond it).
  void shrink(size_t count);

  // Puts the blocks of `length` values starting at `from[k]` one after the other from index 0,
  // in place (one block of extra memory). The blocks must not overlap; `from` is a permutation
  // of blocks that tile the first from.size() * length values.
  void arrange(const std::vector<size_t>& from, size_t length);

  // The memory this process can give images (half of the physical memory), and the limit a
  // series is held to: that, unless set (tests).
  static qint64 physicalMemoryShare();
  static qint64 memoryLimit();
  static void setMemoryLimit(qint64 bytes);  // 0: the physical memory's share again
  // "1,234 MiB": a size for a sentence.
  static QString describeSize(qint64 bytes);
  // The bytes mapped by every store of the process now (whether written or not).
  static qint64 bytesMapped();

 private:
  PixelStore(DCMPixSampleType type, void* data, size_t capacity, size_t mapped);
  DCMPixSampleType m_type;
  void* m_data;
  size_t m_capacity;
  size_t m_mapped;  // bytes mapped
  std::atomic<size_t> m_used{0};
};
