#include "LSRDiagramController.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "LSR3DDiagramAccess.h"
#include "LSRArtwork.h"
#include "LSRLesion.h"
#include "LSRLesionRepresentation.h"
#include "LSRLesionsArrayController.h"
#include "LSRSegment.h"

namespace lsr {

namespace {

constexpr double kMaxIconSize = 100;

}  // namespace

LSRDiagramController::LSRDiagramController(QObject* parent) : QObject(parent) {
  LSRArtwork::createSegments(m_segments, this);
  m_flattened.reserve(m_segments.size());
  for (const LSRSegment* segment : m_segments)
    m_flattened.append(kit::FlattenedPath(segment->path()));
}

LSRDiagramController::~LSRDiagramController() = default;

void LSRDiagramController::setLesionsArrayController(LSRLesionsArrayController* controller) {
  m_lesions = controller;
}

LSRLesionRepresentation* LSRDiagramController::selectedLesionRepresentation() const {
  return m_selected ? m_selected->representation() : nullptr;
}

LSRLesionRepresentation* LSRDiagramController::createdLesionRepresentation() const {
  return m_created ? m_created->representation() : nullptr;
}

// ===== Lesions and segments =====

QList<LSRLesion*> LSRDiagramController::sortedLesions() const {
  QList<LSRLesion*> unselected, selected;
  if (!m_lesions) return unselected;
  for (LSRLesion* lesion : m_lesions->arrangedObjects())
    (lesion->representation()->selected() ? selected : unselected).append(lesion);
  return unselected + selected;
}

bool LSRDiagramController::iconContainsPoint(const LSRLesionRepresentation& icon,
                                             const QPointF& point) {
  const QRectF frame = icon.frame();
  if (icon.contourPath().isEmpty() || !(frame.width() > 0)) return false;
  const double r = frame.width() / 2;
  const double dx = point.x() - frame.center().x();
  const double dy = point.y() - frame.center().y();
  return dx * dx + dy * dy <= r * r;
}

LSRLesion* LSRDiagramController::lesionAtPoint(const QPointF& point) const {
  LSRLesion* hit = nullptr;
  for (LSRLesion* lesion : sortedLesions()) {
    // A lesion without a segment is not drawn, so it cannot be hit either.
    if (lesion->segment() && iconContainsPoint(*lesion->representation(), point)) hit = lesion;
  }
  return hit;
}

bool LSRDiagramController::segmentContains(int i, const QPointF& point) const {
  return m_flattened[i].contains(point);
}

LSRSegment* LSRDiagramController::segmentAtPoint(const QPointF& point) const {
  for (int i = 0; i < m_segments.size(); ++i)
    if (segmentContains(i, point)) return m_segments[i];
  return nullptr;
}

void LSRDiagramController::reset() {
  for (LSRSegment* segment : m_segments) segment->reset();
  emit needsDisplay();
}

// ===== Gestures =====

void LSRDiagramController::createLesionRepresentation() {
  std::unique_ptr<LSRLesion> refused;
  // With a full list this runs the cap's modal alert and hands the lesion back unlisted; it goes
  // with `refused`.
  LSRLesion* lesion = m_lesions->add(refused);
  if (refused || !m_lesions->arrangedObjects().contains(lesion)) return;
  m_selected = lesion;
  lesion->representation()->setSelected(true);
  m_created = lesion;
  m_lesions->setSelectedObjects({lesion});
  emit needsDisplay();
}

void LSRDiagramController::mouseDown(const QPointF& point) {
  // A gesture whose release never arrived (it went to a modal alert) ends here first.
  if (m_gestureInProgress) mouseUp(m_lastPoint);
  if (!m_lesions) return;
  m_gestureInProgress = true;
  m_dragged = false;
  m_pressPoint = m_lastPoint = point;

  m_selected = nullptr;
  LSRLesion* hit = lesionAtPoint(point);
  for (LSRLesion* lesion : sortedLesions()) lesion->representation()->setSelected(false);
  m_selected = hit;
  emit firstResponderRequested();

  if (!m_selected) createLesionRepresentation();
  LSRLesion* lesion = m_selected.data();
  if (!lesion) return;
  LSRLesionRepresentation* icon = lesion->representation();
  if (!m_created) {
    m_mouseOffset = point - icon->center();
  } else {
    m_mouseOffset = QPointF(0, 0);
    icon->setCenter(point);
  }
  m_originalCenter = icon->center();
  icon->setSelected(true);
  // Every segment under the press lights (the 3D view follows each in turn).
  for (int i = 0; i < m_segments.size(); ++i) {
    m_segments[i]->reset();
    if (segmentContains(i, point)) m_segments[i]->highlight();
  }
  m_lesions->setSelectedObjects({lesion});
  emit needsDisplay();
}

void LSRDiagramController::mouseDragged(const QPointF& point) {
  m_lastPoint = point;
  if (point != m_pressPoint) m_dragged = true;
  LSRLesion* lesion = m_selected.data();
  if (!lesion) return;
  LSRLesionRepresentation* icon = lesion->representation();
  if (m_created) {
    // Sizing: the segment lit at the press stays lit.
    const double dx = std::abs(point.x() - m_originalCenter.x());
    const double dy = std::abs(point.y() - m_originalCenter.y());
    lesion->setIconSize(float(std::clamp(std::max(dx, dy), 0.0, kMaxIconSize)));
  } else {
    icon->setCenter(point - m_mouseOffset);
    for (LSRSegment* segment : m_segments)
      if (segment->state() == LSRSegmentStateHighlighted) segment->reset();
    LSRSegment* under = segmentAtPoint(point);
    if (under) under->highlight();
    icon->setOutside(false);
    if (!under && lesion->segment()) icon->setOutside(true);
  }
  emit needsDisplay();
}

void LSRDiagramController::mouseUp(const QPointF& point) {
  m_lastPoint = point;
  if (LSRLesion* lesion = m_selected.data()) {
    LSRLesionRepresentation* icon = lesion->representation();
    const QPointF center = icon->center();
    bool found = true;
    bool removeAfterReset = false;
    if (lesion->segment()) {
      // A placed lesion: a click without a drag only selected it; after a drag it goes into the
      // segment under the pointer, or out of the list.
      if (m_dragged) {
        if (LSRSegment* under = segmentAtPoint(point)) {
          lesion->setSegment(under);
        } else {
          found = false;
          icon->invalidate();
          icon->setOutside(false);
          lesion->setSegment(nullptr);
          removeAfterReset = true;
        }
      }
    } else {
      // A lesion created by this gesture: the segment under the press, wherever the release is.
      if (LSRSegment* under = segmentAtPoint(center)) {
        lesion->setSegment(under);
      } else {
        found = false;
        if (m_lesions) m_lesions->removeObject(lesion);
      }
    }
    m_created = nullptr;
    for (LSRSegment* segment : m_segments) segment->reset();
    if (removeAfterReset && m_lesions) m_lesions->removeObject(lesion);
    if (!found) m_selected = nullptr;
  }
  m_created = nullptr;
  m_gestureInProgress = false;
  m_dragged = false;
  // Every release clears the 3D view's highlight.
  LSR3DDiagramAccess::highlightCurrent(QString());
  emit needsDisplay();
}

}  // namespace lsr

#include "moc_LSRDiagramController.cpp"
