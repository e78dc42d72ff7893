/*
 * Holds a diagram segment's outline for hit tests, and its highlight colour.
 */
#include "CASRSegment.h"

namespace casr {

CASRSegment::CASRSegment(QObject* parent) : QObject(parent) {}

CASRSegment::~CASRSegment() = default;

void CASRSegment::setPath(const QPainterPath& path) {
  QPainterPath winding = path;
  // The winding rule makes areas covered by overlapping subpaths count as inside.
  winding.setFillRule(Qt::WindingFill);
  m_outline = kit::FlattenedPath(winding);
}

n2::Color CASRSegment::backgroundColor() const {
  if (m_state == CASRSegmentStateHighlighted) return n2::Color::rgba(0.6, 0.0, 1.0, 0.2);
  return n2::Color::clear();
}

bool CASRSegment::containsPoint(const QPointF& point) const {
  // The bounding-box check rejects distant points before the full outline test.
  if (!m_outline.boundingRect().contains(point)) return false;
  return m_outline.contains(point);
}

}  // namespace casr

#include "moc_CASRSegment.cpp"
