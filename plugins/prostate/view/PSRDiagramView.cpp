#include "PSRDiagramView.h"

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QResizeEvent>

#include "PSRDiagramController.h"
#include "PSRLesionsArrayController.h"
#include "PSRMapRenderer.h"
#include "host/HostApplication.h"
#include "kit/CurrentView.h"

namespace psr {

PSRDiagramView::PSRDiagramView(QWidget* parent)
    : DiagramViewEvents(parent),
      m_controller(new PSRDiagramController(this)),
      m_renderer(std::make_unique<PSRMapRenderer>()) {
  kit::CurrentView<PSRDiagramView>::set(this);
  setColors();
  // Hover lights the location views; moves without a button must reach the view.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  fitToBounds();
  connect(m_controller, &PSRDiagramController::needsDisplay, this, &PSRDiagramView::refresh);
  connect(m_controller, &PSRDiagramController::lesionDidChange, this,
          &PSRDiagramView::lesionDidChange);
  connect(m_controller, &PSRDiagramController::firstResponderRequested, this,
          [this] { setFocus(Qt::MouseFocusReason); });
  refresh();
}

PSRDiagramView::~PSRDiagramView() {
  // Nobody may reach the map through the shared reference once it is gone.
  kit::CurrentView<PSRDiagramView>::clear(this);
}

PSRDiagramView* PSRDiagramView::view() {
  return kit::CurrentView<PSRDiagramView>::get();
}

QSizeF PSRDiagramView::initialSize() const {
  return PSRDiagramController::initialSize();
}

void PSRDiagramView::awakeFromNib(CORVIA_FW_NS::TDYStructuredReportWindowController* controller) {
  CORVIA_FW_NS::TDYStructuredReportDiagramView::awakeFromNib(controller);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

PSRLesionsArrayController* PSRDiagramView::lesionsArrayController() const {
  return m_controller->lesionsArrayController();
}

void PSRDiagramView::setLesionsArrayController(PSRLesionsArrayController* controller) {
  m_controller->setLesionsArrayController(controller);
  refresh();
}

const QList<PSRSegment*>& PSRDiagramView::segments() const {
  return m_controller->segments();
}

const QList<PSRSegment*>& PSRDiagramView::segmentsLocation() const {
  return m_controller->segmentsLocation();
}

quint64 PSRDiagramView::scoreType() const {
  return m_controller->scoreType();
}

void PSRDiagramView::setScoreType(quint64 scoreType) {
  m_controller->setScoreType(scoreType);
}

bool PSRDiagramView::usesDarkColors() const {
  return gDarkAppearance && !m_forceDisableDarkMode;
}

void PSRDiagramView::setColors() {
  m_colors = PSRMapColors::forAppearance(usesDarkColors());
}

QList<PSRLesion*> PSRDiagramView::sortedLesions() const {
  return m_controller->sortedLesions();
}

void PSRDiagramView::unselectLesion() {
  m_controller->unselectLesion();
}

void PSRDiagramView::updateOverlappedSegmentsForLesion(PSRLesion* lesion) {
  m_controller->updateOverlappedSegmentsForLesion(lesion);
}

void PSRDiagramView::reset() {
  m_controller->reset();
}

void PSRDiagramView::refresh() {
  update();
}

void PSRDiagramView::drawRect(QPainter& painter, const QRectF& dirtyRect) {
  Q_UNUSED(dirtyRect);
  // Only the widget's own painting follows the host's appearance: a PDF or bitmap rendered
  // through the base or QWidget::render, whoever asks for it, is light.
  const bool onScreen = isPaintingOnScreen(painter);
  // On screen, the fit is the widget's own, even after a rendering fitted to another rectangle.
  if (onScreen) fitToBounds();
  const bool forced = m_forceDisableDarkMode;
  if (!onScreen) m_forceDisableDarkMode = true;
  // The set is applied before the background is filled, so that the first drawing after a
  // change of appearance does not keep the previous background.
  setColors();
  m_controller->setTransform(transform());
  // Only the screen keeps layers: a rendering elsewhere would only push them out. Nor does a
  // rendering elsewhere show where the pointer is.
  m_renderer->drawView(painter, bounds(), m_colors.background, m_colors, *m_controller, onScreen,
                       onScreen);
  m_forceDisableDarkMode = forced;
  if (!onScreen) setColors();
}

void PSRDiagramView::leaveEvent(QEvent* event) {
  m_controller->mouseExited();
  DiagramViewEvents::leaveEvent(event);
}

bool PSRDiagramView::isPaintingOnScreen(QPainter& painter) const {
  if (painter.device() != this) return false;
  // QWidget::render and grab paint through this widget too, redirected to their own device.
  QBackingStore* store = backingStore();
  QPaintEngine* engine = painter.paintEngine();
  return store && engine && engine->paintDevice() == store->paintDevice();
}

QByteArray PSRDiagramView::dataWithPDFInsideRect(const QRectF& rect) {
  m_forceDisableDarkMode = true;
  setColors();
  const QByteArray pdf = CORVIA_FW_NS::TDYStructuredReportDiagramView::dataWithPDFInsideRect(rect);
  m_forceDisableDarkMode = false;
  setColors();
  // The base fitted the transforms to `rect`; the screen needs the fit to the bounds again.
  fitToBounds();
  update();
  return pdf;
}

void PSRDiagramView::copy() {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("application/pdf"), dataWithPDFInsideRect(bounds()));
  QApplication::clipboard()->setMimeData(data);
}

QPointF PSRDiagramView::gesturePoint(const QPointF& widgetPoint) const {
  return designPointFromWidgetPoint(widgetPoint);
}

void PSRDiagramView::gestureWillBegin(QMouseEvent* event) {
  m_lastMousePosition = event->position();
}

void PSRDiagramView::gestureDragged(const QPointF& point, QMouseEvent* event) {
  // Qt gives no deltas: take them from the previous event of the gesture.
  const QPointF delta = event->position() - m_lastMousePosition;
  m_lastMousePosition = event->position();
  m_controller->mouseDragged(point, delta, event->modifiers());
}

}  // namespace psr

#include "moc_PSRDiagramView.cpp"
