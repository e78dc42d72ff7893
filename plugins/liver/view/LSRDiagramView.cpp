#include "LSRDiagramView.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

#include "LSRDiagramController.h"
#include "LSRDiagramRenderer.h"
#include "LSRLesionsArrayController.h"

namespace lsr {

LSRDiagramView::LSRDiagramView(QWidget* parent)
    : DiagramViewEvents(parent),
      m_controller(new LSRDiagramController(this)),
      m_renderer(std::make_unique<LSRDiagramRenderer>()),
      m_keep(new QTimer(this)) {
  m_keep->setSingleShot(true);
  connect(m_keep, &QTimer::timeout, this, &LSRDiagramView::keepPixels);
  setCurrent(this);
  // Moves without a button reach the view, so that a gesture whose release was lost can end.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  connect(m_controller, &LSRDiagramController::needsDisplay, this, &LSRDiagramView::refresh);
  connect(m_controller, &LSRDiagramController::firstResponderRequested, this,
          [this] { setFocus(Qt::MouseFocusReason); });
  refresh();
}

LSRDiagramView::~LSRDiagramView() {
  // Nobody may reach the diagram through the shared reference once it is gone.
  clearCurrent(this);
}

LSRDiagramView* LSRDiagramView::view() {
  return dynamic_cast<LSRDiagramView*>(current());
}

QSizeF LSRDiagramView::initialSize() const {
  return LSRDiagramController::initialSize();
}

void LSRDiagramView::awakeFromNib(CORVIA_FW_NS::TDYStructuredReportWindowController* controller) {
  CORVIA_FW_NS::TDYStructuredReportDiagramView::awakeFromNib(controller);
  // Grows and shrinks with the window in both directions; the white behind it is the parent's.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  if (QWidget* container = parentWidget()) {
    QPalette palette = container->palette();
    palette.setColor(QPalette::Window, Qt::white);
    container->setPalette(palette);
    container->setAutoFillBackground(true);
  }
}

LSRLesionsArrayController* LSRDiagramView::lesionsArrayController() const {
  return m_controller->lesionsArrayController();
}

void LSRDiagramView::setLesionsArrayController(LSRLesionsArrayController* controller) {
  m_controller->setLesionsArrayController(controller);
  refresh();
}

QList<LSRSegment*> LSRDiagramView::segments() const {
  return m_controller->segments();
}

QList<LSRLesion*> LSRDiagramView::sortedLesions() const {
  return m_controller->sortedLesions();
}

void LSRDiagramView::reset() {
  m_controller->reset();
}

void LSRDiagramView::refresh() {
  update();
}

LSRIconColors LSRDiagramView::iconColors() const {
  LSRIconColors colors;
  const QColor highlight = palette().color(QPalette::Active, QPalette::Highlight);
  colors.selection =
      n2::Color::rgba(highlight.redF(), highlight.greenF(), highlight.blueF(), highlight.alphaF());
  return colors;
}

void LSRDiagramView::drawRect(QPainter& painter, const QRectF& dirtyRect) {
  Q_UNUSED(dirtyRect);
  if (painter.device() != this) {
    // A picture (the PDF, the base's image): every pass, directly.
    LSRDiagramRenderer::drawView(painter, transform(), *m_controller, iconColors());
    return;
  }
  // On screen the fit is the widget's own, even after a rendering fitted to another rectangle.
  fitToBounds();
  m_renderer->paint(painter, bounds(), transform(), *m_controller, iconColors());
  // Once, not at every painting before it: a drag meanwhile must not hold it back.
  if (m_renderer->owesPixels() && !m_keep->isActive()) m_keep->start(kKeepDelayMs);
}

void LSRDiagramView::keepPixels() {
  if (!isVisible()) return;  // the next painting is a first one again
  fitToBounds();
  m_renderer->keepPixels(bounds(), transform(), *m_controller, iconColors());
}

void LSRDiagramView::copy() {
  auto* data = new QMimeData;
  data->setData(QStringLiteral("application/pdf"), dataWithPDFInsideRect(bounds()));
  QApplication::clipboard()->setMimeData(data);
  // The PDF fitted the transforms to the bounds, which is the screen's fit too.
}

QPointF LSRDiagramView::gesturePoint(const QPointF& widgetPoint) const {
  return designPointFromWidgetPoint(widgetPoint);
}

void LSRDiagramView::gestureDragged(const QPointF& point, QMouseEvent*) {
  m_controller->mouseDragged(point);
}

}  // namespace lsr

#include "moc_LSRDiagramView.cpp"
