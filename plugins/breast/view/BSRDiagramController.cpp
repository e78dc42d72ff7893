/*
 * Turns mouse gestures over the breast diagram into changes of the shared lesion list: mouseDown
 * finds the hit marker or creates one through createLesionRepresentationWithType, mouseDragged
 * moves its frame and highlights the segment under it, and mouseUp attaches it to a segment, puts
 * it back or takes it off before finishRelease closes the gesture. The gesture state (m_selected,
 * m_created, m_lesionOfCreated, m_reusedLesion, m_dragged, m_gestureInProgress) is shared by these
 * methods and only stays meaningful in press, drags, release order. m_flattened holds one
 * flattened outline per entry of m_segments, matched by index, and every segment test goes through
 * it.
 */
#include "BSRDiagramController.h"

#include <QLineF>

#include "BSRBreastArtwork.h"

namespace bsr {

BSRDiagramController::BSRDiagramController(QObject* parent) : QObject(parent) {
  BSRBreastArtwork::createObliqueSegments(m_obliqueSegments, this);
  BSRBreastArtwork::createCraniocaudalSegments(m_craniocaudalSegments, this);
  BSRBreastArtwork::assignNipplePoints(m_obliqueSegments, m_craniocaudalSegments);
  // Oblique first, then craniocaudal: m_flattened is built in this same order, and any search over
  // m_segments tries the oblique view first.
  m_segments = m_obliqueSegments + m_craniocaudalSegments;
  m_flattened.reserve(m_segments.size());
  for (const BSRSegment* segment : m_segments) m_flattened.emplace_back(segment->path());

  // One button per type index from 0 up to kTypeCount - 1, in that order, which is the order of
  // the row.
  for (qint64 type = 0; type < BSRLesion::kTypeCount; ++type)
    m_lesionButtons.push_back(std::make_unique<BSRLesionButton>(BSRLesion::lesionWithType(type)));
  for (qint64 c = 0; c < BSRLesion::kCharacterizationCount; ++c)
    m_characterizationButtons.push_back(std::make_unique<BSRCharacterizationButton>(c));
}

BSRDiagramController::~BSRDiagramController() {
  disconnect(m_listConnection);
}

// ===== Segments =====

bool BSRDiagramController::segmentContains(const BSRSegment* segment,
                                           const QPointF& designPoint) const {
  // A segment that is not one of the controller's own, such as one a test builds, falls back to
  // its own path; a null segment answers false. The const_cast is there because QList::indexOf
  // takes the element type.
  const qsizetype i = m_segments.indexOf(const_cast<BSRSegment*>(segment));
  if (i < 0) return segment && segment->path().contains(designPoint);
  return m_flattened[size_t(i)].contains(designPoint);
}

BSRSegment* BSRDiagramController::firstSegmentAt(const QList<BSRSegment*>& list,
                                                 const QPointF& designPoint,
                                                 bool skipHidden) const {
  for (BSRSegment* segment : list) {
    // Hidden (darkened) segments are passed over only when asked, so a caller can still tell that
    // a point is on the diagram.
    if (skipHidden && segment->state() == BSRSegmentStateHidden) continue;
    if (segmentContains(segment, designPoint)) return segment;
  }
  return nullptr;
}

void BSRDiagramController::reset() {
  // Only segment states change; markers, buttons and the selection are left as they are.
  for (BSRSegment* segment : m_segments) segment->reset();
  emit needsDisplay();
}

// ===== Buttons =====

void BSRDiagramController::showAllLesionButtons() {
  for (auto& button : m_lesionButtons) button->setHidden(false);
}

void BSRDiagramController::hideAllLesionButtons() {
  for (auto& button : m_lesionButtons) button->setHidden(true);
}

void BSRDiagramController::enableAllLesionButtons() {
  for (auto& button : m_lesionButtons) button->setEnabled(true);
}

void BSRDiagramController::disableLesionButtonsExceptType(qint64 type) {
  // A lesion without a type may take any: every button stays available to it.
  if (type == -1) {
    enableAllLesionButtons();
    return;
  }
  // For example, type 3 leaves only the button whose lesionType is 3 enabled and disables every
  // other one.
  for (auto& button : m_lesionButtons) button->setEnabled(button->lesionType() == type);
}

void BSRDiagramController::showAllCharacterizationButtons() {
  for (auto& button : m_characterizationButtons) button->setHidden(false);
}

void BSRDiagramController::hideAllCharacterizationButtons() {
  for (auto& button : m_characterizationButtons) button->setHidden(true);
}

void BSRDiagramController::updateLesionButtonsFromSelection() {
  const QList<BSRLesion*> selected = selectedLesions();
  // This tests the lesion's segments. finishRelease tests the validity of the lesion's markers
  // instead.
  if (selected.size() == 1 &&
      !(selected.first()->obliqueSegment() && selected.first()->craniocaudalSegment()))
    disableLesionButtonsExceptType(selected.first()->type());
  else
    enableAllLesionButtons();
}

// With nine types the row is 9 * 30 + 8 * 10 = 350 units wide, so in a view 738 wide the first
// button stands at (738 - 350) / 2 = 194.
double BSRDiagramController::lesionButtonRowX(double viewWidth) {
  const double n = double(BSRLesion::kTypeCount);
  const double row = n * kLesionButtonSize + (n - 1) * kLesionButtonGap;
  return (viewWidth - row) / 2;
}

BSRLesionRepresentation* BSRDiagramController::characterizationAnchor() const {
  const QList<BSRLesion*> selected = selectedLesions();
  if (selected.size() != 1) return nullptr;
  BSRLesion* lesion = selected.first();
  // An unplaced marker has no place for the row to stand over.
  for (BSRLesionRepresentation* marker :
       {lesion->obliqueRepresentation().get(), lesion->craniocaudalRepresentation().get()}) {
    // The first selected marker decides, oblique first: if it is not valid, null is returned
    // without looking at the other. Both markers are dereferenced, so every lesion must carry both
    // objects.
    if (marker->selected()) return marker->isValid() ? marker : nullptr;
  }
  return nullptr;
}

// With five characterizations the row is 5 * 10 + 4 * 2 = 58 wide. Over an anchor at (100, 50)
// sized 20 x 20, x = 100 + 10 - 29 = 81 and y = 50 + 20 + 5 = 75, which is above the marker
// because y points up. Button 2 then starts at 81 + 2 * 12 = 105.
QRectF BSRDiagramController::characterizationButtonRect(const QRectF& anchor, int i) {
  const double n = double(BSRLesion::kCharacterizationCount);
  const double row = n * kCharacterizationButtonSize + (n - 1) * kCharacterizationButtonGap;
  const double x = anchor.x() + anchor.width() / 2 - row / 2;
  const double y = anchor.y() + anchor.height() + kCharacterizationButtonMargin;
  return QRectF(x + i * (kCharacterizationButtonSize + kCharacterizationButtonGap), y,
                kCharacterizationButtonSize, kCharacterizationButtonSize);
}

// ===== Lesions =====

void BSRDiagramController::setLesionsArrayController(BSRLesionsArrayController* lesions) {
  // Switching lists drops every marker and lesion taken from the old list, so no gesture state
  // points into a list the controller no longer watches.
  disconnect(m_listConnection);
  m_lesions = lesions;
  m_selected.reset();
  m_created.reset();
  m_lesionOfCreated = nullptr;
  m_reusedLesion = nullptr;
  // Any change of the arranged lesions, whoever makes it, runs the pruning below.
  if (lesions)
    m_listConnection = connect(lesions, &kit::ArrangedList::arrangedObjectsChanged, this,
                               &BSRDiagramController::dropMarkersOfRemovedLesions);
}

QList<BSRLesion*> BSRDiagramController::lesions() const {
  return m_lesions ? m_lesions->arrangedObjects() : QList<BSRLesion*>{};
}

QList<BSRLesion*> BSRDiagramController::selectedLesions() const {
  return m_lesions ? m_lesions->selectedObjects() : QList<BSRLesion*>{};
}

void BSRDiagramController::dropMarkersOfRemovedLesions() {
  const QList<BSRLesion*> listed = lesions();
  auto gone = [&](const std::shared_ptr<BSRLesionRepresentation>& marker) {
    // A marker counts as gone when it has no lesion or its lesion is no longer listed. The created
    // marker is judged through its lesion, because it may not be installed on that lesion yet.
    return marker && (!marker->lesion() || !listed.contains(marker->lesion()));
  };
  if (gone(m_selected)) m_selected.reset();
  if (m_lesionOfCreated && !listed.contains(m_lesionOfCreated.data())) {
    m_lesionOfCreated = nullptr;
    m_created.reset();
  }
}

void BSRDiagramController::setTransform(const QTransform& transform) {
  m_transform = transform;
  // The inverse is computed once, here. QTransform::inverted gives the identity when the matrix
  // cannot be inverted.
  m_invertedTransform = transform.inverted();
}

// ===== Gestures =====

bool BSRDiagramController::createLesionRepresentationWithType(qint64 type) {
  if (!m_lesions) return false;
  // The case follows from the single selected lesion's markers: only an oblique marker means
  // completing craniocaudal, only a craniocaudal one means completing oblique, and neither means
  // reusing the lesion itself. Both markers valid, or any other selection, means a new lesion.
  enum class Need { NewLesion, CompleteCraniocaudal, CompleteOblique, Reuse };
  Need need = Need::NewLesion;
  BSRLesion* lesion = nullptr;
  const QList<BSRLesion*> selected = selectedLesions();
  if (selected.size() == 1) {
    BSRLesion* s = selected.first();
    const bool oblique = s->obliqueRepresentation()->isValid();
    const bool craniocaudal = s->craniocaudalRepresentation()->isValid();
    if (oblique && !craniocaudal) need = Need::CompleteCraniocaudal;
    if (!oblique && craniocaudal) need = Need::CompleteOblique;
    if (!oblique && !craniocaudal) need = Need::Reuse;
    if (need != Need::NewLesion) lesion = s;
  }
  if (need == Need::NewLesion) {
    std::unique_ptr<BSRLesion> refused;
    // May run the cap's modal alert. A refused lesion is never dragged: it is not the list's.
    lesion = m_lesions->addLesion(refused);
    if (refused) return false;
  }

  m_lesionOfCreated = lesion;
  m_reusedLesion = need == Need::Reuse ? lesion : nullptr;
  // The type is saved before the button's type replaces it, so that a reused lesion that lands
  // nowhere gets its type back in mouseUp.
  m_reusedLesionType = lesion->type();
  lesion->setType(type);
  // For NewLesion and Reuse the marker is not installed on the lesion yet; mouseUp installs it on
  // the view it lands in. For the two completing cases it fills the missing view at once.
  auto marker = std::make_shared<BSRLesionRepresentation>(lesion);
  if (need == Need::CompleteCraniocaudal) lesion->setCraniocaudalRepresentation(marker);
  if (need == Need::CompleteOblique) lesion->setObliqueRepresentation(marker);
  m_created = marker;
  m_selected = marker;
  marker->setSelected(true);
  m_lesions->setSelectedObjects({lesion});
  return true;
}

void BSRDiagramController::mouseDown(const QPointF& viewPoint) {
  // A gesture whose release never arrived (it went to a modal alert) ends here first.
  if (m_gestureInProgress) mouseUp(m_lastPoint);
  m_gestureInProgress = true;
  m_dragged = false;
  // The press point is what dragReached measures from.
  m_pressPoint = m_lastPoint = viewPoint;
  // The pointer is busy with the press: no name label stays up during the gesture.
  clearButtonHover();

  // A shown characterization button characterizes the selected marker's lesion; the press then
  // goes on as any other.
  for (auto& button : m_characterizationButtons) {
    if (!button->containsPoint(viewPoint, m_transform)) continue;
    // The characterization is applied before m_selected is cleared just below; only the first
    // button hit counts.
    if (m_selected && m_selected->lesion())
      m_selected->lesion()->setCharacterization(button->characterization());
    break;
  }
  hideAllCharacterizationButtons();
  m_selected.reset();

  // The hit marker of the last lesion wins; within a lesion the oblique one.
  for (BSRLesion* lesion : lesions()) {
    const std::shared_ptr<BSRLesionRepresentation>& oblique = lesion->obliqueRepresentation();
    const std::shared_ptr<BSRLesionRepresentation>& craniocaudal =
        lesion->craniocaudalRepresentation();
    if (oblique->containsPoint(viewPoint, m_transform))
      m_selected = oblique;
    else if (craniocaudal->containsPoint(viewPoint, m_transform))
      m_selected = craniocaudal;
    for (BSRLesionRepresentation* marker : {oblique.get(), craniocaudal.get()}) {
      marker->setSelected(false);
      marker->setMouseOver(false);
    }
  }
  // The focus is asked for on every press, including one on a button.
  emit firstResponderRequested();

  for (auto& button : m_lesionButtons) {
    if (!button->containsPoint(viewPoint)) continue;
    // A successful creation replaces any marker hit above with the new marker, so a type button
    // takes priority over a marker under it.
    if (!createLesionRepresentationWithType(button->lesionType())) {
      // The cap's alert ran its own loop, which took the release: nothing was started, and the
      // release is made up now.
      m_selected.reset();
      finishRelease();
      return;
    }
    break;
  }

  if (BSRLesionRepresentation* marker = m_selected.get()) {
    const QPointF design = m_invertedTransform.map(viewPoint);
    const QRectF frame = marker->frame();
    // A new marker is put with its corner 10 units down and left of the pointer: a pointer at
    // design (200, 100) gives a frame at (190, 90). The offset of (10, 10) keeps that relation
    // during the drag.
    if (m_created && marker == m_created.get()) {
      m_selectedMouseOffset = QPointF(10, 10);
      marker->setFrame(QRectF(design.x() - 10, design.y() - 10, frame.width(), frame.height()));
    } else {
      // An existing marker keeps the point where it was grabbed under the pointer.
      m_selectedMouseOffset = design - frame.topLeft();
    }
    // This is the frame a release that lands nowhere restores.
    m_selectedOriginalFrame = frame;
    marker->setSelected(true);
    // Zero means no constraint from the other view; any other value darkens every segment on
    // another side or in another depth band.
    const quint64 side = marker->counterpartSide();
    const quint64 band = marker->counterpartAnteroposterior();
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
      BSRSegment* segment = m_segments[i];
      // Each segment is reset first, so states from an earlier gesture do not carry over.
      segment->reset();
      if (m_flattened[size_t(i)].contains(design)) segment->highlight();
      if (side != 0 && side != segment->side()) segment->hide();
      if (band != 0 && band != segment->anteroposterior()) segment->hide();
    }
    if (BSRLesion* lesion = marker->lesion()) m_lesions->setSelectedObjects({lesion});
  }
  emit needsDisplay();
}

void BSRDiagramController::mouseDragged(const QPointF& viewPoint) {
  // Recorded even without a marker, for the made-up release at the next press.
  m_lastPoint = viewPoint;
  BSRLesionRepresentation* marker = m_selected.get();
  if (!marker) return;
  // A hand that shakes while it clicks moves nothing.
  if (!dragReached(viewPoint)) return;
  const QPointF design = m_invertedTransform.map(viewPoint);
  const QRectF frame = marker->frame();
  // The frame moves by whole offsets from the pointer, so it never drifts away from the grab
  // point.
  marker->setFrame(QRectF(design - m_selectedMouseOffset, frame.size()));

  // Only highlights are cleared; segments darkened at the press stay darkened for the whole
  // gesture.
  for (BSRSegment* segment : m_segments)
    if (segment->state() == BSRSegmentStateHighlighted) segment->reset();

  bool outside = true;
  const bool oblique = marker->isObliqueRepresentation();
  const bool craniocaudal = marker->isCraniocaudalRepresentation();
  if (oblique || craniocaudal) {
    // The first segment of the marker's view under the pointer decides, hidden or not.
    if (BSRSegment* segment =
            firstSegmentAt(oblique ? m_obliqueSegments : m_craniocaudalSegments, design, false)) {
      if (segment->state() != BSRSegmentStateHidden) segment->highlight();
      outside = false;
    } else if (firstSegmentAt(oblique ? m_craniocaudalSegments : m_obliqueSegments, design,
                              false)) {
      outside = false;  // over the other view: released here, the marker goes back
    }
  } else if (BSRSegment* segment = firstSegmentAt(m_segments, design, true)) {
    segment->highlight();
    outside = false;
  }

  marker->setOutside(false);
  const BSRLesion* lesion = marker->lesion();
  // The off-the-diagram look applies only to a marker whose lesion already has a segment in that
  // view, meaning a release here would take it off.
  if (outside && lesion &&
      ((oblique && lesion->obliqueSegment()) || (craniocaudal && lesion->craniocaudalSegment())))
    marker->setOutside(true);
  hideAllCharacterizationButtons();
  emit needsDisplay();
}

void BSRDiagramController::mouseUp(const QPointF& viewPoint) {
  m_lastPoint = viewPoint;
  // Without a press in progress no release counts as a drag, so the marker stays where it is.
  const bool dragged = m_gestureInProgress && dragReached(viewPoint);
  // The local copy keeps the marker alive while m_selected is cleared or its lesion is removed
  // below.
  if (std::shared_ptr<BSRLesionRepresentation> marker = m_selected) {
    // QPointer turns null if the lesion is destroyed, which the removal below guards against.
    QPointer<BSRLesion> lesion = marker->lesion();
    const QPointF design = m_invertedTransform.map(viewPoint);
    const QRectF frame = marker->frame();
    bool landed = false;
    bool outside = true;
    bool remove = false;

    const bool oblique = marker->isObliqueRepresentation();
    const bool craniocaudal = marker->isCraniocaudalRepresentation();
    if (lesion && (oblique || craniocaudal) && !dragged) {
      // A click only selected the marker: it keeps its place and its segment.
      outside = false;
    } else if (lesion && (oblique || craniocaudal)) {
      const QList<BSRSegment*>& view = oblique ? m_obliqueSegments : m_craniocaudalSegments;
      for (BSRSegment* segment : view) {
        if (!segmentContains(segment, design)) continue;
        outside = false;
        // A darkened segment keeps the marker on the diagram without taking it, and the loop goes
        // on to the next segment that holds the point.
        if (segment->state() == BSRSegmentStateHidden) continue;
        oblique ? lesion->setObliqueSegment(segment) : lesion->setCraniocaudalSegment(segment);
        landed = true;
        break;
      }
      // Over the other view the marker is still on the diagram: it goes back, as over a
      // darkened segment. Only a release off the diagram takes it off.
      if (outside &&
          firstSegmentAt(oblique ? m_craniocaudalSegments : m_obliqueSegments, design, false))
        outside = false;
      // Off the diagram the marker is cleared. The lesion is removed only when it has no segment
      // left in the other view either: an oblique marker taken off a lesion with no craniocaudal
      // segment removes the lesion.
      if (outside) {
        marker->invalidate();
        if (oblique) {
          lesion->setObliqueSegment(nullptr);
          remove = !lesion->craniocaudalSegment();
        } else {
          lesion->setCraniocaudalSegment(nullptr);
          remove = !lesion->obliqueSegment();
        }
      }
    } else if (lesion) {
      // A new marker, attached to no view yet: the first free segment under the pointer, oblique
      // view first.
      for (BSRSegment* segment : m_segments)
        if (segmentContains(segment, design)) outside = false;
      // A click on a lesion-type button places nothing, even where the row lies over the views.
      BSRSegment* target = nullptr;
      // Without a drag, target stays null and the marker lands nowhere.
      if (dragged) {
        target = firstSegmentAt(m_obliqueSegments, design, true);
        if (!target) target = firstSegmentAt(m_craniocaudalSegments, design, true);
      }
      if (target) {
        landed = true;
        // The marker is installed only on the view it landed in.
        if (target->view() == BSRSegmentViewOblique) {
          lesion->setObliqueSegment(target);
          lesion->setObliqueRepresentation(marker);
        } else if (target->view() == BSRSegmentViewCraniocaudal) {
          lesion->setCraniocaudalSegment(target);
          lesion->setCraniocaudalRepresentation(marker);
        }
      }
      // Placed nowhere: a lesion made at the press goes again; one that was listed before stays
      // as it was, its comment and sizes with it.
      BSRLesion* created = m_lesionOfCreated.data();
      // A lesion that got a segment, or that was completing a view it already has, is left alone.
      if (created && !created->obliqueSegment() && !created->craniocaudalSegment() && m_lesions) {
        if (created == m_reusedLesion.data())
          created->setType(m_reusedLesionType);
        else
          m_lesions->removeObject(created);
      }
    }
    // The created marker's bookkeeping ends here whatever happened; finishRelease clears the rest.
    m_lesionOfCreated = nullptr;
    m_created.reset();

    // `frame` was read before any change, so a landed marker keeps the frame it was dragged to. A
    // marker that did not land but is still on the diagram goes back to its frame from the press.
    // A marker off the diagram keeps its frame.
    if (landed)
      marker->setFrame(frame);
    else if (!outside)
      marker->setFrame(m_selectedOriginalFrame);
    for (BSRSegment* segment : m_segments) segment->reset();
    // Removal comes after the segment reset; the list change then runs the pruning of markers
    // through the connection.
    if (remove && lesion && m_lesions) m_lesions->removeObject(lesion.data());
    if (outside) m_selected.reset();
    // A marker left unplaced (a new one that landed nowhere) is let go: nothing to show the
    // characterization buttons over.
    if (m_selected && !m_selected->isValid()) {
      m_selected->setSelected(false);
      m_selected.reset();
    }
  }
  // Runs after every release, including one with nothing selected.
  finishRelease();
}

bool BSRDiagramController::dragReached(const QPointF& viewPoint) {
  // Once reached, the state sticks for the rest of the gesture. From a press at (0, 0), a point at
  // (2, 2) is 2.83 away, which is not enough; (3, 0) is exactly 3 away, which is.
  if (!m_dragged && QLineF(m_pressPoint, viewPoint).length() >= kDragThreshold) m_dragged = true;
  return m_dragged;
}

void BSRDiagramController::clearButtonHover() {
  for (auto& button : m_lesionButtons) button->setMouseOver(false);
  for (auto& button : m_characterizationButtons) button->setMouseOver(false);
}

void BSRDiagramController::finishRelease() {
  m_lesionOfCreated = nullptr;
  m_reusedLesion = nullptr;
  m_created.reset();
  m_gestureInProgress = false;
  m_dragged = false;
  enableAllLesionButtons();
  const QList<BSRLesion*> selected = selectedLesions();
  if (selected.size() == 1) {
    const BSRLesion* s = selected.first();
    const bool oblique = s->obliqueRepresentation()->isValid();
    const bool craniocaudal = s->craniocaudalRepresentation()->isValid();
    // With one selected lesion that misses a marker in either view, only its type is offered. If
    // it misses both, every type is offered again, because such a lesion can be reused with any
    // type.
    if (!(oblique && craniocaudal)) disableLesionButtonsExceptType(s->type());
    if (!oblique && !craniocaudal) enableAllLesionButtons();
  }
  // The characterization buttons show only when a marker stays selected after the release.
  if (m_selected) showAllCharacterizationButtons();
  emit needsDisplay();
}

void BSRDiagramController::mouseMoved(const QPointF& viewPoint) {
  bool changed = false;
  // A flag counts as changed only when its value differs, which is what limits the redraws.
  auto setOver = [&changed](auto& item, bool over) {
    if (item.mouseOver() != over) changed = true;
    item.setMouseOver(over);
  };
  for (auto& button : m_lesionButtons) setOver(*button, button->containsPoint(viewPoint));
  for (auto& button : m_characterizationButtons)
    setOver(*button, button->containsPoint(viewPoint, m_transform));

  BSRLesionRepresentation* hovered = nullptr;
  // Only the selected lesions' markers react to hover. Each one not hit is cleared at once, and
  // the last one hit gets the flag after the loop.
  for (BSRLesion* lesion : selectedLesions()) {
    for (BSRLesionRepresentation* marker :
         {lesion->obliqueRepresentation().get(), lesion->craniocaudalRepresentation().get()}) {
      if (marker->containsPoint(viewPoint, m_transform))
        hovered = marker;
      else
        setOver(*marker, false);
    }
  }
  if (hovered) setOver(*hovered, true);
  if (changed) emit needsDisplay();
}

}  // namespace bsr

#include "moc_BSRDiagramController.cpp"
