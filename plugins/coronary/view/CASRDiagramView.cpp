#include "CASRDiagramView.h"

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QResizeEvent>

#include "CASRDiagramController.h"
#include "CASRDiagramRenderer.h"
#include "CASRIndicator.h"
#include "CASRIndicatorRepresentation.h"
#include "kit/CurrentView.h"

namespace casr {

CASRDiagramView::CASRDiagramView(QWidget* parent)
    : DiagramViewEvents(parent),
      m_controller(new CASRDiagramController(this)),
      m_renderer(std::make_unique<CASRDiagramRenderer>()) {
  kit::CurrentView<CASRDiagramView>::set(this);
  // Hover labels: moves without a button must reach the view.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  fitToBounds();
  connect(m_controller, &CASRDiagramController::needsDisplay, this, &CASRDiagramView::refresh);
  connect(m_controller, &CASRDiagramController::firstResponderRequested, this,
          [this] { setFocus(Qt::MouseFocusReason); });
  refresh();
}

CASRDiagramView::~CASRDiagramView() {
  kit::CurrentView<CASRDiagramView>::clear(this);
}

CASRDiagramView* CASRDiagramView::view() {
  return kit::CurrentView<CASRDiagramView>::get();
}

QSizeF CASRDiagramView::initialSize() const {
  return CASRDiagramController::initialSize();
}

void CASRDiagramView::awakeFromNib(CORVIA_FW_NS::TDYStructuredReportWindowController* controller) {
  CORVIA_FW_NS::TDYStructuredReportDiagramView::awakeFromNib(controller);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CASRDiagramView::setLists(CASRLesionsArrayController* lesions,
                               CASRStentsArrayController* stents) {
  m_controller->setLists(lesions, stents);
  refresh();
}

const QList<CASRSegment*>& CASRDiagramView::segments() const {
  return m_controller->segments();
}

void CASRDiagramView::setCADRADS(const QString& value) {
  m_controller->setCADRADS(value);
  refresh();
}

void CASRDiagramView::showAllIndicatorButtons() {
  m_controller->showAllIndicatorButtons();
}

void CASRDiagramView::hideAllIndicatorButtons() {
  m_controller->hideAllIndicatorButtons();
}

void CASRDiagramView::showAllStenosisButtons() {
  m_controller->showAllStenosisButtons();
}

void CASRDiagramView::hideAllStenosisButtons() {
  m_controller->hideAllStenosisButtons();
}

void CASRDiagramView::refresh() {
  update();
}

void CASRDiagramView::reset() {
  m_controller->reset();
}

n2::Color CASRDiagramView::highlightColor() const {
  const QColor c = palette().color(QPalette::Active, QPalette::Highlight);
  return n2::Color::rgba(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

void CASRDiagramView::drawRect(QPainter& painter, const QRectF& dirtyRect) {
  Q_UNUSED(dirtyRect);
  const bool onScreen = isPaintingOnScreen(painter);
  // On screen the fit is the widget's own, even after a rendering fitted to another rectangle.
  if (onScreen) fitToBounds();
  m_controller->setTransform(transform());
  m_controller->setSelectionColor(highlightColor());
  if (onScreen) {
    m_renderer->drawView(painter, bounds(), m_backgroundColor, *m_controller, true);
    return;
  }
  // A picture shows the findings, not the ring the user picks a marker with; the marker stays
  // selected in the window.
  QList<CASRIndicatorRepresentation*> ringed;
  for (CASRIndicator* indicator : m_controller->indicatorsArray()) {
    CASRIndicatorRepresentation* marker = indicator->representation();
    if (marker && marker->selected()) {
      ringed.append(marker);
      marker->setSelected(false);
    }
  }
  if (CASRIndicatorRepresentation* created = m_controller->createdIndicatorRepresentation();
      created && created->selected()) {
    ringed.append(created);
    created->setSelected(false);
  }
  m_renderer->drawView(painter, bounds(), m_backgroundColor, *m_controller, false);
  for (CASRIndicatorRepresentation* marker : ringed) marker->setSelected(true);
}

bool CASRDiagramView::isPaintingOnScreen(QPainter& painter) const {
  if (painter.device() != this) return false;
  // QWidget::render and grab paint through this widget too, redirected to their own device.
  QBackingStore* store = backingStore();
  QPaintEngine* engine = painter.paintEngine();
  return store && engine && engine->paintDevice() == store->paintDevice();
}

QByteArray CASRDiagramView::dataWithPDFInsideRect(const QRectF& rect) {
  const QByteArray pdf = CORVIA_FW_NS::TDYStructuredReportDiagramView::dataWithPDFInsideRect(rect);
  // The base fitted the transforms to `rect`; the screen and the mouse need the bounds' fit.
  fitToBounds();
  update();
  return pdf;
}

void CASRDiagramView::copy() {
  hideAllIndicatorButtons();
  hideAllStenosisButtons();
  auto* data = new QMimeData;
  data->setData(QStringLiteral("application/pdf"), dataWithPDFInsideRect(bounds()));
  QApplication::clipboard()->setMimeData(data);
  showAllIndicatorButtons();
  refresh();
}

void CASRDiagramView::leaveEvent(QEvent* event) {
  // The pointer went elsewhere in the window: no button or marker is under it any more, so a
  // hover label does not stay behind.
  if (!m_controller->isGestureInProgress()) m_controller->mouseMoved(QPointF(-1e9, -1e9));
  CORVIA_FW_NS::TDYStructuredReportDiagramView::leaveEvent(event);
}

QPointF CASRDiagramView::gesturePoint(const QPointF& widgetPoint) const {
  return viewPointFromWidgetPoint(widgetPoint);
}

void CASRDiagramView::gestureDragged(const QPointF& point, QMouseEvent*) {
  m_controller->mouseDragged(point);
}

}  // namespace casr

#include "moc_CASRDiagramView.cpp"
