#pragma once
// Where the marks of a labelling go on a sagittal or coronal image: the plane marks (a short line
// across the spine at each plane), the level labels (beside the spine, halfway between two
// planes) and the label lines toward them; and where an axial slice's level name goes in its
// view. Pixel coordinates of the image (y down); single precision where the marks are computed
// from projected normals. Pure functions; any thread.

#include <QPointF>
#include <QRectF>
#include <optional>
#include <utility>

#include "IntervertebralPlane.h"
#include "LevelTables.h"
#include "host/ImagePlaneGeometry.h"

namespace vertalign {

// The length of a plane mark, in millimetres.
constexpr double kPlaneMarkLengthMm = 30.0;
// How far a level label stands from the spine for a region (15, 20 and 30 mm for the cervical,
// thoracic and lumbar regions; 0 for any other code).
double labelDistanceMm(qint64 region);
// How far along the way from a segment's middle to its label a label line ends.
constexpr float kLabelLineRatio = 0.8f;

// The unit vector, in the pixels of `image`, of the plane's normal projected onto the image:
// from the projection of its point to that of point + normal. std::nullopt when the normal is
// perpendicular to the image (it projects to nothing).
std::optional<QPointF> projectedNormal(const ImagePlaneGeometry& image,
                                       const IntervertebralPlane& plane);

// The two ends of the plane mark of `plane` on `image`: a line of kPlaneMarkLengthMm (measured
// with the x pixel spacing) centred on the plane's point and running across its projected
// normal u: the first end at the point + (u.y, -u.x) x half the length, the second opposite.
// std::nullopt when the normal projects to nothing.
std::optional<std::pair<QPointF, QPointF>> planeMarkEnds(const ImagePlaneGeometry& image,
                                                         const IntervertebralPlane& plane);

// Which side of the spine the labels go to, from the row vector of the vertical image as its
// view shows it: 1 (toward the image's left, the patient's back on a sagittal image) when the
// row vector's y component exceeds 0.2 in size or the row vector is zero; else 0.
int labelsSide(const float rowVector[3]);

// The label distance of `region` in pixels of `image`, along x and along y.
QPointF labelDistanceInPixels(const ImagePlaneGeometry& image, qint64 region);

// The position of the label of the segment whose middle is `middle`, between planes whose
// projected normals are `normalAbove` and `normalBelow` (in the order of the points): the mean
// normal turned across the spine, toward `side`, scaled by `distance` (pixels along x and y).
// `downward` tells whether the points run toward the feet (the turn flips with the direction, so
// labels stay on the same side).
QPointF labelPosition(const QPointF& middle, const QPointF& normalAbove, const QPointF& normalBelow,
                      bool downward, int side, const QPointF& distance);

// Where an axial label's origin goes: `topMiddle`, the image point under the view's middle 40
// points below its top, moved down to y = max(10, the content's top) when it lies above it (10
// alone without content).
constexpr double kAxialLabelDropPoints = 40.0;
QPointF axialLabelOrigin(const QPointF& topMiddle, const std::optional<QRectF>& content);

}  // namespace vertalign
