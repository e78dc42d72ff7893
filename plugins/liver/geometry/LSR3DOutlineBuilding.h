#pragma once
// Internal to the 3D view's geometry: the small vocabulary its outlines are written in, and the
// two builders (segments, vessels) that LSR3DGeometry runs once.
//
// Outlines are assembled from edges (kit::Path runs without a move). An edge that two faces
// share is made once and given to the second face reversed. Each face states how many elements
// every one of its runs has (`counted`), so that the element numbers the contours refer to land
// on the run ends.

#include <QPointF>
#include <QVector>
#include <initializer_list>

#include "LSR3DGeometry.h"
#include "kit/Path.h"

namespace lsr::outline3d {

using P = QPointF;
using E = kit::Path;

// A smooth run through the points (cornered at its ends unless directions are given). Each
// curve stays inside the box of its two end points, so the run's extent is that of its points.
E smooth(std::initializer_list<P> points, P startDirection = {}, P endDirection = {});

// One cubic curve; one straight line.
E curve(P a, P c1, P c2, P b);
E line(P a, P b);

// One curve from a to b leaving along `da` and arriving along `db` whose extent in y
// (`vertical`) or x reaches `extreme`.
E reaching(P a, P da, P b, P db, bool vertical, double extreme);

// The run drawn with exactly `curves` curves (and `lines` lines): kit::Path::withCounts.
E counted(const E& run, int curves, int lines = 0);

// The cubic through four points, split at the two inner points into three edges.
struct ThreePieces {
  E first, second, third;
};
ThreePieces cubicThrough(P p0, P p1, P p2, P p3);

// A cubic split at parameter t into two edges.
struct TwoPieces {
  E first, second;
};
TwoPieces split(const E& oneCurve, double t);

// A closed face of the runs in turn.
E face(std::initializer_list<E> runs);

// An open contour of `count` consecutive elements of a closed outline's only sub-path, from its
// element `first` on (1-based, counted without the move; wrapping past the close).
E stroke(const E& outline, int first, int count);
// The same run drawn from its far end back to `first`.
E strokeBackwards(const E& outline, int first, int count);

// The two builders.
QVector<LSR3DGeometry::Segment> buildSegments();
QVector<LSR3DGeometry::VesselPath> buildVessels(LSR3DGeometry::BandSpurs* spurs);

}  // namespace lsr::outline3d
