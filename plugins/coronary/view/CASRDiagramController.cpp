/*
 * Drives the coronary diagram: it owns the segments and two rows of buttons, follows the lesion
 * and stent lists it is given, and turns mouse events into selecting, creating, dragging and
 * placing indicator markers. mouseDown picks, in order, a grade from the row under the selected
 * lesion, then a marker, then a creation button. mouseDragged moves the selected marker and
 * highlights the segment it would land on. mouseUp attaches the indicator to that segment or
 * removes it from its list. m_selected and m_created carry the gesture between these calls and are
 * cleared by forgetUnlisted when a list change drops their indicator; redraws are asked for
 * through needsDisplay.
 */
#include "CASRDiagramController.h"

#include "CASRArtwork.h"
#include "CASRIndicatorRepresentation.h"
#include "CASRLesion.h"
#include "CASRLesionRepresentation.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "CASRStentRepresentation.h"

namespace casr {

// One indicator button for each grade from 0 to kStenosisCount - 1, then a stent button last; the
// stenosis row also has one button for each grade.
CASRDiagramController::CASRDiagramController(QObject* parent)
    : QObject(parent), m_selectionColor(CASRIndicatorRepresentation::defaultSelectionColor()) {
  CASRArtwork::createSegments(m_segments, this);
  for (qint64 grade = 0; grade < CASRLesion::kStenosisCount; ++grade)
    m_indicatorButtons.push_back(
        CASRIndicatorButton::buttonWithIndicator(CASRLesion::lesionWithStenosis(grade)));
  m_indicatorButtons.push_back(CASRIndicatorButton::buttonWithIndicator(CASRStent::stent()));
  for (qint64 grade = 0; grade < CASRLesion::kStenosisCount; ++grade)
    m_stenosisButtons.push_back(CASRStenosisButton::buttonWithStenosis(grade));
}

CASRDiagramController::~CASRDiagramController() {
  for (const auto& c : m_listConnections) disconnect(c);
}

QList<CASRIndicatorButton*> CASRDiagramController::indicatorButtons() const {
  QList<CASRIndicatorButton*> out;
  for (const auto& b : m_indicatorButtons) out.append(b.get());
  return out;
}

QList<CASRStenosisButton*> CASRDiagramController::stenosisButtons() const {
  QList<CASRStenosisButton*> out;
  for (const auto& b : m_stenosisButtons) out.append(b.get());
  return out;
}

void CASRDiagramController::setLists(CASRLesionsArrayController* lesions,
                                     CASRStentsArrayController* stents) {
  // The old lists' connections go first, so only the new pair can call forgetUnlisted. Selection
  // and creation are cleared because they may point into the old lists.
  for (const auto& c : m_listConnections) disconnect(c);
  m_listConnections.clear();
  m_lesions = lesions;
  m_stents = stents;
  followList(lesions);
  followList(stents);
  m_selected.clear();
  m_created.clear();
}

void CASRDiagramController::followList(CASRIndicatorsArrayController* list) {
  // A null list is stored but not followed.
  if (!list) return;
  m_listConnections.append(connect(list, &kit::ArrangedList::arrangedObjectsChanged, this,
                                   &CASRDiagramController::forgetUnlisted));
}

void CASRDiagramController::forgetUnlisted() {
  // A removed indicator is deleted after this notice; nothing may reach it later.
  if (m_selected) {
    // An indicator that is no longer in its list, or has no list, is dropped so it is never
    // touched after deletion.
    CASRIndicatorsArrayController* list = listOf(m_selected);
    if (!list || !list->contains(m_selected)) m_selected.clear();
  }
  if (m_created) {
    CASRIndicatorsArrayController* list = listOf(m_created);
    if (!list || !list->contains(m_created)) m_created.clear();
  }
}

CASRIndicatorsArrayController* CASRDiagramController::listOf(const CASRIndicator* indicator) const {
  if (!indicator) return nullptr;
  // The list is chosen by class; an indicator that is neither a lesion nor a stent has no list, so
  // it is never selected in or removed from one.
  if (qobject_cast<const CASRLesion*>(indicator)) return m_lesions.data();
  if (qobject_cast<const CASRStent*>(indicator)) return m_stents.data();
  return nullptr;
}

QList<CASRIndicator*> CASRDiagramController::indicatorsArray() const {
  QList<CASRIndicator*> all;
  // Stents first, lesions after: the later hit wins mouseDown's pick, so a lesion over a stent is
  // the one picked.
  if (m_stents) all += m_stents->arrangedObjects();
  if (m_lesions) all += m_lesions->arrangedObjects();
  return all;
}

void CASRDiagramController::setTransform(const QTransform& transform) {
  m_transform = transform;
  // The inverse is kept for mapping every mouse point into design coordinates;
  // QTransform::inverted gives the identity when the transform cannot be inverted.
  m_invertedTransform = transform.inverted();
}

CASRIndicatorRepresentation* CASRDiagramController::selectedIndicatorRepresentation() const {
  return m_selected ? m_selected->representation() : nullptr;
}

CASRIndicatorRepresentation* CASRDiagramController::createdIndicatorRepresentation() const {
  return m_created ? m_created->representation() : nullptr;
}

// ===== Button rows =====

void CASRDiagramController::showAllIndicatorButtons() {
  for (const auto& b : m_indicatorButtons) b->setHidden(false);
}

void CASRDiagramController::hideAllIndicatorButtons() {
  for (const auto& b : m_indicatorButtons) b->setHidden(true);
}

void CASRDiagramController::enableAllIndicatorButtons() {
  for (const auto& b : m_indicatorButtons) b->setEnabled(true);
}

void CASRDiagramController::showAllStenosisButtons() {
  for (const auto& b : m_stenosisButtons) b->setHidden(false);
}

void CASRDiagramController::hideAllStenosisButtons() {
  for (const auto& b : m_stenosisButtons) b->setHidden(true);
}

CASRLesion* CASRDiagramController::stenosisRowLesion() const {
  if (!m_lesions) return nullptr;
  const QList<CASRIndicator*> selected = m_lesions->selectedObjects();
  // The row is offered only when exactly one lesion is selected.
  if (selected.size() != 1) return nullptr;
  auto* lesion = qobject_cast<CASRLesion*>(selected.first());
  // A lesion without a segment is not drawn; neither is a row over it.
  if (!lesion || !lesion->representation() || !lesion->segment()) return nullptr;
  return lesion;
}

QPointF CASRDiagramController::stenosisRowOrigin(const QRectF& f, int n) {
  // The row is n sides plus n - 1 gaps wide, centred on the frame and set kStenosisButtonLift
  // below its bottom edge.
  const double width = n * kStenosisButtonSide + (n - 1) * kStenosisButtonGap;
  return QPointF(f.x() + f.width() / 2 - width / 2, f.y() + f.height() + kStenosisButtonLift);
}

QPointF CASRDiagramController::indicatorRowOrigin(double viewWidth, int n) {
  // Centred across the view's width, half a spacing down from the top.
  const double width = (n - 1) * kIndicatorButtonSpacing + n * kIndicatorButtonSide;
  return QPointF((viewWidth - width) / 2, kIndicatorButtonSpacing / 2);
}

void CASRDiagramController::resetSegments() {
  for (CASRSegment* s : m_segments) s->reset();
}

void CASRDiagramController::reset() {
  resetSegments();
  emit needsDisplay();
}

// ===== Placement =====

CASRSegment* CASRDiagramController::searchSegment(const CASRIndicatorRepresentation* marker,
                                                  const QPointF& q) const {
  // Three passes from strongest to weakest match: the point inside a segment, then the marker
  // overlapping one, then the marker near one. Within a pass, the first segment in m_segments
  // wins.
  for (CASRSegment* s : m_segments)
    if (s->containsPoint(q)) return s;
  for (CASRSegment* s : m_segments)
    if (marker->intersectsSegment(s)) return s;
  for (CASRSegment* s : m_segments)
    if (marker->isNearSegment(s)) return s;
  return nullptr;
}

CASRSegment* CASRDiagramController::segmentForSelectedIndicatorWithMouseAtPosition(
    const QPointF& designPoint) const {
  const CASRIndicatorRepresentation* marker = selectedIndicatorRepresentation();
  return marker ? searchSegment(marker, designPoint) : nullptr;
}

// ===== Creation =====

void CASRDiagramController::createLesionRepresentationWithStenosis(qint64 stenosis) {
  if (!m_lesions) return;
  std::unique_ptr<CASRIndicator> refused;  // the cap's refusal: ours, dropped on return
  CASRIndicator* made = m_lesions->add(refused);
  auto* lesion = qobject_cast<CASRLesion*>(made);
  // Nothing else happens unless add gave back a lesion the list now holds; a refusal leaves
  // selection as it was.
  if (refused || !lesion || !m_lesions->contains(lesion)) return;
  // The grade is set before the representation is made, so the representation is built from a
  // lesion that already has it.
  lesion->setStenosis(stenosis);
  m_created = lesion;
  lesion->setRepresentation(CASRLesionRepresentation::representationForLesion(lesion));
  // The new lesion is both created and selected, which mouseDown's last step reads to centre it
  // under the mouse.
  m_selected = lesion;
  lesion->representation()->setSelected(true);
  m_lesions->setSelectedObjects({lesion});
}

void CASRDiagramController::createStentRepresentation() {
  if (!m_stents) return;
  std::unique_ptr<CASRIndicator> refused;
  CASRIndicator* made = m_stents->add(refused);
  auto* stent = qobject_cast<CASRStent*>(made);
  // Same guard as for lesions: no stent is selected unless the list holds it.
  if (refused || !stent || !m_stents->contains(stent)) return;
  m_created = stent;
  stent->setRepresentation(CASRStentRepresentation::representationForStent(stent));
  m_selected = stent;
  stent->representation()->setSelected(true);
  m_stents->setSelectedObjects({stent});
}

// ===== Mouse =====

void CASRDiagramController::mouseDown(const QPointF& p) {
  // A gesture whose release never arrived (it went to a modal alert) ends here first.
  if (m_gestureInProgress) mouseUp(m_lastPoint);
  m_gestureInProgress = true;
  // Kept so that a later press can finish this gesture at its last known point.
  m_lastPoint = p;

  // 1. Grade pick on the row of the lesion the previous press left selected.
  if (auto* lesion = qobject_cast<CASRLesion*>(m_selected.data())) {
    // The grade row is tested through the transform, because it sits beside a marker in design
    // coordinates.
    for (const auto& button : m_stenosisButtons) {
      if (button->containsPoint(p, m_transform)) {
        lesion->setStenosis(button->stenosis());
        break;
      }
    }
  }

  // 2.
  hideAllStenosisButtons();
  // Selection is cleared before the marker pick, so a press on empty space leaves nothing
  // selected.
  m_selected.clear();

  // 3. Marker pick: the last hit in drawing order is the marker on top.
  for (CASRIndicator* indicator : indicatorsArray()) {
    CASRIndicatorRepresentation* marker = indicator->representation();
    if (!marker) continue;
    if (marker->containsPoint(p, m_transform)) {
      m_selected = indicator;
      if (CASRIndicatorsArrayController* list = listOf(indicator))
        list->setSelectedObjects({indicator});
    }
    // Every marker is unselected and unhovered in this pass; only m_selected remembers the pick,
    // and the last step selects it again.
    marker->setSelected(false);
    marker->setMouseOver(false);
  }

  // 4.
  emit firstResponderRequested();

  // 5. Button pick: a creation replaces the picked marker.
  for (const auto& button : m_indicatorButtons) {
    // Indicator buttons are tested in view coordinates, without the transform.
    if (!button->containsPoint(p)) continue;
    // A lesion prototype carries the grade its button creates; any other prototype means a stent.
    if (auto* prototype = qobject_cast<CASRLesion*>(button->indicatorPrototype()))
      createLesionRepresentationWithStenosis(prototype->stenosis());
    else
      createStentRepresentation();
    break;
  }

  // 6.
  if (CASRIndicatorRepresentation* marker = selectedIndicatorRepresentation()) {
    const QPointF q = m_invertedTransform.map(p);
    const QRectF f = marker->frame();
    // Only a marker created by this press is centred; an existing marker keeps where it was
    // grabbed, so it does not jump.
    if (m_created && m_created.data() == m_selected.data()) {
      // Centred under the mouse; a new marker gets its size at its first drawing.
      const QSizeF size = CASRLesionRepresentation::viewSize();
      // If viewSize were 35 by 35, the offset would be (17.5, 17.5).
      m_mouseOffset = QPointF(size.width() / 2, size.height() / 2);
      marker->setFrame(QRectF(q - m_mouseOffset, f.size()));
    } else {
      // For example, pressing at (110, 210) on a frame at (100, 200) keeps an offset of (10, 10)
      // for the drag.
      m_mouseOffset = q - f.topLeft();
    }
    marker->setSelected(true);
    resetSegments();
    // The landing segment shows at once, before any drag.
    if (CASRSegment* s = searchSegment(marker, q)) s->highlight();
  }
  emit needsDisplay();
}

void CASRDiagramController::mouseDragged(const QPointF& p) {
  m_lastPoint = p;
  CASRIndicatorRepresentation* marker = selectedIndicatorRepresentation();
  if (!marker) return;
  const QPointF q = m_invertedTransform.map(p);
  const QRectF f = marker->frame();
  // The frame follows the mouse by the press offset and keeps its size.
  marker->setFrame(QRectF(q - m_mouseOffset, f.size()));
  // Only highlighted segments are reset, so segments in other states keep them.
  for (CASRSegment* s : m_segments)
    if (s->state() == CASRSegmentStateHighlighted) s->reset();
  CASRSegment* found = searchSegment(marker, q);
  if (found) found->highlight();
  // Only a placed indicator shows that a release here deletes it; a new one never does.
  marker->setOutside(!found && m_selected->segment());
  // The grade row stays hidden while dragging; mouseUp brings it back for a selected lesion.
  hideAllStenosisButtons();
  emit needsDisplay();
}

void CASRDiagramController::mouseUp(const QPointF& p) {
  // Cleared first, so the next mouseDown knows this gesture has ended.
  m_gestureInProgress = false;
  if (CASRIndicatorRepresentation* marker = selectedIndicatorRepresentation()) {
    CASRIndicator* indicator = m_selected.data();
    const QPointF q = m_invertedTransform.map(p);
    // Read before setSegment runs, so the drop position survives it.
    const QRectF f = marker->frame();
    CASRSegment* found = searchSegment(marker, q);
    if (found) {
      indicator->setSegment(found);  // puts the marker back to its default position...
    } else {
      // A drop on no segment discards the indicator: its marker is invalidated and unplaced, and
      // then it is removed from its list below.
      marker->invalidate();
      indicator->setSegment(nullptr);
    }
    // Creation ends with the release, whether the marker was placed or dropped.
    m_created.clear();
    // ...so the drop's frame is restored: the marker stays exactly where it was let go.
    if (found) marker->setFrame(f);
    marker->setOutside(false);
    resetSegments();
    if (!found) {
      // Selection is dropped before removal, so nothing here refers to the indicator once its list
      // lets it go.
      m_selected.clear();
      if (CASRIndicatorsArrayController* list = listOf(indicator)) list->removeObject(indicator);
    }
  }
  // Buttons are re-enabled after every release, even when no marker moved.
  enableAllIndicatorButtons();
  // The grade row comes back only while a lesion is still selected; a removed indicator or a stent
  // leaves it hidden.
  if (qobject_cast<CASRLesion*>(m_selected.data())) showAllStenosisButtons();
  emit needsDisplay();
}

void CASRDiagramController::mouseMoved(const QPointF& p) {
  // A redraw is asked for only when some hover flag actually changed, so plain movement over
  // nothing stays quiet.
  bool changed = false;
  for (const auto& button : m_indicatorButtons) {
    const bool before = button->mouseOver();
    button->setMouseOver(button->containsPoint(p));
    changed |= button->mouseOver() != before;
  }
  for (const auto& button : m_stenosisButtons) {
    const bool before = button->mouseOver();
    button->setMouseOver(button->containsPoint(p, m_transform));
    changed |= button->mouseOver() != before;
  }
  CASRIndicatorRepresentation* hovered = nullptr;
  for (CASRIndicator* indicator : indicatorsArray()) {
    CASRIndicatorRepresentation* marker = indicator->representation();
    if (!marker) continue;
    const bool before = marker->mouseOver();
    // A marker under the mouse is not cleared here; after the loop, hover is set on the last such
    // marker only.
    if (marker->containsPoint(p, m_transform))
      hovered = marker;
    else
      marker->setMouseOver(false);
    changed |= marker->mouseOver() != before;
  }
  if (hovered && !hovered->mouseOver()) {
    hovered->setMouseOver(true);
    changed = true;
  }
  if (changed) emit needsDisplay();
}

}  // namespace casr

#include "moc_CASRDiagramController.cpp"
