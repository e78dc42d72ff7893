#pragma once
// The prostate sector map of the PI-RADS report window: a thin widget over PSRDiagramController
// (sectors, gestures, lesion order, overlaps) and PSRMapRenderer (the drawing passes), on the
// framework's diagram view, which fits the 254 x 290 design space into the widget.
//
// Current map: the map created last is the plug-in's current map (view(), a kit::CurrentView),
// for view-side code only; the destructor forgets it, so no one reaches a destroyed map. The
// lesion list does not know the map: the window connects the list's displayNeeded to refresh().
//
// Colours: the dark set while the host's appearance is dark (gDarkAppearance, read at every
// drawing) and forceDisableDarkMode is off; the light set otherwise. Only the painting of the
// window on screen follows the appearance: every other rendering (the base's PDF and bitmap,
// QWidget::render and grab, and through them SVG, clipboard and database images) is drawn in the
// light set, whoever asks for it, and the screen stays dark.
//
// Hover: the location views light for the sector under the pointer and go out when the pointer
// leaves the map. Only the window on screen shows them lit: every other rendering (the ones
// above) draws them unlit, so that no report or export shows a region that no lesion implies.
//
// For the window: set the lesion list (setLesionsArrayController) and follow lesionDidChange()
// (a lesion's sector was set by the mouse). Main thread only.

#include <QList>
#include <QPointF>
#include <QPointer>
#include <memory>

#include "DiagramViewEvents.h"
#include "PSRDiagramController.h"
#include "PSRMapColors.h"
#include "PSRMapRenderer.h"

namespace psr {

class PSRLesion;
class PSRLesionRepresentation;
class PSRLesionsArrayController;
class PSRSegment;

class PSRDiagramView : public CORVIA_FW_NS::DiagramViewEvents<PSRDiagramView> {
  Q_OBJECT
 public:
  explicit PSRDiagramView(QWidget* parent = nullptr);
  ~PSRDiagramView() override;

  // The current map, or nullptr when there is none (any more).
  static PSRDiagramView* view();

  QSizeF initialSize() const override;
  void awakeFromNib(CORVIA_FW_NS::TDYStructuredReportWindowController* controller) override;

  PSRDiagramController* controller() const { return m_controller; }
  // The drawing passes, with the kept layers of the parts that did not change.
  PSRMapRenderer* renderer() const { return m_renderer.get(); }

  PSRLesionsArrayController* lesionsArrayController() const;
  void setLesionsArrayController(PSRLesionsArrayController* controller);

  const QList<PSRSegment*>& segments() const;
  const QList<PSRSegment*>& segmentsLocation() const;

  // Does not redraw; the window redraws after changing it.
  quint64 scoreType() const;
  void setScoreType(quint64 scoreType);

  bool forceDisableDarkMode() const { return m_forceDisableDarkMode; }
  void setForceDisableDarkMode(bool force) { m_forceDisableDarkMode = force; }
  // The colour set in force (applied by setColors at every drawing).
  const PSRMapColors& colors() const { return m_colors; }
  // Applies the light or the dark set, by the host's appearance and forceDisableDarkMode.
  void setColors();
  // Whether this drawing uses the dark set.
  bool usesDarkColors() const;

  QList<PSRLesion*> sortedLesions() const;
  void unselectLesion();
  void updateOverlappedSegmentsForLesion(PSRLesion* lesion);
  // Removes every lesion from the list, then redraws.
  void reset();

  // Marks the whole view for redrawing.
  void refresh();

  // A PDF of the map, always in the light set (the view is dark again afterwards when the host
  // is dark). Every other rendering through the base (image()) is light as well.
  QByteArray dataWithPDFInsideRect(const QRectF& rect);
  // Puts the PDF of the whole view on the clipboard.
  void copy();

 signals:
  // A lesion's sector was set by the mouse (the window reloads its tables and score views).
  void lesionDidChange();

 protected:
  void drawRect(QPainter& painter, const QRectF& dirtyRect) override;
  void leaveEvent(QEvent* event) override;

  // The gesture hooks of DiagramViewEvents: design points; a drag passes its delta since the
  // previous event of the gesture (Qt gives none) and the modifiers.
  friend class CORVIA_FW_NS::DiagramViewEvents<PSRDiagramView>;
  QPointF gesturePoint(const QPointF& widgetPoint) const;
  void gestureWillBegin(QMouseEvent* event);
  void gestureDragged(const QPointF& point, QMouseEvent* event);

 private:
  // Whether this painting goes to the window on screen (not a PDF, bitmap or QWidget::render).
  bool isPaintingOnScreen(QPainter& painter) const;

  PSRDiagramController* m_controller;
  std::unique_ptr<PSRMapRenderer> m_renderer;
  PSRMapColors m_colors;
  bool m_forceDisableDarkMode = false;
  QPointF m_lastMousePosition;
};

}  // namespace psr
