/*
 * Keeps a segment's outline and maps its state to a fill: violet when highlighted, dark when
 * hidden, clear for normal or any other value.
 */
#include "BSRSegment.h"

namespace bsr {

BSRSegment::BSRSegment(QObject* parent) : QObject(parent) {}

BSRSegment::~BSRSegment() = default;

void BSRSegment::setPath(const QPainterPath& path) {
  m_path = path;
  m_path.setFillRule(Qt::WindingFill);
}

n2::Color BSRSegment::backgroundColor() const {
  switch (m_state) {
    case BSRSegmentStateHighlighted:
      return n2::Color::rgba(0.6, 0, 1, 0.2);
    case BSRSegmentStateHidden:
      return n2::Color::white(0, 0.5);
    default:
      return n2::Color::clear();
  }
}

}  // namespace bsr

#include "moc_BSRSegment.cpp"
