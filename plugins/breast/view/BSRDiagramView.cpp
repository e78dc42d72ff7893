#include "BSRDiagramView.h"

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QResizeEvent>

#include "BSRDiagramController.h"
#include "BSRDiagramRenderer.h"
#include "BSRLesionsArrayController.h"
#include "kit/CurrentView.h"

namespace bsr {

BSRDiagramView::BSRDiagramView(QWidget* parent)
    : DiagramViewEvents(parent),
      m_controller(new BSRDiagramController(this)),
      m_renderer(std::make_unique<BSRDiagramRenderer>()),
      m_keep(new QTimer(this)) {
  kit::CurrentView<BSRDiagramView>::set(this);
  m_keep->setSingleShot(true);
  connect(m_keep, &QTimer::timeout, this, &BSRDiagramView::keepLayers);
  // Hover shows button names and info boxes: moves without a button must reach the view.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  fitToBounds();
  connect(m_controller, &BSRDiagramController::needsDisplay, this, &BSRDiagramView::refresh);
  connect(m_controller, &BSRDiagramController::firstResponderRequested, this,
          [this] { setFocus(Qt::MouseFocusReason); });
  refresh();
}

BSRDiagramView::~BSRDiagramView() {
  // Nobody may reach the diagram through the shared reference once it is gone.
  kit::CurrentView<BSRDiagramView>::clear(this);
}

BSRDiagramView* BSRDiagramView::view() {
  return kit::CurrentView<BSRDiagramView>::get();
}

QSizeF BSRDiagramView::initialSize() const {
  return BSRDiagramController::initialSize();
}

void BSRDiagramView::awakeFromNib(CORVIA_FW_NS::TDYStructuredReportWindowController* controller) {
  CORVIA_FW_NS::TDYStructuredReportDiagramView::awakeFromNib(controller);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

BSRLesionsArrayController* BSRDiagramView::lesionsArrayController() const {
  return m_controller->lesionsArrayController();
}

void BSRDiagramView::setLesionsArrayController(BSRLesionsArrayController* lesions) {
  m_controller->setLesionsArrayController(lesions);
  refresh();
}

const QList<BSRSegment*>& BSRDiagramView::obliqueSegments() const {
  return m_controller->obliqueSegments();
}

const QList<BSRSegment*>& BSRDiagramView::craniocaudalSegments() const {
  return m_controller->craniocaudalSegments();
}

void BSRDiagramView::showAllLesionButtons() {
  m_controller->showAllLesionButtons();
  refresh();
}

void BSRDiagramView::hideAllLesionButtons() {
  m_controller->hideAllLesionButtons();
  refresh();
}

void BSRDiagramView::showAllCharacterizationButtons() {
  m_controller->showAllCharacterizationButtons();
  refresh();
}

void BSRDiagramView::hideAllCharacterizationButtons() {
  m_controller->hideAllCharacterizationButtons();
  refresh();
}

void BSRDiagramView::refresh() {
  update();
}

void BSRDiagramView::reset() {
  m_controller->reset();
}

void BSRDiagramView::drawRect(QPainter& painter, const QRectF& dirtyRect) {
  Q_UNUSED(dirtyRect);
  if (isPaintingOnScreen(painter)) {
    // On screen, the fit is the widget's own, even after a rendering fitted to another rectangle.
    fitToBounds();
    m_renderer->drawView(painter, bounds(), *m_controller);
    // Once, not at every painting before it: a drag meanwhile must not hold it back.
    if (m_renderer->owesLayers() && !m_keep->isActive()) m_keep->start(kKeepDelayMs);
    return;
  }
  // A PDF, a bitmap or QWidget::render: one pass with the fit the caller set, the layers kept
  // for the screen.
  m_controller->setTransform(transform());
  m_renderer->setKeepsLayers(false);
  m_renderer->drawView(painter, bounds(), *m_controller);
  m_renderer->setKeepsLayers(true);
}

void BSRDiagramView::keepLayers() {
  if (!isVisible()) return;  // the next painting is a first one again
  fitToBounds();
  m_renderer->keepLayers(bounds(), *m_controller);
}

void BSRDiagramView::leaveEvent(QEvent* event) {
  if (!m_controller->isGestureInProgress()) m_controller->mouseMoved(QPointF(-1e9, -1e9));
  CORVIA_FW_NS::TDYStructuredReportDiagramView::leaveEvent(event);
}

bool BSRDiagramView::isPaintingOnScreen(QPainter& painter) const {
  if (painter.device() != this) return false;
  // QWidget::render and grab paint through this widget too, redirected to their own device.
  QBackingStore* store = backingStore();
  QPaintEngine* engine = painter.paintEngine();
  return store && engine && engine->paintDevice() == store->paintDevice();
}

QByteArray BSRDiagramView::dataWithPDFInsideRect(const QRectF& rect) {
  const QByteArray pdf = CORVIA_FW_NS::TDYStructuredReportDiagramView::dataWithPDFInsideRect(rect);
  // The base fitted the transforms to `rect`; the screen needs the fit to the bounds again.
  fitToBounds();
  update();
  return pdf;
}

void BSRDiagramView::copy() {
  m_controller->hideAllLesionButtons();
  m_controller->hideAllCharacterizationButtons();
  auto* data = new QMimeData;
  data->setData(QStringLiteral("application/pdf"), dataWithPDFInsideRect(bounds()));
  QApplication::clipboard()->setMimeData(data);
  m_controller->showAllLesionButtons();
  refresh();
}

QPointF BSRDiagramView::gesturePoint(const QPointF& widgetPoint) const {
  return viewPointFromWidgetPoint(widgetPoint);
}

void BSRDiagramView::gestureDragged(const QPointF& point, QMouseEvent*) {
  m_controller->mouseDragged(point);
}

}  // namespace bsr

#include "moc_BSRDiagramView.cpp"
