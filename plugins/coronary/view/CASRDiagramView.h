#pragma once
// The coronary diagram of the report window: a thin widget over CASRDiagramController (segments,
// button rows, mouse handling) and CASRDiagramRenderer (the drawing), on the framework's diagram
// view, which fits the 921 x 508 design space into the widget.
//
// Current diagram: the diagram created last is the plug-in's current one (view(), a
// kit::CurrentView), for view-side code; the destructor forgets it. The lists do not know the
// view: the window connects their displayNeeded to refresh().
//
// Renderings. Only the painting of the window on screen shows the button rows and the selected
// markers' rings; every other rendering (the base's PDF and bitmap, QWidget::render and grab,
// and through them the clipboard, the exports, the database image and the report picture)
// leaves them out, and the selection stays as it is.
//
// Keys and mouse (DiagramViewEvents): mouse tracking is on (hover labels); gestures go to the
// controller in y-up view points; a press takes the keyboard focus; the Copy shortcut runs
// copy(). Main thread only.

#include <QPointF>
#include <memory>

#include "CASRDiagramController.h"
#include "CASRDiagramRenderer.h"
#include "DiagramViewEvents.h"
#include "foundation/Color.h"

namespace casr {

class CASRLesionsArrayController;
class CASRSegment;
class CASRStentsArrayController;

class CASRDiagramView : public CORVIA_FW_NS::DiagramViewEvents<CASRDiagramView> {
  Q_OBJECT
 public:
  explicit CASRDiagramView(QWidget* parent = nullptr);
  ~CASRDiagramView() override;

  // The current diagram, or nullptr when there is none (any more).
  static CASRDiagramView* view();

  QSizeF initialSize() const override;
  void awakeFromNib(CORVIA_FW_NS::TDYStructuredReportWindowController* controller) override;

  CASRDiagramController* controller() const { return m_controller; }
  CASRDiagramRenderer* renderer() const { return m_renderer.get(); }

  void setLists(CASRLesionsArrayController* lesions, CASRStentsArrayController* stents);
  const QList<CASRSegment*>& segments() const;
  // The CAD-RADS value of the title; redraws.
  void setCADRADS(const QString& value);

  n2::Color backgroundColor() const { return m_backgroundColor; }

  void showAllIndicatorButtons();
  void hideAllIndicatorButtons();
  void showAllStenosisButtons();
  void hideAllStenosisButtons();

  // Marks the whole view for redrawing.
  void refresh();
  // Every segment back to normal, then a redraw.
  void reset();

  // The base's PDF, after which the view is fitted to its own bounds again.
  QByteArray dataWithPDFInsideRect(const QRectF& rect);
  // Puts the PDF of the view (nothing but the PDF type) on the clipboard, with both button rows
  // hidden; the indicator buttons show again afterwards, the stenosis row stays hidden.
  void copy();

 protected:
  void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
  void leaveEvent(QEvent* event) override;

  // The gesture hooks of DiagramViewEvents: y-up view points.
  friend class CORVIA_FW_NS::DiagramViewEvents<CASRDiagramView>;
  QPointF gesturePoint(const QPointF& widgetPoint) const;
  void gestureDragged(const QPointF& point, QMouseEvent* event);

 private:
  bool isPaintingOnScreen(QPainter& painter) const;
  n2::Color highlightColor() const;

  CASRDiagramController* m_controller;
  std::unique_ptr<CASRDiagramRenderer> m_renderer;
  n2::Color m_backgroundColor = n2::Color::rgba(1, 1, 1, 1);
};

}  // namespace casr
