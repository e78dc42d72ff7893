#pragma once
// The events every diagram view over a headless diagram controller handles the same way, as a
// base between TDYStructuredReportDiagramView and the plug-in's view (View derives from
// DiagramViewEvents<View>):
// - a size change refits the design space (fitToBounds) and hands the fit to the controller;
// - a font, style, palette or language change drops the renderer's kept layers and redraws;
// - Copy puts the view's PDF on the clipboard (View::copy);
// - a left-button gesture goes to the controller: mouseDown, mouseDragged, mouseUp at the
//   view's gesture point; with no button down, mouseMoved. A gesture still open without a
//   button down lost its release (to a modal alert) and ends where the mouse is now.
// Other buttons go to the base.
//
// View provides controller() (setTransform, isGestureInProgress, mouseDown, mouseUp,
// mouseMoved), renderer() (invalidate), copy(), and, reachable from this class (a friend):
//   QPointF gesturePoint(const QPointF& widgetPoint) const;   the controller's point
//   void gestureDragged(const QPointF& point, QMouseEvent* event);   calls mouseDragged
// and may hide gestureWillBegin(QMouseEvent*) (nothing by default). Main thread only.

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QResizeEvent>

#include "TDYStructuredReportDiagramView.h"

namespace CORVIA_FW_NS {

template <class View>
class DiagramViewEvents : public TDYStructuredReportDiagramView {
 public:
  using TDYStructuredReportDiagramView::TDYStructuredReportDiagramView;

  // Fits the design space to the widget's bounds and hands the fit to the controller.
  void fitToBounds() {
    computeTransformForBounds(bounds());
    view().controller()->setTransform(transform());
  }

 protected:
  void gestureWillBegin(QMouseEvent*) {}

  void resizeEvent(QResizeEvent* event) override {
    TDYStructuredReportDiagramView::resizeEvent(event);
    fitToBounds();
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) {
      TDYStructuredReportDiagramView::mousePressEvent(event);
      return;
    }
    view().gestureWillBegin(event);
    fitToBounds();
    view().controller()->mouseDown(view().gesturePoint(event->position()));
    event->accept();
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    fitToBounds();
    const QPointF point = view().gesturePoint(event->position());
    auto* controller = view().controller();
    if (controller->isGestureInProgress() && (event->buttons() & Qt::LeftButton)) {
      view().gestureDragged(point, event);
    } else {
      if (controller->isGestureInProgress()) controller->mouseUp(point);
      controller->mouseMoved(point);
    }
    event->accept();
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) {
      TDYStructuredReportDiagramView::mouseReleaseEvent(event);
      return;
    }
    fitToBounds();
    if (view().controller()->isGestureInProgress())
      view().controller()->mouseUp(view().gesturePoint(event->position()));
    event->accept();
  }

  void changeEvent(QEvent* event) override {
    // The renderer's kept layers know nothing of fonts and styles.
    switch (event->type()) {
      case QEvent::FontChange:
      case QEvent::ApplicationFontChange:
      case QEvent::StyleChange:
      case QEvent::PaletteChange:
      case QEvent::LanguageChange:
        view().renderer()->invalidate();
        update();
        break;
      default:
        break;
    }
    TDYStructuredReportDiagramView::changeEvent(event);
  }

  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy)) {
      view().copy();
      return;
    }
    TDYStructuredReportDiagramView::keyPressEvent(event);
  }

 private:
  View& view() { return static_cast<View&>(*this); }
};

}  // namespace CORVIA_FW_NS
