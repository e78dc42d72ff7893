#pragma once
// Offset runs for the edge bands of the 3D view's vessels: a band borders a light outline with a
// strip 0.5 wide centred on it, made of an inner edge 0.25 inside the outline and an outer edge
// 0.25 outside it.
//
// offsetRun moves every element of a run sideways: lines exactly, cubic curves by a least-squares
// fit that keeps the end points and end directions of the offset curve (a curve whose fit strays
// more than `tolerance` from the true offset is split in two first). Where two elements meet at
// a corner their offsets are joined at the mitre: both are lengthened or shortened along their
// end directions until they meet. Everything else about the band (which runs, cuts across the
// light fill, directions, counts) is the caller's.
//
// Pure functions of their arguments; any thread.

#include "kit/Path.h"

namespace lsr {

class LSR3DEdgeBand {
 public:
  // The run (an edge: a start and lines and curves, no move) moved `distance` to the left of its
  // direction of travel (negative: to the right); with y upwards, left of a run heading east is
  // north. `closed`: the run ends where it starts and its last element joins its first one (the
  // offset then ends where it starts as well).
  static kit::Path offsetRun(const kit::Path& run, double distance, bool closed,
                             double tolerance = 0.01);

  // The largest distance between the true offset of `run` and `offset` found by sampling each of
  // the run's elements (for tests and for the fit's own check).
  static double offsetError(const kit::Path& run, const kit::Path& offset, double distance);
};

}  // namespace lsr
