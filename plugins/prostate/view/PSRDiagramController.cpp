/*
 * Drives the prostate map's lesion gestures over the sector outlines the artwork builds into this
 * controller. mouseDown picks the topmost hit ellipse from sortedLesions or asks the lesion list
 * for a new lesion. mouseDragged moves or sizes that lesion and updates its sector. mouseUp
 * settles the sector and removes a lesion left outside every sector or created without a drag,
 * then endGesture clears the per-gesture state. Hover tests use the sector outlines mapped through
 * the view transform, cached in m_viewPaths and rebuilt on first use after the transform changes.
 */
#include "PSRDiagramController.h"

#include <cmath>

#include "PSRArtwork.h"
#include "PSRLesion.h"
#include "PSRLesionRepresentation.h"
#include "PSRLesionsArrayController.h"
#include "PSRLocationViews.h"
#include "PSRSegment.h"

namespace psr {

// The order the artwork fills m_segments in is the map order that every loop and
// sectorsAtViewPoint rely on.
PSRDiagramController::PSRDiagramController(QObject* parent) : QObject(parent) {
  PSRArtwork::create36Segments(m_segments, this);
  PSRArtwork::createLocationSegments(m_segmentsLocation, this);
}

PSRDiagramController::~PSRDiagramController() {
  // The refused lesion refers to sectors that go with this object; let it go first.
  m_refusedLesion.reset();
}

void PSRDiagramController::setLesionsArrayController(PSRLesionsArrayController* controller) {
  m_lesions = controller;
}

// An equal transform keeps the cache; a new one empties m_viewPaths, and the size mismatch then
// makes sectorsAtViewPoint rebuild it on its next call.
void PSRDiagramController::setTransform(const QTransform& transform) {
  if (transform == m_transform) return;
  m_transform = transform;
  m_viewPaths.clear();
}

// Null when no lesion is selected or the guarded lesion no longer exists.
PSRLesionRepresentation* PSRDiagramController::selectedLesionRepresentation() const {
  return m_selectedLesion ? m_selectedLesion->representation() : nullptr;
}

PSRLesionRepresentation* PSRDiagramController::createdLesionRepresentation() const {
  return m_createdLesion ? m_createdLesion->representation() : nullptr;
}

// ===== Lesions on the map =====

QList<PSRLesion*> PSRDiagramController::sortedLesions() const {
  // Selected lesions go after the others, and each group keeps its arranged order: arranged [A,
  // B(selected), C] gives [A, C, B], so B is drawn on top and wins a last-hit test.
  QList<PSRLesion*> unselected, selected;
  if (!m_lesions) return unselected;
  for (PSRLesion* lesion : m_lesions->arrangedObjects())
    (lesion->representation()->selected() ? selected : unselected).append(lesion);
  return unselected + selected;
}

// Only the ellipses' flags change; the list's own selection is left as it is.
void PSRDiagramController::unselectLesion() {
  if (m_lesions)
    for (PSRLesion* lesion : m_lesions->arrangedObjects())
      lesion->representation()->setSelected(false);
  emit needsDisplay();
}

// A redraw is asked for even when there is no list.
void PSRDiagramController::reset() {
  if (m_lesions) m_lesions->removeObjects(m_lesions->arrangedObjects());
  emit needsDisplay();
}

void PSRDiagramController::updateOverlappedSegmentsForLesion(PSRLesion* lesion) {
  if (!lesion) return;
  const QList<PSRSegment*> overlapped = m_overlaps.overlappedSegments(*lesion, m_segments);
  // The lesion announces every set; the table would reload at every drawing otherwise.
  if (overlapped != lesion->overlappedSegments()) lesion->setOverlappedSegments(overlapped);
}

// ===== Location views =====

bool PSRDiagramController::highlightSegmentInSegmentsLocation(const PSRSegment* sector) {
  return PSRLocationViews::highlightSegmentInSegmentsLocation(m_segmentsLocation, sector);
}

bool PSRDiagramController::resetSegmentsLocation() {
  return PSRLocationViews::resetSegmentsLocation(m_segmentsLocation);
}

bool PSRDiagramController::highlightMouseInSegmentsLocation(const QPointF& point) {
  return PSRLocationViews::highlightSectors(m_segmentsLocation,
                                            sectorsAtViewPoint(m_transform.map(point)));
}

bool PSRDiagramController::highlightedSegmentInSegmentsLocation() {
  return PSRLocationViews::highlightedSegmentInSegmentsLocation(m_segmentsLocation, m_segments);
}

// One flattened outline per sector, in the same index order as m_segments, so index i of both
// lists is the same sector.
void PSRDiagramController::rebuildViewPaths() {
  m_viewPaths.clear();
  m_viewPaths.reserve(m_segments.size());
  for (const PSRSegment* sector : m_segments)
    m_viewPaths.append(kit::FlattenedPath(m_transform.map(sector->path())));
}

QList<PSRSegment*> PSRDiagramController::sectorsAtViewPoint(const QPointF& viewPoint) {
  // Equal sizes are the only validity check; setTransform empties the cache, so any transform
  // change forces a rebuild here.
  if (m_viewPaths.size() != m_segments.size()) rebuildViewPaths();
  QList<PSRSegment*> hits;
  for (qsizetype i = 0; i < m_segments.size(); ++i)
    if (m_viewPaths[i].contains(viewPoint)) hits.append(m_segments[i]);
  return hits;
}

// ===== Gestures =====

PSRSegment* PSRDiagramController::sectorAtDesignPoint(const QPointF& point, bool highlight) {
  // Every containing sector is highlighted when asked, but later matches overwrite earlier ones,
  // so the last one in map order is returned.
  PSRSegment* found = nullptr;
  for (PSRSegment* sector : m_segments) {
    if (!sector->path().contains(point)) continue;
    if (highlight) sector->highlight();
    found = sector;
  }
  return found;
}

void PSRDiagramController::removeLesion(PSRLesion* lesion) {
  // The refused lesion is not listed; it goes when its gesture ends.
  if (!lesion || lesion == m_refusedLesion.get() || !m_lesions) return;
  m_lesions->removeObject(lesion);
}

void PSRDiagramController::createLesionRepresentation() {
  // When the cap refuses, addLesion hands the refused lesion back through this out-parameter, and
  // its return value is not used.
  std::unique_ptr<PSRLesion> refused;
  // May run the cap's modal alert.
  PSRLesion* lesion = m_lesions->addLesion(refused);
  if (refused) {
    // The cap's alert took the press (and maybe its release): the gesture ends with it, and
    // nothing of it (an unlisted ellipse, a highlighted sector) stays on the map.
    refused.reset();
    m_selectedLesion = nullptr;
    m_createdLesion = nullptr;
    for (PSRSegment* sector : m_segments) sector->reset();
    // endGesture clears m_gestureInProgress, so the next press does not replay a release for this
    // abandoned gesture.
    endGesture();
    emit needsDisplay();
    return;
  }
  // The new lesion is both selected and created; mouseUp uses m_createdLesion to remove it if the
  // press had no drag.
  m_selectedLesion = lesion;
  m_createdLesion = lesion;
  lesion->representation()->setSelected(true);
  m_lesions->setSelectedObjects({lesion});
  emit needsDisplay();
}

void PSRDiagramController::mouseDown(const QPointF& point) {
  // A gesture whose release never arrived (it went to a modal alert) ends here first.
  if (m_gestureInProgress) mouseUp(m_lastPoint);
  // Without a list no gesture starts, and the in-progress flag stays false.
  if (!m_lesions) return;
  m_gestureInProgress = true;
  m_lastPoint = point;

  const QPointF viewPoint = m_transform.map(point);
  m_selectedLesion = nullptr;
  m_mouseDragged = false;

  // Walk the drawing order and keep the last hit: the topmost ellipse wins.
  PSRLesion* hit = nullptr;
  // Every ellipse loses its selected, hover and resizing marks before the test, so only the hit
  // one is marked afterwards.
  for (PSRLesion* lesion : sortedLesions()) {
    PSRLesionRepresentation* r = lesion->representation();
    r->setSelected(false);
    r->setMouseOver(false);
    r->setIsResizing(false);
    // The body is tested before the anchors, so a point inside an ellipse moves it even when it is
    // also near an anchor.
    if (r->containsPoint(viewPoint, m_transform)) {
      hit = lesion;
    } else if (r->anchorPointsContainPoint(viewPoint, m_transform)) {
      hit = lesion;
      r->setIsResizing(true);
    }
  }
  m_selectedLesion = hit;
  emit firstResponderRequested();

  // If the cap refused the new lesion, m_selectedLesion stays null and the check below returns.
  if (!m_selectedLesion) createLesionRepresentation();
  PSRLesion* lesion = m_selectedLesion.data();
  if (!lesion) return;
  PSRLesionRepresentation* r = lesion->representation();

  // A new ellipse is centred on the press. An existing one keeps the press-to-centre offset so it
  // does not jump: centre (100,100) and press (110,95) give offset (10,-5), and a drag to (120,95)
  // puts the centre at (110,100).
  if (lesion == m_createdLesion.data()) {
    m_selectedMouseOffset = QPointF(0, 0);
    r->setCenter(point);
  } else {
    m_selectedMouseOffset = point - r->center();
  }
  // mouseDragged measures the created or resized size from this centre.
  m_selectedOriginalCenter = r->center();
  r->setSelected(true);

  // Every sector is reset, then each one containing the centre is highlighted; the last of these
  // in map order becomes the lesion's sector.
  PSRSegment* found = nullptr;
  for (PSRSegment* sector : m_segments) {
    sector->reset();
    if (sector->path().contains(r->center())) {
      sector->highlight();
      found = sector;
    }
  }
  // A centre in no sector leaves the lesion's sector unchanged.
  if (found) {
    lesion->setSegment(found);
    emit lesionDidChange();
  }

  // Selecting in the list marks the listed ellipses; a refused lesion is not listed and keeps
  // its own mark.
  m_lesions->setSelectedObjects({lesion});
  emit needsDisplay();
}

void PSRDiagramController::mouseDragged(const QPointF& point, const QPointF& delta,
                                        Qt::KeyboardModifiers modifiers) {
  // Any non-zero component counts as movement; a zero delta leaves the flag as it was.
  if (std::abs(delta.x()) != 0 || std::abs(delta.y()) != 0) m_mouseDragged = true;
  m_lastPoint = point;

  if (PSRLesion* lesion = m_selectedLesion.data()) {
    PSRLesionRepresentation* r = lesion->representation();
    // Creation and anchor resizing both size the ellipse symmetrically about the original centre:
    // centre (100,100) and pointer (130,110) give 60 by 20, or 60 by 60 with Shift.
    if (lesion == m_createdLesion.data() || r->isResizing()) {
      double dx = std::abs(point.x() - m_selectedOriginalCenter.x());
      double dy = std::abs(point.y() - m_selectedOriginalCenter.y());
      if (modifiers & Qt::ShiftModifier) {
        const double side = dx > dy ? dx : dy;
        dx = dy = side;
      }
      lesion->setPixelWidth(2 * dx);
      lesion->setPixelHeight(2 * dy);
    } else {
      // Old highlights are cleared first, so only the sectors under the new centre stay lit.
      r->setCenter(point - m_selectedMouseOffset);
      for (PSRSegment* sector : m_segments)
        if (sector->state() == PSRSegmentStateHighlighted) sector->reset();
      PSRSegment* found = sectorAtDesignPoint(r->center(), true);
      if (found) {
        lesion->setSegment(found);
        emit lesionDidChange();
      }
      // The outside mark is set only when the centre left every sector while the lesion still has
      // a sector from before.
      r->setOutside(false);
      if (!found && lesion->segment()) r->setOutside(true);
    }
    // Recomputed at every step, since the size or the sector may have changed.
    lesion->computePIRADS();
    emit needsDisplay();
  }

  // The location views follow the highlighted sectors; a redraw is asked for when the call reports
  // a change.
  if (highlightedSegmentInSegmentsLocation()) emit needsDisplay();
}

void PSRDiagramController::mouseUp(const QPointF& point) {
  Q_UNUSED(point);
  if (PSRLesion* lesion = m_selectedLesion.data()) {
    // The removal at the end is skipped if the lesion was destroyed meanwhile, for example by a
    // slot of lesionDidChange.
    QPointer<PSRLesion> guard(lesion);
    PSRLesionRepresentation* r = lesion->representation();
    const QPointF center = r->center();
    bool placed = false;
    bool remove = false;

    // Only a gesture that moved re-evaluates the sector; a press without a drag leaves placed
    // false, so the map lets go of the lesion below.
    if (lesion->segment() && m_mouseDragged) {
      bool found = false;
      // Each containing sector is set in turn with its own signal, and the last in map order
      // stays.
      for (PSRSegment* sector : m_segments) {
        if (!sector->path().contains(center)) continue;
        lesion->setSegment(sector);
        emit lesionDidChange();
        placed = found = true;
      }
      // A dragged lesion released outside every sector loses its sector and is removed.
      if (!found) {
        r->invalidate();
        lesion->setSegment(nullptr);
        emit lesionDidChange();
        remove = true;
      }
    } else if (!lesion->segment() && m_mouseDragged) {
      // A lesion without a sector takes the first containing sector in map order, unlike the
      // branch above, which keeps the last.
      PSRSegment* first = nullptr;
      for (PSRSegment* sector : m_segments)
        if (sector->path().contains(center)) {
          first = sector;
          break;
        }
      if (first) {
        lesion->setSegment(first);
        emit lesionDidChange();
        placed = true;
      } else {
        remove = true;
      }
    }

    // A press without a drag creates nothing.
    if (lesion == m_createdLesion.data() && !m_mouseDragged) remove = true;
    m_createdLesion = nullptr;
    // The gesture's highlights are cleared.
    for (PSRSegment* sector : m_segments) sector->reset();
    // The lesion stays selected in the list; the map lets go of it unless it was placed.
    if (!placed || remove) m_selectedLesion = nullptr;
    // removeLesion ignores the refused lesion, which endGesture frees instead.
    if (remove && guard) removeLesion(lesion);
  }
  endGesture();
  emit needsDisplay();
}

// Runs at the end of every mouseUp and after a refused creation; the selection is dropped before
// the refused lesion is freed whenever it points at that lesion.
void PSRDiagramController::endGesture() {
  m_createdLesion = nullptr;
  m_mouseDragged = false;
  m_gestureInProgress = false;
  if (m_refusedLesion) {
    if (m_selectedLesion.data() == m_refusedLesion.get()) m_selectedLesion = nullptr;
    m_refusedLesion.reset();
  }
}

// Only selected lesions are tested; ellipses not under the point lose their hover mark, and the
// last selected one containing it gains it.
void PSRDiagramController::mouseMoved(const QPointF& point) {
  const QPointF viewPoint = m_transform.map(point);
  bool changed = false;
  PSRLesionRepresentation* hover = nullptr;
  if (m_lesions) {
    for (PSRLesion* lesion : m_lesions->selectedObjects()) {
      PSRLesionRepresentation* r = lesion->representation();
      const bool before = r->mouseOver();
      if (r->containsPoint(viewPoint, m_transform))
        hover = r;
      else
        r->setMouseOver(false);
      if (r->mouseOver() != before) changed = true;
    }
  }
  if (hover) {
    const bool before = hover->mouseOver();
    hover->setMouseOver(true);
    if (!before) changed = true;
  }
  // While a selected lesion's hover flag changes, the location views stay as they are.
  if (!changed) changed = highlightMouseInSegmentsLocation(point);
  if (changed) emit needsDisplay();
}

void PSRDiagramController::mouseExited() {
  if (m_gestureInProgress) return;
  bool changed = false;
  if (m_lesions) {
    for (PSRLesion* lesion : m_lesions->arrangedObjects()) {
      PSRLesionRepresentation* r = lesion->representation();
      if (!r->mouseOver()) continue;
      r->setMouseOver(false);
      changed = true;
    }
  }
  // Hover marks and location views are both cleared, and one redraw covers either change.
  if (resetSegmentsLocation()) changed = true;
  if (changed) emit needsDisplay();
}

}  // namespace psr

#include "moc_PSRDiagramController.cpp"
