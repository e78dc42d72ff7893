/*
 * Fits a subclass's fixed design space into this widget and renders its drawRect to the screen, a
 * PDF or a bitmap. The fit is cached in m_transform and m_invertedTransform, along with the widget
 * size it was computed for (m_frameSize). Every accessor calls syncFrame first, so a resize that
 * Qt has not delivered yet, as while hidden, still refits. Painting flips the y-down painter to
 * y-up before drawRect. dataWithPDFInsideRect and image refit before rendering, and the transforms
 * stay fitted to the rectangle they used.
 */
#include "TDYStructuredReportDiagramView.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPaintEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QResizeEvent>

namespace CORVIA_FW_NS {

TDYStructuredReportDiagramView::TDYStructuredReportDiagramView(QWidget* parent)
    : QWidget(parent), m_frameSize(size()) {}

TDYStructuredReportDiagramView::~TDYStructuredReportDiagramView() = default;

QSizeF TDYStructuredReportDiagramView::initialSize() const {
  return QSizeF(0, 0);
}

void TDYStructuredReportDiagramView::awakeFromNib(TDYStructuredReportWindowController* controller) {
  m_windowController = controller;
}

void TDYStructuredReportDiagramView::syncFrame() const {
  if (size() == m_frameSize) return;
  m_frameSize = size();
  // The const_cast lets the const accessors refresh the cached fit.
  const_cast<TDYStructuredReportDiagramView*>(this)->computeTransformForBounds(bounds());
}

QTransform TDYStructuredReportDiagramView::transform() const {
  syncFrame();
  return m_transform;
}

QTransform TDYStructuredReportDiagramView::invertedTransform() const {
  syncFrame();
  return m_invertedTransform;
}

void TDYStructuredReportDiagramView::computeTransformForBounds(const QRectF& bounds) {
  // An explicit fit supersedes a frame change not yet seen.
  m_frameSize = size();
  const QSizeF design = initialSize();
  // Written as negated comparisons so that a NaN design size also takes the identity branch.
  if (!(design.width() > 0) || !(design.height() > 0)) {
    // No design size: nothing sensible to fit; keep drawing unscaled rather than divide by zero.
    m_transform = QTransform();
    m_invertedTransform = QTransform();
    return;
  }
  const double W = bounds.width(), H = bounds.height();
  const float sx = static_cast<float>(W / design.width());
  const float sy = static_cast<float>(H / design.height());
  // Example: bounds 400x300 and design 200x100 give sx 2 and sy 3, so s is 2, tx is (400 - 400) /
  // 2 = 0 and ty is (300 - 200) / 2 = 50.
  const float s = sy > sx ? sx : sy;
  const float tx = static_cast<float>((W - design.width() * static_cast<double>(s)) / 2);
  const float ty = static_cast<float>((H - design.height() * static_cast<double>(s)) / 2);
  QTransform t;
  t.translate(tx, ty);
  t.scale(s, s);
  m_transform = t;
  bool invertible = false;
  // Zero-width or zero-height bounds make s 0, a singular matrix, whose inverse Qt returns as the
  // identity.
  m_invertedTransform = t.inverted(&invertible);
}

QRectF TDYStructuredReportDiagramView::drawingArea() const {
  syncFrame();
  const QPointF origin = m_transform.map(QPointF(0, 0));
  const QSizeF design = initialSize();
  const QPointF corner = m_transform.map(QPointF(design.width(), design.height()));
  // normalized keeps the width and height positive whichever corner maps higher.
  return QRectF(origin, corner).normalized();
}

void TDYStructuredReportDiagramView::renderArea(QPainter& painter, const QRectF& area,
                                                qreal scale) {
  painter.save();
  painter.scale(scale, scale);
  // Device y-down with the area's top (y-up: its bottom + height) at 0.
  painter.translate(-area.left(), area.bottom());
  painter.scale(1, -1);
  drawRect(painter, area);
  painter.restore();
}

QByteArray TDYStructuredReportDiagramView::dataWithPDFInsideRect(const QRectF& rect) {
  syncFrame();
  computeTransformForBounds(rect);
  const QRectF area = drawingArea();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    // At 72 dpi one device unit is one point, so the page, sized to the area in points, matches
    // renderArea at scale 1.
    writer.setResolution(72);
    writer.setCreator(QStringLiteral("Corvia"));
    writer.setPageLayout(QPageLayout(QPageSize(area.size(), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point));
    QPainter painter(&writer);
    renderArea(painter, area, 1.0);
  }
  // bytes holds a finished PDF only because the painter and writer were destroyed at the end of
  // the block above.
  return bytes;
}

QImage TDYStructuredReportDiagramView::image() {
  syncFrame();
  computeTransformForBounds(bounds());
  const QRectF area = drawingArea();
  const qreal ratio = devicePixelRatioF();
  // Example: a 200x100 area at ratio 2 gives a 400x200 image; a zero design or view size gives an
  // empty size and a null image.
  const QSize pixels((area.size() * ratio).toSize());
  if (pixels.isEmpty()) return QImage();
  QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing);
    renderArea(painter, area, ratio);
  }
  // The image then reports the area's logical size to whoever draws it.
  img.setDevicePixelRatio(ratio);
  return img;
}

QPointF TDYStructuredReportDiagramView::viewPointFromWidgetPoint(const QPointF& widgetPoint) const {
  // Example: in a widget 300 high, a mouse y of 10 is view y 290.
  return QPointF(widgetPoint.x(), height() - widgetPoint.y());
}

QPointF TDYStructuredReportDiagramView::designPointFromWidgetPoint(
    const QPointF& widgetPoint) const {
  return invertedTransform().map(viewPointFromWidgetPoint(widgetPoint));
}

void TDYStructuredReportDiagramView::concatTransform(QPainter& painter) const {
  syncFrame();
  // Combined with the painter's current transform, so the y-up flip already set stays beneath the
  // design transform.
  painter.setTransform(m_transform, true);
}

void TDYStructuredReportDiagramView::drawText(QPainter& painter, const QRectF& rect, int flags,
                                              const QString& text) {
  painter.save();
  // The rectangle's top in y-up coordinates is its bottom edge plus its height.
  painter.translate(rect.left(), rect.top() + rect.height());
  painter.scale(1, -1);
  painter.drawText(QRectF(0, 0, rect.width(), rect.height()), flags, text);
  painter.restore();
}

void TDYStructuredReportDiagramView::drawRect(QPainter& painter, const QRectF& dirtyRect) {
  Q_UNUSED(painter);
  Q_UNUSED(dirtyRect);
}

void TDYStructuredReportDiagramView::paintEvent(QPaintEvent* event) {
  syncFrame();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(0, height());
  painter.scale(1, -1);
  const QRectF dirty = event->rect();
  drawRect(painter,
           QRectF(dirty.left(), height() - dirty.bottom() - 1, dirty.width(), dirty.height()));
}

void TDYStructuredReportDiagramView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_frameSize = size();
  computeTransformForBounds(bounds());
}

}  // namespace CORVIA_FW_NS

#include "moc_TDYStructuredReportDiagramView.cpp"
