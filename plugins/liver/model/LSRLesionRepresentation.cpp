/*
 * Computes the icon's geometry from the lesion's icon size and the icon's centre, records the
 * square and disc of each drawing for hit testing, and passes redraw requests on to the lesion.
 * The painter takes drawingRect, then calls setDrawnRect, and containsPoint and outsideBadge read
 * that recorded frame; before the first drawing the frame is empty.
 */
#include "LSRLesionRepresentation.h"

#include <algorithm>
#include <cmath>

#include "LSRLesion.h"

namespace lsr {

LSRLesionRepresentation::LSRLesionRepresentation(LSRLesion* lesion) : m_lesion(lesion) {
  // A new icon starts unplaced, so it is centred in its segment later.
  setDefaultPosition();
}

QSizeF LSRLesionRepresentation::viewSize() const {
  // Without a lesion the icon size counts as 0, which gives the smallest side, 30.
  const double iconSize = m_lesion ? double(m_lesion->iconSize()) : 0;
  const float side = float(iconSize / 100 * 90 + 30);
  return QSizeF(side, side);
}

QRectF LSRLesionRepresentation::drawingRect() const {
  const QSizeF size = viewSize();
  const float w = float(size.width()), h = float(size.height());
  return QRectF(m_center.x() - w / 2.0, m_center.y() - h / 2.0, w, h);
}

void LSRLesionRepresentation::setDrawnRect(const QRectF& rect) {
  m_frame = rect;
  m_contourPath = QPainterPath();
  m_contourPath.addEllipse(rect);
}

bool LSRLesionRepresentation::containsPoint(const QPointF& p,
                                            const QTransform& designToView) const {
  // The disc is mapped into view space, not the point into design space.
  if (m_contourPath.isEmpty()) return false;
  return designToView.map(m_contourPath).contains(p);
}

void LSRLesionRepresentation::update() {
  if (m_lesion) m_lesion->emitDisplayNeeded();
}

float LSRLesionRepresentation::numberFontSize() const {
  const double iconSize = m_lesion ? double(m_lesion->iconSize()) : 0;
  return float(18 + iconSize / 100 * 18);
}

LSRLesionRepresentation::Badge LSRLesionRepresentation::outsideBadge() const {
  // The frame's top-left corner (y upwards) and the disc's radius.
  const QPointF corner(m_frame.x(), m_frame.y() + m_frame.height());
  // Example: frame width 52.5 gives r 26.25, dd about 10.87 (already within 10..15), inset about
  // 5.50 and a cross side of about 10.74; a width of 120 gives dd about 24.85, clamped to radius
  // 15.
  const double r = m_frame.width() / 2;
  // From the corner along the diagonal to the disc's outline; the square root of 2 in single
  // precision, as the drawing has always taken it.
  const double dd = r * double(std::sqrt(2.0f)) - r;
  const double radius = std::clamp(dd, 10.0, 15.0);
  constexpr double kHalfDiagonal = 0.70710678118;
  const QPointF center(corner.x() + dd * kHalfDiagonal, corner.y() - dd * kHalfDiagonal);
  const double inset = radius * std::sqrt(2.0) - radius + 1;
  const QRectF cross(center.x() - radius + inset, center.y() - radius + inset,
                     2 * radius - 2 * inset, 2 * radius - 2 * inset);
  return {center, radius, cross};
}

}  // namespace lsr
