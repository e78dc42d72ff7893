#pragma once
// The logic of the 2D liver diagram (LSRDiagramView) without the widget: its nine Couinaud
// segments, the lesion order, the icon and segment hit tests, and the mouse gestures.
//
// One gesture is mouseDown, any number of mouseDragged, mouseUp:
//   - a press on no icon creates a lesion centred on the press (icon size 25); dragging sizes its
//     icon (the larger axis distance from the press, 0 to 100); the release puts it in the
//     segment under the press point, or removes it when there is none;
//   - a press on an icon takes it (the topmost: selected icons lie above, later ones above
//     earlier); dragging moves it and lights the first segment under the pointer, marking the
//     icon "outside" while the pointer is over no segment; the release moves the lesion into the
//     segment under the pointer, or deletes it when there is none;
//   - a press and release without any drag between them keeps a placed lesion where it is and in
//     its segment: a click only selects.
// The press lights every segment under it (the 3D view follows each, through the segments); the
// release puts every segment back and clears the 3D view's highlight.
//
// Coordinates: every point is in the design space (1257 x 521, y upwards). The icon hit test
// takes each icon as the disc of its last drawing in design space: the view's fit is a uniform
// scale and a translation, so that disc is exactly the one the icon's contour maps to in the
// view, and no path needs mapping. Segments are tested on outlines flattened once
// (kit::FlattenedPath: the answers of QPainterPath::contains).
//
// The lesion list is the report window's; the controller does not own it. The lesions it holds
// during a gesture are guarded: a lesion that leaves the list (and is deleted) is let go of. The
// cap of 99: a press on no icon with a full list brings the list's alert and holds nothing. A
// release lost while that alert's modal loop ran is made up at the next press or at the view's
// next move without a button, so no gesture stays half done.
//
// Redraw requests go out as needsDisplay(); a press asks for the keyboard focus with
// firstResponderRequested(). Main thread only.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QTransform>

#include "LSRLesionsArrayController.h"
#include "kit/FlattenedPath.h"

namespace lsr {

class LSRLesion;
class LSRLesionRepresentation;
class LSRSegment;

class LSRDiagramController : public QObject {
  Q_OBJECT
 public:
  // Builds the nine segments (owned by the controller), in creation order.
  explicit LSRDiagramController(QObject* parent = nullptr);
  ~LSRDiagramController() override;

  static QSizeF initialSize() { return QSizeF(1257, 521); }

  // "2", "8", "1", "7", "4a", "5", "3", "6", "4b".
  const QList<LSRSegment*>& segments() const { return m_segments; }

  // The report window's lesion list; not owned. Without one the gestures do nothing.
  LSRLesionsArrayController* lesionsArrayController() const { return m_lesions.data(); }
  void setLesionsArrayController(LSRLesionsArrayController* controller);

  // The view's fit (design space to y-up view coordinates), as the view hands it on every
  // refit. The gestures take design points and do not use it.
  const QTransform& transform() const { return m_transform; }
  void setTransform(const QTransform& transform) { m_transform = transform; }

  // --- Gestures (design points) ---
  void mouseDown(const QPointF& point);
  void mouseDragged(const QPointF& point);
  void mouseUp(const QPointF& point);
  // A move without the button: the diagram shows nothing on hover.
  void mouseMoved(const QPointF& point) { Q_UNUSED(point); }
  // Between a mouseDown and its mouseUp.
  bool isGestureInProgress() const { return m_gestureInProgress; }
  // Whether the pointer has moved since the press of the current gesture.
  bool hasDragged() const { return m_dragged; }

  // The icon the gesture holds (after a drop: the dropped icon, until the next press).
  LSRLesionRepresentation* selectedLesionRepresentation() const;
  // The icon of the lesion this gesture created; null between gestures.
  LSRLesionRepresentation* createdLesionRepresentation() const;
  QPointF selectedLesionRepresentationMouseOffset() const { return m_mouseOffset; }
  QPointF selectedLesionRepresentationOriginalCenter() const { return m_originalCenter; }

  // --- Lesions and segments ---
  // The list's lesions in arranged order, unselected ones first, then selected ones: the
  // drawing order (selected on top) and the hit-test order (the last hit wins).
  QList<LSRLesion*> sortedLesions() const;
  // The topmost drawn icon's lesion under `point`, or null.
  LSRLesion* lesionAtPoint(const QPointF& point) const;
  // Whether the disc of the icon's last drawing contains `point` (nothing before a drawing).
  static bool iconContainsPoint(const LSRLesionRepresentation& icon, const QPointF& point);
  // The first segment (creation order) containing `point`, or null.
  LSRSegment* segmentAtPoint(const QPointF& point) const;
  // Every segment back to normal, then needsDisplay. Lesions are not touched.
  void reset();

 signals:
  void needsDisplay();
  void firstResponderRequested();

 private:
  void createLesionRepresentation();
  bool segmentContains(int i, const QPointF& point) const;

  QList<LSRSegment*> m_segments;
  QList<kit::FlattenedPath> m_flattened;
  QTransform m_transform;
  QPointer<LSRLesionsArrayController> m_lesions;

  QPointer<LSRLesion> m_selected;
  QPointer<LSRLesion> m_created;
  QPointF m_mouseOffset;
  QPointF m_originalCenter;
  QPointF m_pressPoint;
  QPointF m_lastPoint;
  bool m_gestureInProgress = false;
  bool m_dragged = false;
};

}  // namespace lsr
