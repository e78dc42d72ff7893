#include "PSRLesionRepresentation.h"

#include <algorithm>
#include <cmath>

#include "PSRLesion.h"
#include "PSRSegment.h"

namespace psr {

namespace {

double clampViewSide(double value) {
  const double lo = PSRLesionRepresentation::minLesionRepresentationViewSize();
  const double hi = PSRLesionRepresentation::maxLesionRepresentationViewSize();
  if (!(value >= lo)) return lo;  // also NaN
  return std::min(value, hi);
}

// The platform's rule: an empty rectangle intersects nothing, touching edges do not intersect.
bool rectsIntersect(const QRectF& a, const QRectF& b) {
  if (!(a.width() > 0 && a.height() > 0 && b.width() > 0 && b.height() > 0)) return false;
  return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() &&
         b.top() < a.bottom();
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
  const QRectF a = m_contourPath ? m_contourPath->boundingRect() : QRectF();
  const QRectF b =
      (segment && !segment->path().isEmpty()) ? segment->path().boundingRect() : QRectF();
  if (!rectsIntersect(a, b)) return 0.0f;

  const QRectF u = a.united(b);
  const QPainterPath& lesionPath = *m_contourPath;
  const QPainterPath& sectorPath = segment->path();
  float inLesion = 0, inSector = 0, inBoth = 0;
  for (int i = 0; i <= 100; ++i) {
    const double x = u.x() + double(float(i) / 100.0f) * u.width();
    for (int j = 0; j <= 100; ++j) {
      const QPointF p(x, u.y() + double(float(j) / 100.0f) * u.height());
      const bool l = lesionPath.contains(p);
      const bool s = sectorPath.contains(p);
      if (l) inLesion += 1;
      if (s) inSector += 1;
      if (l && s) inBoth += 1;
    }
  }
  const float fl = inLesion > 0 ? inBoth / inLesion : 0.0f;
  const float fs = inSector > 0 ? inBoth / inSector : 0.0f;
  return fl > fs ? fl : fs;
}

}  // namespace psr
