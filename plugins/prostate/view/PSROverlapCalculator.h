#pragma once
// The sector-overlap measure of the lesion ellipses, as the map computes it at every drawing:
// the same numbers as PSRLesionRepresentation::areaPercentageOverlapWithSegment (the 101 x 101
// sampling over both bounding boxes), found faster and kept.
//
// Speed: the sector outlines are flattened once (kit::FlattenedPath), the sampling grid is
// classified row by row instead of point by point, and results are kept per ellipse frame and
// sector, so a drawing that moves nothing measures nothing. The ellipse is the oval inscribed in
// the representation's frame (PSRLesionRepresentation::setDrawnRect), so the frame is the key.
//
// Sectors are keyed by identity: their outlines must not change while they are in use (the map
// builds them once). Main thread only.

#include <QHash>
#include <QList>
#include <QRectF>
#include <unordered_map>

#include "kit/FlattenedPath.h"

namespace psr {

class PSRLesion;
class PSRLesionRepresentation;
class PSRSegment;

class PSROverlapCalculator {
 public:
  PSROverlapCalculator();
  ~PSROverlapCalculator();

  // areaPercentageOverlapWithSegment of `representation` with `segment`, same value.
  float overlap(const PSRLesionRepresentation& representation, const PSRSegment* segment);

  // The sectors of `lesion`'s own level other than its sector, in `sectors` order, that its
  // last drawn ellipse overlaps by more than 0.1: the list that removeAllOverlappedSegments and
  // addOverlappedSegment for each candidate would leave. Empty without a sector.
  QList<PSRSegment*> overlappedSegments(const PSRLesion& lesion, const QList<PSRSegment*>& sectors);

  // Forgets kept results and flattened outlines.
  void clear();

 private:
  struct Key {
    double x, y, w, h;
    const PSRSegment* segment;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const noexcept;
  };

  const kit::FlattenedPath& flattened(const PSRSegment* segment);
  float measure(const QPainterPath& contour, const PSRSegment* segment);

  QHash<const PSRSegment*, kit::FlattenedPath> m_sectors;
  std::unordered_map<Key, float, KeyHash> m_results;
};

}  // namespace psr
