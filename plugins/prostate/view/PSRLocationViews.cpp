/*
 * Sets each location segment's state from one or more sectors and reports whether any state value
 * moved. Every path ends in the same check: the state is read before and after each highlight or
 * reset. highlightSegmentInSegmentsLocation does the per-segment work. highlightSectors and
 * highlightedSegmentInSegmentsLocation route through it, or through resetSegmentsLocation when
 * there is no sector.
 */
#include "PSRLocationViews.h"

#include "PSRSegment.h"

namespace psr {

bool PSRLocationViews::highlightSegmentInSegmentsLocation(
    const QList<PSRSegment*>& segmentsLocation, const PSRSegment* sector) {
  bool changed = false;
  for (PSRSegment* location : segmentsLocation) {
    bool lights = false;
    // A null sector leaves lights false, so every location is reset. Levels must match before the
    // side or half is looked at.
    if (sector && location->level() == sector->level()) {
      // At the seminal vesicles level the anteroposterior half is ignored. A location lights on
      // the same side, or when it has no side, so a side-less location lights for any sector of
      // that level.
      if (location->level() == PSRSegmentLevelSeminalVesicles)
        lights = location->side() == sector->side() || location->side() == PSRSegmentSideNone;
      else
        lights = location->side() == sector->side() ||
                 location->anteroposterior() == sector->anteroposterior();
    }
    // The answer compares states rather than the decision, so highlighting an already lit segment
    // counts as no change.
    const quint64 before = location->state();
    if (lights)
      location->highlight();
    else
      location->reset();
    if (location->state() != before) changed = true;
  }
  return changed;
}

bool PSRLocationViews::resetSegmentsLocation(const QList<PSRSegment*>& segmentsLocation) {
  bool changed = false;
  for (PSRSegment* location : segmentsLocation) {
    const quint64 before = location->state();
    location->reset();
    if (location->state() != before) changed = true;
  }
  return changed;
}

bool PSRLocationViews::highlightSectors(const QList<PSRSegment*>& segmentsLocation,
                                        const QList<PSRSegment*>& sectors) {
  // An empty list resets every segment instead of leaving an earlier highlight in place.
  if (sectors.isEmpty()) return resetSegmentsLocation(segmentsLocation);
  bool changed = false;
  for (const PSRSegment* sector : sectors)
    changed = highlightSegmentInSegmentsLocation(segmentsLocation, sector);
  return changed;
}

bool PSRLocationViews::highlightedSegmentInSegmentsLocation(
    const QList<PSRSegment*>& segmentsLocation, const QList<PSRSegment*>& segments) {
  QList<PSRSegment*> highlighted;
  for (PSRSegment* sector : segments)
    if (sector->state() == PSRSegmentStateHighlighted) highlighted.append(sector);
  return highlightSectors(segmentsLocation, highlighted);
}

}  // namespace psr
