/*
 * Sizes the lesion's ellipse from its pixel sizes, clamped to the allowed view range, and keeps
 * the rectangle it was last drawn in with that rectangle's elliptic contour. Hit tests map the
 * contour and corner anchors through a design-to-view transform. Until setDrawnRect() has run
 * there is no contour, so containsPoint() gives false and the sector overlap gives 0.
 */
#include "PSRLesionRepresentation.h"

#include <algorithm>
#include <cmath>

#include "PSRLesion.h"
#include "PSRSegment.h"
#include "kit/SampledOverlap.h"

namespace psr {

namespace {

// Comparisons with NaN are false, so a NaN side falls to the minimum rather than passing through
// std::min.
double clampViewSide(double value) {
  const double lo = PSRLesionRepresentation::minLesionRepresentationViewSize();
  const double hi = PSRLesionRepresentation::maxLesionRepresentationViewSize();
  if (!(value >= lo)) return lo;  // also NaN
  return std::min(value, hi);
}

}  // namespace

PSRLesionRepresentation::PSRLesionRepresentation(PSRLesion* lesion) : m_lesion(lesion) {}

QSizeF PSRLesionRepresentation::viewSize() const {
  if (!m_lesion)
    return QSizeF(minLesionRepresentationViewSize(), minLesionRepresentationViewSize());
  return QSizeF(clampViewSide(m_lesion->pixelWidth()), clampViewSide(m_lesion->pixelHeight()));
}

QRectF PSRLesionRepresentation::drawingRect() const {
  const QSizeF size = viewSize();
  const float w = float(size.width());
  const float h = float(size.height());
  return QRectF(m_center.x() - w / 2.0, m_center.y() - h / 2.0, w, h);
}

void PSRLesionRepresentation::setDrawnRect(const QRectF& rect) {
  m_frame = rect;
  QPainterPath oval;
  oval.addEllipse(rect);
  m_contourPath = oval;
}

// Grows from 5 to 11 with the smaller unclamped pixel side. For example, a side of 10 gives t = 5
// and a size of 8; sides of 15 or more give 11.
float PSRLesionRepresentation::labelFontSize() const {
  if (!m_lesion) return 5.0f;
  double t = std::min(m_lesion->pixelWidth(), m_lesion->pixelHeight()) - 5.0;
  if (!(t > 0)) t = 0;
  if (t > 10) t = 10;
  return float(5.0 + 6.0 * t / 10.0);
}

QList<QPointF> PSRLesionRepresentation::anchorPoints() const {
  const QRectF& f = m_frame;
  return {QPointF(f.left(), f.top()), QPointF(f.right(), f.top()), QPointF(f.left(), f.bottom()),
          QPointF(f.right(), f.bottom())};
}

// Each anchor is a circle of anchorPointsWidth() diameter centred on a corner of the drawn frame.
QList<QPainterPath> PSRLesionRepresentation::anchorPointsPaths() const {
  QList<QPainterPath> paths;
  const double d = anchorPointsWidth();
  for (const QPointF& p : anchorPoints()) {
    QPainterPath circle;
    circle.addEllipse(QRectF(p.x() - d / 2, p.y() - d / 2, d, d));
    paths.append(circle);
  }
  return paths;
}

bool PSRLesionRepresentation::containsPoint(const QPointF& p,
                                            const QTransform& designToView) const {
  if (!m_contourPath) return false;
  return designToView.map(*m_contourPath).contains(p);
}

// Besides the mapped circle, a point also hits inside an ellipse 2 view units wider on each side
// of the circle's bounding box.
bool PSRLesionRepresentation::anchorPointsContainPoint(const QPointF& p,
                                                       const QTransform& designToView) const {
  for (const QPainterPath& circle : anchorPointsPaths()) {
    const QPainterPath mapped = designToView.map(circle);
    if (mapped.contains(p)) return true;
    QPainterPath margin;
    margin.addEllipse(mapped.boundingRect().adjusted(-2, -2, 2, 2));
    if (margin.contains(p)) return true;
  }
  return false;
}

float PSRLesionRepresentation::areaPercentageOverlapWithSegment(const PSRSegment* segment) const {
  if (!m_contourPath || !segment) return 0.0f;
  return kit::sampledOverlapReference(*m_contourPath, segment->path());
}

}  // namespace psr
