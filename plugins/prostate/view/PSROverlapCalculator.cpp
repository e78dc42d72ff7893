/*
 * Caches two things: each sector's flattened outline, built on first use and keyed by pointer, and
 * the overlap value per ellipse frame and sector. overlap looks in the result store before
 * measuring. measure flattens the ellipse contour anew and samples it against the cached sector
 * outline. overlappedSegments filters candidates by level and a 0.1 threshold through overlap, so
 * repeated drawings with unchanged frames cost only hash lookups.
 */
#include "PSROverlapCalculator.h"

#include <cstring>
#include <functional>

#include "PSRLesion.h"
#include "PSRLesionRepresentation.h"
#include "PSRSegment.h"
#include "kit/SampledOverlap.h"

namespace psr {

namespace {

// Results of ellipses no longer on the map pile up while lesions are dragged; past this many the
// store starts afresh (a recompute is cheap).
constexpr size_t kMaxKeptResults = 1 << 16;

// Hashes the double's bit pattern, copied with memcpy, and folds it into the seed with shifts, so
// the order in which values are mixed matters.
size_t mix(size_t seed, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return seed ^
         (std::hash<std::uint64_t>()(bits) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

size_t PSROverlapCalculator::KeyHash::operator()(const Key& k) const noexcept {
  // The seed comes from the segment pointer; x, y, w and h are then mixed in that order.
  size_t seed = std::hash<const void*>()(k.segment);
  seed = mix(seed, k.x);
  seed = mix(seed, k.y);
  seed = mix(seed, k.w);
  return mix(seed, k.h);
}

PSROverlapCalculator::PSROverlapCalculator() = default;
PSROverlapCalculator::~PSROverlapCalculator() = default;

void PSROverlapCalculator::clear() {
  m_sectors.clear();
  m_results.clear();
}

const kit::FlattenedPath& PSROverlapCalculator::flattened(const PSRSegment* segment) {
  auto it = m_sectors.find(segment);
  // The returned reference points into m_sectors and may not survive a later insert or clear(), so
  // it is used at once.
  if (it == m_sectors.end()) it = m_sectors.insert(segment, kit::FlattenedPath(segment->path()));
  return it.value();
}

float PSROverlapCalculator::overlap(const PSRLesionRepresentation& representation,
                                    const PSRSegment* segment) {
  const std::optional<QPainterPath>& contour = representation.contourPath();
  // No contour, no segment or an empty outline gives 0 without touching the store.
  if (!contour || !segment || segment->path().isEmpty()) return 0.0f;
  const QRectF frame = representation.frame();
  // Keyed by the frame's exact doubles, so a move of even 1e-5 units makes a new entry.
  const Key key{frame.x(), frame.y(), frame.width(), frame.height(), segment};
  const auto kept = m_results.find(key);
  if (kept != m_results.end()) return kept->second;
  const float value = measure(*contour, segment);
  // A full store is emptied before the insert, so it never holds more than kMaxKeptResults
  // entries.
  if (m_results.size() >= kMaxKeptResults) m_results.clear();
  m_results.emplace(key, value);
  return value;
}

float PSROverlapCalculator::measure(const QPainterPath& contour, const PSRSegment* segment) {
  // The contour is flattened at every measure; only the sector side is cached.
  return kit::sampledOverlap(kit::FlattenedPath(contour), flattened(segment));
}

QList<PSRSegment*> PSROverlapCalculator::overlappedSegments(const PSRLesion& lesion,
                                                            const QList<PSRSegment*>& sectors) {
  QList<PSRSegment*> result;
  const PSRSegment* own = lesion.segment();
  if (!own) return result;
  const PSRLesionRepresentation& representation = *lesion.representation();
  for (PSRSegment* candidate : sectors) {
    // Null candidates, the lesion's own sector and sectors of other levels are skipped.
    if (!candidate || candidate == own || candidate->level() != own->level()) continue;
    // The test is strict, so an overlap of exactly 0.1 is not counted.
    if (double(overlap(representation, candidate)) > 0.1) result.append(candidate);
  }
  return result;
}

}  // namespace psr
