/*
 * Gives the segment its highlight behaviour: highlight() marks the state highlighted and passes
 * the segment's name to LSR3DDiagramAccess::highlightCurrent, and backgroundColor() turns that
 * state into the violet fill.
 */
#include "LSRSegment.h"

#include "LSR3DDiagramAccess.h"

namespace lsr {

LSRSegment::LSRSegment(QObject* parent) : QObject(parent) {}

LSRSegment::~LSRSegment() = default;

void LSRSegment::highlight() {
  m_state = LSRSegmentStateHighlighted;
  LSR3DDiagramAccess::highlightCurrent(m_name);
}

n2::Color LSRSegment::backgroundColor() const {
  if (m_state == LSRSegmentStateHighlighted) return n2::Color::rgba(0.6, 0.0, 1.0, 0.2);
  return n2::Color::clear();
}

}  // namespace lsr

#include "moc_LSRSegment.cpp"
