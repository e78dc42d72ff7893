#pragma once
// The logic of the coronary diagram (CASRDiagramView) without the widget: the 16 segments, the
// two button rows, the drawing order of the indicators, and the four mouse handlers with the
// three-pass search for the segment a marker lands on.
//
// Coordinates. The design space is 921 x 508 units, y upwards. `transform` maps it into the
// view's own y-up coordinates (the framework's fit; identity by default). Segments, markers and
// the stenosis buttons live in design units; the indicator buttons live in view units, so that
// they keep their size whatever the view's size. The mouse handlers take points in view units:
// markers and stenosis buttons are hit-tested by mapping their contour through `transform`, the
// indicator buttons with the point as it is, segments with the point mapped back into design
// units.
//
// One gesture is mouseDown, any number of mouseDragged, mouseUp:
//   - a press on the selected lesion's stenosis row sets its grade;
//   - a press on a marker picks it (the topmost: lesions lie over stents, later over earlier)
//     and selects its indicator in its list; a drag moves it and lights the segment it would
//     land on; the release puts it on that segment, or deletes the indicator when there is none
//     (the marker shows an outside badge meanwhile);
//   - a press on an indicator button creates a lesion of that grade, or a stent, centred under
//     the mouse; it is in its list from the press on and leaves it again when the release finds
//     no segment. With 20 listed the list's alert shows and nothing is created.
// mouseMoved (no button) keeps the hover flags of the buttons and markers and asks for a redraw
// only when one of them changed.
//
// Lifetimes. The lists are the report window's (guarded, not owned). The selected and the
// created indicator are guarded too, and forgotten as soon as they leave their list, so a later
// press never reaches an indicator that is gone. A release lost to a modal alert (the capacity
// alert opens inside a press) is made up at the next press, or by the view at the next move
// without a button.
//
// The controller never calls a widget: needsDisplay asks for a redraw, firstResponderRequested
// for the keyboard focus. Main thread only.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <memory>
#include <vector>

#include "CASRIndicator.h"
#include "CASRIndicatorButton.h"
#include "CASRIndicatorsArrayController.h"
#include "CASRStenosisButton.h"
#include "foundation/Color.h"

namespace casr {

class CASRIndicatorRepresentation;
class CASRLesion;
class CASRSegment;

class CASRDiagramController : public QObject {
  Q_OBJECT
 public:
  // Layout of the button rows.
  static constexpr double kIndicatorButtonSide = 35;
  static constexpr double kIndicatorButtonSpacing = 10;
  static constexpr double kStenosisButtonSide = 12;
  static constexpr double kStenosisButtonGap = 2;
  static constexpr double kStenosisButtonLift = 5;

  // The 16 segments ("1" to "16"), the seven indicator buttons (grades 0 to 5, then a stent)
  // and the six stenosis buttons (grades 0 to 5), all visible and enabled.
  explicit CASRDiagramController(QObject* parent = nullptr);
  ~CASRDiagramController() override;

  static QSizeF initialSize() { return QSizeF(921, 508); }

  const QList<CASRSegment*>& segments() const { return m_segments; }
  QList<CASRIndicatorButton*> indicatorButtons() const;
  QList<CASRStenosisButton*> stenosisButtons() const;

  // The report window's lists; not owned. Without them nothing is drawn or created.
  void setLists(CASRLesionsArrayController* lesions, CASRStentsArrayController* stents);
  CASRLesionsArrayController* lesionsArrayController() const { return m_lesions.data(); }
  CASRStentsArrayController* stentsArrayController() const { return m_stents.data(); }
  // The stents in list order, then the lesions in list order: the drawing and hit-test order.
  QList<CASRIndicator*> indicatorsArray() const;

  // The CAD-RADS value the title shows ("" or null: no title). Does not redraw.
  QString cadrads() const { return m_cadrads; }
  void setCADRADS(const QString& value) { m_cadrads = value; }

  // The colour of a selected marker's ring (the view's palette highlight).
  n2::Color selectionColor() const { return m_selectionColor; }
  void setSelectionColor(const n2::Color& color) { m_selectionColor = color; }

  // Design to y-up view coordinates, and its inverse.
  QTransform transform() const { return m_transform; }
  QTransform invertedTransform() const { return m_invertedTransform; }
  void setTransform(const QTransform& transform);

  // --- Button rows ---
  void showAllIndicatorButtons();
  void hideAllIndicatorButtons();
  void enableAllIndicatorButtons();
  void showAllStenosisButtons();
  void hideAllStenosisButtons();
  // The lesion whose marker carries the stenosis row: the one lesion selected in the lesions
  // list when it lies on a segment; null otherwise (none or several selected).
  CASRLesion* stenosisRowLesion() const;
  // Where the row's first button goes over a marker frame (design units), and where the
  // indicator row's first button goes in a view `viewWidth` wide (view units).
  static QPointF stenosisRowOrigin(const QRectF& markerFrame, int buttonCount);
  static QPointF indicatorRowOrigin(double viewWidth, int buttonCount);

  // Every segment back to state 0, then a redraw.
  void reset();

  // --- Mouse (points in y-up view coordinates) ---
  void mouseDown(const QPointF& viewPoint);
  void mouseDragged(const QPointF& viewPoint);
  void mouseUp(const QPointF& viewPoint);
  void mouseMoved(const QPointF& viewPoint);
  // Between a mouseDown and its mouseUp.
  bool isGestureInProgress() const { return m_gestureInProgress; }

  // The segment the selected marker would land on with the mouse at `designPoint`: the first
  // segment containing the point, else the first the marker's own circle reaches, else the first
  // its circle of twice that radius reaches (segment order, so ties go to the lower number).
  // Null without a selected marker or when none qualifies.
  CASRSegment* segmentForSelectedIndicatorWithMouseAtPosition(const QPointF& designPoint) const;
  // Create a lesion of `stenosis` (a stent) in its list, with a new marker that becomes the
  // created and the selected one. Nothing when the list refused it (its alert was shown).
  void createLesionRepresentationWithStenosis(qint64 stenosis);
  void createStentRepresentation();

  // The marker picked or created by the last press (kept after a release on a segment).
  CASRIndicatorRepresentation* selectedIndicatorRepresentation() const;
  CASRIndicator* selectedIndicator() const { return m_selected.data(); }
  // The indicator and marker of the creation under way, until the release.
  CASRIndicator* indicatorOfCreatedRepresentation() const { return m_created.data(); }
  CASRIndicatorRepresentation* createdIndicatorRepresentation() const;
  QPointF selectedIndicatorRepresentationMouseOffset() const { return m_mouseOffset; }

 signals:
  // The diagram should be redrawn.
  void needsDisplay();
  // A press landed on the diagram: the view takes the keyboard focus.
  void firstResponderRequested();

 private:
  // The list an indicator belongs in (by its kind).
  CASRIndicatorsArrayController* listOf(const CASRIndicator* indicator) const;
  // Forgets the selected and the created indicator when they left their list.
  void forgetUnlisted();
  void followList(CASRIndicatorsArrayController* list);
  CASRSegment* searchSegment(const CASRIndicatorRepresentation* marker, const QPointF& q) const;
  void resetSegments();

  QList<CASRSegment*> m_segments;
  std::vector<std::unique_ptr<CASRIndicatorButton>> m_indicatorButtons;
  std::vector<std::unique_ptr<CASRStenosisButton>> m_stenosisButtons;
  QPointer<CASRLesionsArrayController> m_lesions;
  QPointer<CASRStentsArrayController> m_stents;
  QList<QMetaObject::Connection> m_listConnections;
  QString m_cadrads;
  n2::Color m_selectionColor;
  QTransform m_transform;
  QTransform m_invertedTransform;

  QPointer<CASRIndicator> m_selected;
  QPointer<CASRIndicator> m_created;
  QPointF m_mouseOffset;
  bool m_gestureInProgress = false;
  QPointF m_lastPoint;
};

}  // namespace casr
