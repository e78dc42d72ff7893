#pragma once
// The logic of the breast diagram (BSRDiagramView) without the widget: its 30 segments, its two
// rows of on-diagram buttons, and the mouse gestures that create, place, move, take off and
// characterize the lesions' markers.
//
// One gesture is mouseDown, any number of mouseDragged, mouseUp:
//   - a press on a lesion-type button starts a new marker of that type: for a new lesion, or for
//     the selected lesion when it still misses a marker; released in a free segment it lands
//     there (a new lesion dropped nowhere is removed again);
//   - a press on a marker selects it and its lesion and a drag moves it; while it moves, the
//     segment under the pointer is highlighted and the segments of the other side or depth band
//     than the lesion's place in the other view are darkened: a release there, or over the other
//     view, puts the marker back where it was; a release off the diagram (outside every segment
//     of both views) takes it off its view (and removes the lesion when it has no segment left);
//   - a click (a press and release with the pointer moved less than kDragThreshold view units)
//     only selects: a marker keeps its place and its segment, and a lesion-type button places
//     nothing. Until the pointer has moved that far, a drag moves nothing;
//   - a gesture that places nothing leaves the list as it was: a lesion made at the press goes
//     again, a lesion that was already listed (selected without markers) stays, with its type;
//   - after a release on a marker, five characterization buttons show above it; a press on one
//     characterizes the marker's lesion.
// mouseMoved (no button) follows the pointer for the buttons' name labels and the info boxes of
// the selected lesions' markers, and asks for a redraw only when a flag changed.
//
// Coordinates. Mouse points are y-up view coordinates (the widget's points flipped). Markers,
// segments and characterization buttons live in the design space (738 x 363 units, y up),
// reached through `transform` (design to view) and its inverse; the lesion-type buttons are
// drawn and hit in view coordinates. Segments are tested against outlines flattened once
// (kit::FlattenedPath, the answers of QPainterPath::contains).
//
// The lesion list is the report window's; the controller does not own it (guarded). It changes
// the list directly (adds, removes, selects) and asks for redraws with needsDisplay(); the
// selected marker is let go as soon as its lesion leaves the list, whoever removed it.
//
// The cap of 99 lesions: a press on a lesion-type button that needs a new lesion while the list
// is full brings the list's alert and starts no gesture; the release, lost to the alert's modal
// loop, is made up at once. Any other release that never arrived is made up at the next press
// (or by the view at the next move without a button), so no gesture stays half done.
//
// Main thread only.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTransform>
#include <memory>
#include <vector>

#include "BSRButton.h"
#include "BSRLesion.h"
#include "BSRLesionRepresentation.h"
#include "BSRLesionsArrayController.h"
#include "BSRSegment.h"
#include "kit/FlattenedPath.h"

namespace bsr {

class BSRDiagramController : public QObject {
  Q_OBJECT
 public:
  // Lesion-type buttons: 30 x 30 view units, 10 apart, 5 above the view's bottom edge.
  static constexpr double kLesionButtonSize = 30;
  static constexpr double kLesionButtonGap = 10;
  // Characterization buttons: 10 x 10 design units, 2 apart, 5 above the selected marker.
  static constexpr double kCharacterizationButtonSize = 10;
  static constexpr double kCharacterizationButtonGap = 2;
  static constexpr double kCharacterizationButtonMargin = 5;
  // How far (view units) the pointer must move from the press before the gesture is a drag.
  static constexpr double kDragThreshold = 3;

  // Builds the 16 oblique and 14 craniocaudal segments with their nipple points, the nine
  // lesion-type buttons and the five characterization buttons.
  explicit BSRDiagramController(QObject* parent = nullptr);
  ~BSRDiagramController() override;

  static QSizeF initialSize() { return {738, 363}; }

  // --- Segments ---
  const QList<BSRSegment*>& obliqueSegments() const { return m_obliqueSegments; }
  const QList<BSRSegment*>& craniocaudalSegments() const { return m_craniocaudalSegments; }
  // Oblique, then craniocaudal.
  const QList<BSRSegment*>& segments() const { return m_segments; }
  // Whether the segment's outline holds the design point (fast, exact).
  bool segmentContains(const BSRSegment* segment, const QPointF& designPoint) const;

  // --- Buttons ---
  const std::vector<std::unique_ptr<BSRLesionButton>>& lesionButtons() const {
    return m_lesionButtons;
  }
  const std::vector<std::unique_ptr<BSRCharacterizationButton>>& characterizationButtons() const {
    return m_characterizationButtons;
  }
  void showAllLesionButtons();
  void hideAllLesionButtons();
  void enableAllLesionButtons();
  // Only the button of `type` enabled; all of them when the type is not set (-1).
  void disableLesionButtonsExceptType(qint64 type);
  void showAllCharacterizationButtons();
  void hideAllCharacterizationButtons();
  // The lesion buttons' enabled state that the selection calls for: with exactly one lesion
  // selected that misses a segment in either view, only the button of its type (all of them
  // for a lesion without a type); otherwise all.
  void updateLesionButtonsFromSelection();
  // The x of the first lesion button in a view `viewWidth` wide: the row of 350 centred.
  static double lesionButtonRowX(double viewWidth);
  // The marker the characterization buttons stand over: the selected marker of the only selected
  // lesion (its oblique marker first) when it is placed; null otherwise.
  BSRLesionRepresentation* characterizationAnchor() const;
  // Where characterization button `i` (0..4) stands over a marker framed `anchor` (design).
  static QRectF characterizationButtonRect(const QRectF& anchor, int i);

  // --- The lesion list (the window's; not owned) ---
  BSRLesionsArrayController* lesionsArrayController() const { return m_lesions.data(); }
  void setLesionsArrayController(BSRLesionsArrayController* lesions);
  // The list's lesions in arranged order (empty without a list).
  QList<BSRLesion*> lesions() const;
  QList<BSRLesion*> selectedLesions() const;

  // --- Fit ---
  QTransform transform() const { return m_transform; }
  QTransform invertedTransform() const { return m_invertedTransform; }
  void setTransform(const QTransform& transform);

  // --- Interaction state ---
  BSRLesionRepresentation* selectedLesionRepresentation() const { return m_selected.get(); }
  BSRLesionRepresentation* createdLesionRepresentation() const { return m_created.get(); }
  BSRLesion* lesionOfCreatedRepresentation() const { return m_lesionOfCreated.data(); }
  bool isGestureInProgress() const { return m_gestureInProgress; }
  // Whether the pointer of the gesture in progress has moved kDragThreshold from the press.
  bool hasDragged() const { return m_dragged; }

  // Every segment back to normal; then a redraw. The selected marker and the buttons stay.
  void reset();
  // Asks for a redraw.
  void refresh() { emit needsDisplay(); }

  // --- Gestures (y-up view points) ---
  void mouseDown(const QPointF& viewPoint);
  void mouseDragged(const QPointF& viewPoint);
  void mouseUp(const QPointF& viewPoint);
  void mouseMoved(const QPointF& viewPoint);

  // A new marker of `type` for the lesion that needs it (see the class comment). False when the
  // list refused a new lesion at its cap: nothing was started.
  bool createLesionRepresentationWithType(qint64 type);

 signals:
  // The diagram should be redrawn.
  void needsDisplay();
  // A press landed on the diagram: the view takes the keyboard focus.
  void firstResponderRequested();

 private:
  // The first segment of `list` holding the design point, optionally skipping hidden ones.
  BSRSegment* firstSegmentAt(const QList<BSRSegment*>& list, const QPointF& designPoint,
                             bool skipHidden) const;
  // Lets go of markers whose lesion left the list.
  void dropMarkersOfRemovedLesions();
  // The release's closing steps, whatever was pressed.
  void finishRelease();
  // Whether the pointer at `viewPoint` has gone kDragThreshold from the press (remembered).
  bool dragReached(const QPointF& viewPoint);
  // Clears the name labels of both button rows (a press ends any hover).
  void clearButtonHover();

  QList<BSRSegment*> m_obliqueSegments;
  QList<BSRSegment*> m_craniocaudalSegments;
  QList<BSRSegment*> m_segments;
  // Outlines of m_segments, flattened once, in the same order.
  std::vector<kit::FlattenedPath> m_flattened;

  std::vector<std::unique_ptr<BSRLesionButton>> m_lesionButtons;
  std::vector<std::unique_ptr<BSRCharacterizationButton>> m_characterizationButtons;

  QPointer<BSRLesionsArrayController> m_lesions;
  QMetaObject::Connection m_listConnection;
  QTransform m_transform;
  QTransform m_invertedTransform;

  std::shared_ptr<BSRLesionRepresentation> m_selected;
  std::shared_ptr<BSRLesionRepresentation> m_created;
  QPointer<BSRLesion> m_lesionOfCreated;
  // The listed lesion the created marker is for, when it was listed before the press, and its
  // type then (the gesture gives it the button's type).
  QPointer<BSRLesion> m_reusedLesion;
  qint64 m_reusedLesionType = -1;
  QPointF m_selectedMouseOffset;
  QRectF m_selectedOriginalFrame;
  bool m_gestureInProgress = false;
  bool m_dragged = false;
  QPointF m_pressPoint;
  QPointF m_lastPoint;
};

}  // namespace bsr
