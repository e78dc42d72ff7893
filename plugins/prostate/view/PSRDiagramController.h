#pragma once
// The logic of the prostate map (PSRDiagramView) without the widget: its 41 sectors and 15
// location segments, the score type it shows, the lesion order, the overlap bookkeeping and the
// mouse gestures that create, select, move, resize and delete lesions.
//
// One gesture is mouseDown, any number of mouseDragged, mouseUp:
//   - a press on empty space inside a sector and a drag create a lesion there, centred on the
//     press and sized by the drag (twice the distance on each axis; a circle with Shift);
//   - a press on an ellipse selects its lesion, and a drag moves it; the sector under the
//     ellipse centre becomes the lesion's sector as it moves;
//   - a press on a corner anchor (or near one) and a drag resize about the centre;
//   - a lesion released with its centre outside every sector is deleted, and a new lesion
//     exists only if its gesture moved and ended inside a sector.
// mouseMoved (no button) lights the location views for the sector under the mouse;
// mouseExited (the pointer left the map) puts them out again.
//
// Coordinates: every point is in the map's design space (254 x 290, y upwards). The ellipse and
// anchor tests and the hover test work in the view's coordinates through `transform` (design to
// y-up view coordinates, as the view's fit gives it; identity by default), since the anchor
// margin is in view units. The hover test keeps the sector outlines mapped and flattened for the
// current transform (kit::FlattenedPath: the answers of QPainterPath::contains, faster).
//
// The lesion list is the report window's; the controller does not own it (guarded). Changes of a
// lesion's sector are announced by lesionDidChange(); redraw requests by needsDisplay().
//
// The cap of 26 lesions: a press on empty space with a full list brings the list's alert and a
// lesion that is not listed; the controller owns that lesion until its gesture ends, and it is
// never stored. A release lost while the alert's modal loop ran is made up at the next press
// (or by the view at the next move without a button), so no gesture stays half done.
//
// Main thread only.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QTransform>
#include <memory>

#include "PSRLesion.h"
#include "PSRLesionsArrayController.h"
#include "PSROverlapCalculator.h"

namespace psr {

class PSRLesionRepresentation;
class PSRSegment;

class PSRDiagramController : public QObject {
  Q_OBJECT
 public:
  // Builds the 41 sectors and then the 15 location segments (owned by the controller).
  explicit PSRDiagramController(QObject* parent = nullptr);
  ~PSRDiagramController() override;

  static QSizeF initialSize() { return QSizeF(254, 290); }

  const QList<PSRSegment*>& segments() const { return m_segments; }
  const QList<PSRSegment*>& segmentsLocation() const { return m_segmentsLocation; }

  // The report window's lesion list; not owned. Without one no lesion can be created.
  PSRLesionsArrayController* lesionsArrayController() const { return m_lesions.data(); }
  void setLesionsArrayController(PSRLesionsArrayController* controller);

  // The score type whose colours the ellipses show (PSRScoreType); does not redraw.
  quint64 scoreType() const { return m_scoreType; }
  void setScoreType(quint64 scoreType) { m_scoreType = scoreType; }

  QTransform transform() const { return m_transform; }
  void setTransform(const QTransform& transform);

  // --- Gestures (design points) ---
  void mouseDown(const QPointF& point);
  // `delta` is the move since the previous event of the gesture (any units); a zero delta does
  // not count as moving. Shift makes a created or resized ellipse a circle.
  void mouseDragged(const QPointF& point, const QPointF& delta, Qt::KeyboardModifiers modifiers);
  void mouseUp(const QPointF& point);
  void mouseMoved(const QPointF& point);
  // The pointer left the map: nothing is under it any more, so the location views and the
  // hover marks of the ellipses are cleared (a redraw is asked for when any was set). During
  // a gesture, which follows its lesion wherever the pointer goes, nothing changes.
  void mouseExited();
  // Between a mouseDown and its mouseUp.
  bool isGestureInProgress() const { return m_gestureInProgress; }

  // The ellipse the current gesture works on (kept after a gesture that placed its lesion).
  PSRLesionRepresentation* selectedLesionRepresentation() const;
  // The ellipse of the lesion this gesture creates; null between gestures.
  PSRLesionRepresentation* createdLesionRepresentation() const;
  // Whether the current gesture has moved.
  bool mouseDraggedFlag() const { return m_mouseDragged; }

  // --- Lesions on the map ---
  // The list's lesions in arranged order, unselected ones first, then selected ones: the
  // drawing order (selected on top) and the hit-test order (last hit wins).
  QList<PSRLesion*> sortedLesions() const;
  // Clears `selected` on every lesion's ellipse, then asks for a redraw.
  void unselectLesion();
  // Removes every lesion from the list, then asks for a redraw.
  void reset();
  // Rebuilds the lesion's list of other sectors of its level that its last drawn ellipse
  // overlaps by more than 0.1; the lesion is only told when the list changes.
  void updateOverlappedSegmentsForLesion(PSRLesion* lesion);
  PSROverlapCalculator& overlapCalculator() { return m_overlaps; }

  // --- Location views ---
  bool highlightSegmentInSegmentsLocation(const PSRSegment* sector);
  bool resetSegmentsLocation();
  // For the sectors under `point` (outlines taken in view coordinates, as the mouse sees them).
  bool highlightMouseInSegmentsLocation(const QPointF& point);
  // For the highlighted sectors.
  bool highlightedSegmentInSegmentsLocation();

  // The sectors whose outlines (in view coordinates) contain the view point, in map order.
  QList<PSRSegment*> sectorsAtViewPoint(const QPointF& viewPoint);

 signals:
  // A lesion's sector was set (also to the same sector, and to none): the window reloads.
  void lesionDidChange();
  // The map should be redrawn.
  void needsDisplay();
  // A press landed on the map: the view takes the keyboard focus.
  void firstResponderRequested();

 private:
  void createLesionRepresentation();
  // The last sector (map order) whose design outline contains `point`, highlighting each one
  // that does when `highlight` is set.
  PSRSegment* sectorAtDesignPoint(const QPointF& point, bool highlight);
  void removeLesion(PSRLesion* lesion);
  void endGesture();
  void rebuildViewPaths();

  QList<PSRSegment*> m_segments;
  QList<PSRSegment*> m_segmentsLocation;
  QPointer<PSRLesionsArrayController> m_lesions;
  quint64 m_scoreType = 0;
  QTransform m_transform;

  QPointer<PSRLesion> m_selectedLesion;
  QPointer<PSRLesion> m_createdLesion;
  // The lesion the cap refused, alive for its gesture only.
  std::unique_ptr<PSRLesion> m_refusedLesion;
  QPointF m_selectedMouseOffset;
  QPointF m_selectedOriginalCenter;
  bool m_mouseDragged = false;
  bool m_gestureInProgress = false;
  QPointF m_lastPoint;

  // The sector outlines in view coordinates for the current transform (hover test).
  QList<kit::FlattenedPath> m_viewPaths;
  PSROverlapCalculator m_overlaps;
};

}  // namespace psr
