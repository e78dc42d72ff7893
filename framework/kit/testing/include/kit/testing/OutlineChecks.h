#pragma once
// Verifier checks for a diagram's outlines (kit::Path), the tools its geometry tests hold the
// data against the diagram's tables with:
// - element counts and tight bounds against a table row (within a tolerance);
// - the largest distance between two runs, for edges two outlines must share and for mirror
//   images;
// - a sampled partition check: how much of a region a set of outlines covers twice, and how much
//   of it none covers.
//
// Coordinates are design units. The checks return gtest assertion results (use them in
// EXPECT_TRUE) or plain numbers to compare against the tolerance the table allows. Pure
// functions; any thread.

#include <gtest/gtest.h>

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QVector>
#include <functional>
#include <map>
#include <string>

#include "kit/Path.h"

namespace kit::testing {

// An extent as the tables give it: x from x0 to x1, y from y0 to y1 (x0 <= x1, y0 <= y1).
struct Extent {
  double x0, x1, y0, y1;
};

// "moves/lines/curves/closes close, x x0-x1, y y0-y1" of the path's tight bounds: a trace line
// for a failing row.
std::string describeOutline(const Path& path);

// Succeeds when the path has exactly these numbers of moves, lines, curves and closes.
::testing::AssertionResult hasElementCounts(const Path& path, const Path::Counts& expected);

// Succeeds when each side of the path's tight bounds lies within `tolerance` of the extent's.
::testing::AssertionResult hasTightBounds(const Path& path, const Extent& expected,
                                          double tolerance);

// Succeeds when the path's tight bounds lie inside the extent grown by `tolerance` on each side
// (for tables that give the range of the control points, which the outline keeps within).
::testing::AssertionResult tightBoundsWithin(const Path& path, const Extent& range,
                                             double tolerance);

// Distance from `p` to the polyline through `samples` (at least two points).
double distanceToPolyline(QPointF p, const QVector<QPointF>& samples);

// The largest distance from a point of `a` (sampled `samplesPerCurveA` times per element) to
// the outline of `b` (as a polyline of `samplesPerCurveB` points per element). Small when every
// point of `a` lies on `b`: two outlines that share an edge, or a run that follows another.
// Not symmetric: a short run along a long outline is close to it, not the other way round.
double largestDistance(const Path& a, const Path& b, int samplesPerCurveA = 16,
                       int samplesPerCurveB = 64);

// largestDistance of `a` mirrored in the vertical line x = axis to `b`: small when `b` is the
// mirror image of `a` (or `a` is symmetric in itself, with b == a).
double mirrorDistance(const Path& a, double axis, const Path& b);

// The outline as polygons with a point at least every `spacing` units along its curves:
// containment of the geometry itself, free of the coarse flattening that QPainterPath::contains
// applies to curves. Non-zero winding fill.
QPainterPath finelyFlattened(const Path& path, double spacing = 0.25);

// A sampled partition check: outlines `parts` are meant to cover `region` once each point.
struct PartitionOptions {
  // The sampled area; an empty rectangle means the bounds of `region`.
  QRectF area;
  // Sample spacing; samples sit at area.topLeft() + offset + k * step in x and y.
  double step = 0.1;
  // Negative: step / 2. Choose it so that no sample falls exactly on the outlines' vertices.
  double offset = -1;
  // Samples for which this answers true count neither as overlap nor as gap (a known pocket).
  std::function<bool(QPointF)> ignore;
};

struct PartitionResult {
  struct Spot {
    int samples = 0;
    QPointF somewhere;  // one of the samples, for the failure message
  };
  double sampleArea = 0;                  // step * step
  std::map<QVector<int>, Spot> overlaps;  // by the indices of the parts that cover it twice or more
  Spot overlap;                           // all samples covered more than once
  Spot gap;                               // samples inside the region that no part covers
  double overlapArea() const { return overlap.samples * sampleArea; }
  double gapArea() const { return gap.samples * sampleArea; }
};

// Samples the area on a grid and counts, per sample, the parts that contain it. Gaps are only
// counted inside `region`; with an empty region nothing is a gap (overlap check only).
PartitionResult checkPartition(const QVector<QPainterPath>& parts, const QPainterPath& region,
                               const PartitionOptions& options = {});

}  // namespace kit::testing
