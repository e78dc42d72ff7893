#pragma once
// The construction polygon and the intervertebral planes.
//
// From the length line or open polygon that the user draws along the spine on a sagittal or
// coronal image, the construction polygon has one control point per intervertebral plane; from
// its control points come the planes, each a named point with the unit direction of the
// polygon there, pointing toward the next point. A finished construction starts at the input's
// upper end (greater patient z), so plane 0 is the upper plane and the normals point toward the
// feet. Every function is pure: points in the pixel coordinates of the given image, the
// region's tables (LevelTables.h) and the drawing state in; points or planes out. Any thread.

#include <QList>
#include <QPointF>
#include <QStringList>

#include "IntervertebralPlane.h"
#include "LevelTables.h"
#include "host/ImagePlaneGeometry.h"

namespace vertalign {

// A drawn input as the host holds it: its control points on `image`, whether the user is still
// drawing it (the host's drawing modes: 1 for a line; 1 or 2 for a polygon), and its length in
// centimetres.
struct DrawnInput {
  QList<QPointF> points;
  bool beingDrawn = false;
  double lengthCm = 0;
};

// The density of the smoothed curve whose tangents give the planes' directions.
constexpr double kPlaneCurveScale = 5.0;

// The points of the construction polygon for a length line (its first and last point): n + 1
// points at equal steps for the region's n vertebrae, the cervical "C1-C2" spanning two steps.
// While the line is being drawn, n counts only the vertebrae that its length holds (rounded,
// halves away from zero) and the points follow the drawing direction. Empty for a region
// without tables or a line of fewer than two points.
QList<QPointF> constructionFromLine(const DrawnInput& line, const ImagePlaneGeometry& image,
                                    const RegionTables& tables);

// The points for an open polygon: while it is being drawn, its own points; once finished, its
// points when it has one per plane, else n + 1 points spread along its smoothed curve, and
// reversed when it was drawn upward. Empty for a region without tables.
QList<QPointF> constructionFromPolygon(const DrawnInput& polygon, const ImagePlaneGeometry& image,
                                       const RegionTables& tables);

// The points of stored planes in the pixels of the image now shown (projected onto it), so a
// stored labelling can be edited again.
QList<QPointF> constructionFromPlanes(const IntervertebralPlanes& planes,
                                      const ImagePlaneGeometry& shown);

// The planes of a construction polygon on `image`: one per control point, as many as there are
// plane names at most. From four control points on, a plane's direction is the tangent of the
// smoothed curve at its point; with two or three, the chord to the next point (for the last, from
// the one before). Where those points coincide, the chord to the nearest distinct control point
// serves. A polygon of one point, or of coincident points only, has no planes.
IntervertebralPlanes computeIntervertebralPlanes(const QList<QPointF>& controlPoints,
                                                 const ImagePlaneGeometry& image,
                                                 const QStringList& planeNames);

}  // namespace vertalign
