#pragma once
// The 2D Couinaud diagram of the liver report window: a thin widget over LSRDiagramController
// (segments, gestures, hit tests) and LSRDiagramRenderer (the drawing passes), on the
// framework's diagram view, which fits the 1257 x 521 design space into the widget.
//
// Current diagram: the diagram created last is the plug-in's current LSRDiagramAccess (view()
// gives it as the widget); the destructor forgets it. The lesion list does not know the diagram:
// the window connects the list's displayNeeded to refresh().
//
// Input (DiagramViewEvents): the left button's press, moves and release go to the controller in
// design points; a move without the button while a gesture is open ends that gesture (its
// release was lost to a modal alert). A press takes the keyboard focus, so that Copy (Ctrl+C: one
// PDF of the drawing area on the clipboard) and the window's delete keys reach the diagram.
//
// Colours: the selection ring of a selected icon is the palette's highlight colour. Pictures
// (the PDF, the base's image) have no background; on screen the renderer's kept painting puts the
// view on white, the window's colour behind it.
//
// Main thread only.

#include <QList>
#include <QTimer>
#include <memory>

#include "DiagramViewEvents.h"
#include "LSRDiagramAccess.h"
#include "LSRDiagramController.h"
#include "LSRDiagramRenderer.h"
#include "LSRLesionRepresentationPainter.h"

namespace lsr {

class LSRLesion;
class LSRLesionsArrayController;
class LSRSegment;

class LSRDiagramView : public CORVIA_FW_NS::DiagramViewEvents<LSRDiagramView>,
                       public LSRDiagramAccess {
  Q_OBJECT
 public:
  explicit LSRDiagramView(QWidget* parent = nullptr);
  ~LSRDiagramView() override;

  // The current diagram, or nullptr when there is none (any more).
  static LSRDiagramView* view();

  // 1257 x 521.
  QSizeF initialSize() const override;
  void awakeFromNib(CORVIA_FW_NS::TDYStructuredReportWindowController* controller) override;

  LSRDiagramController* controller() const { return m_controller; }
  LSRDiagramRenderer* renderer() const { return m_renderer.get(); }

  LSRLesionsArrayController* lesionsArrayController() const;
  void setLesionsArrayController(LSRLesionsArrayController* controller);

  // "2", "8", "1", "7", "4a", "5", "3", "6", "4b"; owned by the diagram.
  QList<LSRSegment*> segments() const override;
  QList<LSRLesion*> sortedLesions() const;

  // Every segment back to normal, then a redraw. Lesions are not touched.
  void reset() override;
  // Marks the whole view for redrawing.
  void refresh() override;
  // The delay after a first painting on screen (every pass, directly) before idle time draws what
  // the following paintings are put together from (LSRDiagramRenderer::keepPixels).
  static constexpr int kKeepDelayMs = 250;
  // Puts one PDF of the drawing area on the clipboard, and nothing else.
  void copy();

  // The colours of the icons' drawing (the palette's highlight for the selection ring).
  LSRIconColors iconColors() const;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirtyRect) override;

  // The gesture hooks of DiagramViewEvents: design points.
  friend class CORVIA_FW_NS::DiagramViewEvents<LSRDiagramView>;
  QPointF gesturePoint(const QPointF& widgetPoint) const;
  void gestureDragged(const QPointF& point, QMouseEvent* event);

 private:
  // Idle time after a first painting: what it left kept, for the view as it is now.
  void keepPixels();
  LSRDiagramController* m_controller;
  std::unique_ptr<LSRDiagramRenderer> m_renderer;
  QTimer* m_keep;
};

}  // namespace lsr
