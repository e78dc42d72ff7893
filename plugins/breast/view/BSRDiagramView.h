#pragma once
// The breast diagram of the BI-RADS report window: a thin widget over BSRDiagramController
// (segments, buttons, gestures) and BSRDiagramRenderer (the drawing, with its kept layers), on
// the framework's diagram view, which fits the 738 x 363 design space into the widget.
//
// Current diagram: the diagram created last is the plug-in's current one (view(), a
// kit::CurrentView), for view-side code only; the destructor forgets it, so no one reaches a
// destroyed diagram. The lesion list does not know the diagram: the window connects the list's
// displayNeeded to refresh().
//
// First painting: a painting on screen with no kept layers to start from is one pass (see
// BSRDiagramRenderer); kKeepDelayMs after it, while the view shows, idle time draws the kept
// layers, and the paintings after that are composed from them.
//
// Snapshots: copy() puts a PDF of the diagram without its buttons on the clipboard; the window
// hides and shows the buttons around its own snapshots (exports, report, database image). Every
// rendering to another rectangle leaves the fit to the widget's bounds again afterwards.
//
// Main thread only.

#include <QPointF>
#include <QTimer>
#include <memory>

#include "BSRDiagramController.h"
#include "BSRDiagramRenderer.h"
#include "DiagramViewEvents.h"

namespace bsr {

class BSRLesionsArrayController;
class BSRSegment;

class BSRDiagramView : public CORVIA_FW_NS::DiagramViewEvents<BSRDiagramView> {
  Q_OBJECT
 public:
  explicit BSRDiagramView(QWidget* parent = nullptr);
  ~BSRDiagramView() override;

  // The current diagram, or nullptr when there is none (any more).
  static BSRDiagramView* view();

  QSizeF initialSize() const override;
  void awakeFromNib(CORVIA_FW_NS::TDYStructuredReportWindowController* controller) override;

  BSRDiagramController* controller() const { return m_controller; }
  BSRDiagramRenderer* renderer() const { return m_renderer.get(); }

  BSRLesionsArrayController* lesionsArrayController() const;
  void setLesionsArrayController(BSRLesionsArrayController* lesions);

  const QList<BSRSegment*>& obliqueSegments() const;
  const QList<BSRSegment*>& craniocaudalSegments() const;

  void showAllLesionButtons();
  void hideAllLesionButtons();
  void showAllCharacterizationButtons();
  void hideAllCharacterizationButtons();

  // Marks the whole view for redrawing.
  void refresh();
  // The delay after a first painting before idle time draws the kept layers.
  static constexpr int kKeepDelayMs = 250;
  // Every segment back to normal, then a redraw.
  void reset();

  // A PDF of the design area fitted into `rect`; the fit to the bounds is restored afterwards.
  QByteArray dataWithPDFInsideRect(const QRectF& rect);
  // Hides both button rows, puts the PDF of the whole view on the clipboard, shows the lesion
  // buttons again (the characterization buttons stay hidden until the next release on a marker).
  void copy();

 protected:
  void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
  // The pointer left the diagram: no name label or info box stays up behind it.
  void leaveEvent(QEvent* event) override;

  // The gesture hooks of DiagramViewEvents: y-up view points.
  friend class CORVIA_FW_NS::DiagramViewEvents<BSRDiagramView>;
  QPointF gesturePoint(const QPointF& widgetPoint) const;
  void gestureDragged(const QPointF& point, QMouseEvent* event);

 private:
  bool isPaintingOnScreen(QPainter& painter) const;
  // Draws the kept layers a first painting left, for the view as it is now.
  void keepLayers();

  BSRDiagramController* m_controller;
  std::unique_ptr<BSRDiagramRenderer> m_renderer;
  QTimer* m_keep;
};

}  // namespace bsr
