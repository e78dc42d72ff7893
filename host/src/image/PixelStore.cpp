/*
 * Backs PixelStore with anonymous memory mappings: make maps the rounded byte size at once, take
 * hands out index ranges by an atomic counter, and shrink and trim give room back once writing is
 * over. A process-wide atomic counts the bytes mapped by all stores, raised in the constructor and
 * lowered by trim and the destructor. The memory limit a series is held to lives here too, as does
 * the in-place reordering of equal-length blocks that arrange performs.
 */
#include "PixelStore.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QLocale>
#include <algorithm>
#include <cstring>

namespace {

// Zero means no limit was set, and memoryLimit then falls back to half of physical memory.
std::atomic<qint64> g_limit{0};
std::atomic<qint64> g_mapped{0};

size_t pageSize() {
  // At least 4096 bytes, even when sysconf fails and returns -1.
  static const size_t size = size_t(std::max(4096L, sysconf(_SC_PAGESIZE)));
  return size;
}

size_t roundUp(size_t bytes) {
  const size_t page = pageSize();
  // With 4096-byte pages, 5000 bytes round to 8192 and 4096 stays 4096.
  return (bytes + page - 1) / page * page;
}

}  // namespace

std::shared_ptr<PixelStore> PixelStore::make(DCMPixSampleType type, size_t count) {
  // A count of 0 still maps one page, since mmap is never asked for zero bytes.
  const size_t bytes = roundUp(std::max<size_t>(1, count) * bytesPerSample(type));
  // Not committed: untouched pages take no memory and count against no limit.
  void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (data == MAP_FAILED) return nullptr;
  return std::shared_ptr<PixelStore>(new PixelStore(type, data, count, bytes));
}

PixelStore::PixelStore(DCMPixSampleType type, void* data, size_t capacity, size_t mapped)
    : m_type(type), m_data(data), m_capacity(capacity), m_mapped(mapped) {
  g_mapped += qint64(mapped);
}

PixelStore::~PixelStore() {
  ::munmap(m_data, m_mapped);
  g_mapped -= qint64(m_mapped);
}

qint64 PixelStore::bytesMapped() {
  return g_mapped.load();
}

size_t PixelStore::take(size_t count) {
  size_t used = m_used.load(std::memory_order_relaxed);
  do {
    // Written as count > capacity - used so the sum cannot overflow; when the compare-exchange
    // fails, `used` is reloaded and the test runs again. With capacity 100 and 90 used, asking for
    // 20 gives npos.
    if (count > m_capacity - used) return npos;
  } while (!m_used.compare_exchange_weak(used, used + count, std::memory_order_acq_rel));
  return used;
}

void PixelStore::shrink(size_t count) {
  // The taken count can only go down here, never up.
  m_used.store(std::min(count, size()), std::memory_order_release);
}

void PixelStore::trim() {
  // Keeps the taken bytes rounded up to whole pages and unmaps only the pages past them; capacity
  // then equals size, so take can never reach unmapped memory.
  const size_t keep = roundUp(std::max<size_t>(1, size()) * bytesPerSample(m_type));
  if (keep >= m_mapped) return;
  ::munmap(static_cast<char*>(m_data) + keep, m_mapped - keep);
  g_mapped -= qint64(m_mapped - keep);
  m_mapped = keep;
  m_capacity = size();
}

void PixelStore::arrange(const std::vector<size_t>& from, size_t length) {
  const size_t bytes = length * bytesPerSample(m_type);
  std::vector<char> spare(bytes);
  std::vector<bool> done(from.size(), false);
  // Block k belongs at slot k; it is at slot from[k] / length now. Each cycle of the
  // permutation moves its blocks once, through one spare block.
  std::vector<size_t> slotOf(from.size());
  // With length 10 and from {20, 0, 10}, slotOf is {2, 0, 1}: slot 0 takes slot 2's block, slot 2
  // takes slot 1's, and slot 1 takes the old slot 0 from the spare.
  for (size_t k = 0; k < from.size(); ++k) slotOf[k] = from[k] / length;
  for (size_t start = 0; start < from.size(); ++start) {
    // Blocks already in place, and those an earlier cycle moved, are skipped.
    if (done[start] || slotOf[start] == start) {
      done[start] = true;
      continue;
    }
    std::memcpy(spare.data(), at(start * length), bytes);
    size_t k = start;
    // Slot k receives block k, which is at slot slotOf[k]; that slot then receives its own.
    while (true) {
      done[k] = true;
      const size_t source = slotOf[k];
      if (source == start) {
        std::memcpy(at(k * length), spare.data(), bytes);
        break;
      }
      std::memcpy(at(k * length), at(source * length), bytes);
      k = source;
    }
  }
}

qint64 PixelStore::physicalMemoryShare() {
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  // When the system cannot tell, 4 GiB is assumed.
  if (pages <= 0 || page <= 0) return qint64(4) << 30;
  return qint64(pages) * page / 2;
}

qint64 PixelStore::memoryLimit() {
  const qint64 set = g_limit.load();
  return set > 0 ? set : physicalMemoryShare();
}

void PixelStore::setMemoryLimit(qint64 bytes) {
  // A negative limit is stored as 0, which means unset.
  g_limit.store(std::max<qint64>(0, bytes));
}

QString PixelStore::describeSize(qint64 bytes) {
  // Rounds up to whole MiB: 1 byte gives "1 MiB", 1,048,577 bytes give "2 MiB"; the English locale
  // puts in the comma separators.
  return QLocale(QLocale::English).toString((bytes + (1 << 20) - 1) >> 20) + QStringLiteral(" MiB");
}
