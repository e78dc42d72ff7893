#pragma once
// The two small location views beside the sector map (coronal and sagittal): for the sector
// under the mouse, or the one a gesture highlights, they light the location segments of the same
// level and side (coronal) and of the same level and anteroposterior half (sagittal).
//
// Every operation answers whether any location segment changed its state, so that the caller
// redraws only then. The lists are the map's: its 41 sectors and its 15 location segments in
// their creation order. Main thread only.

#include <QList>

namespace psr {

class PSRSegment;

class PSRLocationViews {
 public:
  // Lights the location segments that show where `sector` lies and resets all others; a sector
  // of the urethra lights none. Every location segment is set, so the call replaces any
  // earlier highlight.
  static bool highlightSegmentInSegmentsLocation(const QList<PSRSegment*>& segmentsLocation,
                                                 const PSRSegment* sector);
  // Resets every location segment.
  static bool resetSegmentsLocation(const QList<PSRSegment*>& segmentsLocation);
  // Lights for each of `sectors` in turn (the last one decides both the highlight and the
  // answer); with no sector, resets them all.
  static bool highlightSectors(const QList<PSRSegment*>& segmentsLocation,
                               const QList<PSRSegment*>& sectors);
  // highlightSectors for the sectors in the highlighted state.
  static bool highlightedSegmentInSegmentsLocation(const QList<PSRSegment*>& segmentsLocation,
                                                   const QList<PSRSegment*>& segments);
};

}  // namespace psr
