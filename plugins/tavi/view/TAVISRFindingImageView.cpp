/*
 * Shows a captured picture in a widget whose geometry lives in a y-up TAVIImageTransform, flipping
 * y only when painting and when reading mouse positions. Painting runs drawView, which fills the
 * background, then drawPicture, then drawOrientationStrings. croppedImage reuses drawPicture onto
 * an offscreen image with the crop's scaled transform. A press records which button drags, moves
 * pan or zoom while that button stays held, and the release ends the drag.
 */
#include "TAVISRFindingImageView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

namespace tavi {

namespace {

const QColor kBackgroundWithPicture(0, 0, 0);
// The platform's dark grey: one third white.
const QColor kBackgroundWithoutPicture(85, 85, 85);

}  // namespace

TAVISRFindingImageView::TAVISRFindingImageView(QWidget* parent) : QWidget(parent) {
  // The right button is used for zoom dragging, so no context menu may open on it.
  setContextMenuPolicy(Qt::PreventContextMenu);
  // drawView fills the whole view before drawing, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  m_transform.initialize();
}

TAVISRFindingImageView::~TAVISRFindingImageView() = default;

void TAVISRFindingImageView::setImage(const QImage& image) {
  // The very picture that is shown: the user's framing stays.
  if (!image.isNull() && !m_image.isNull() && image.cacheKey() == m_image.cacheKey()) return;
  m_image = image;
  if (image.isNull()) {
    // drawView returns before drawing when m_image is null, so m_drawable is only cleared here; an
    // empty size makes fit give the identity transform.
    m_drawable = QImage();
    m_transform.fit(QSizeF(), QSizeF(size()));
  } else {
    m_drawable = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                               : QImage::Format_RGB32);
    // The fit uses the widget's size now, so a view that is sized later keeps this framing.
    m_transform.fit(QSizeF(image.size()), QSizeF(size()));
  }
  update();
}

QFont TAVISRFindingImageView::labelFont() {
  QFont font(QStringLiteral("Helvetica"));
  font.setPixelSize(14);
  return font;
}

QImage TAVISRFindingImageView::croppedImage() const {
  const TAVIImageTransform::Crop crop = m_transform.crop(QSizeF(size()));
  QImage out(crop.size, QImage::Format_RGB32);
  // Without a picture the report still gets an image of the crop size, all white.
  if (m_image.isNull()) {
    out.fill(Qt::white);
    return out;
  }
  out.fill(kBackgroundWithPicture);
  QPainter painter(&out);
  // The view size is scaled by the same factor as the crop's transform, so the clipping in
  // drawPicture matches the output image.
  drawPicture(painter, QSizeF(size()) * crop.factor, crop.scale, crop.translateX, crop.translateY);
  return out;
}

void TAVISRFindingImageView::drawView(QPainter& painter, const QSizeF& viewSize,
                                      bool withOrientation) const {
  painter.fillRect(QRectF(QPointF(0, 0), viewSize),
                   m_image.isNull() ? kBackgroundWithoutPicture : kBackgroundWithPicture);
  if (m_image.isNull()) return;
  drawPicture(painter, viewSize, m_transform.scale(), m_transform.translateX(),
              m_transform.translateY());
  if (withOrientation) drawOrientationStrings(painter, viewSize);
}

void TAVISRFindingImageView::drawPicture(QPainter& painter, const QSizeF& viewSize, float scale,
                                         float translateX, float translateY) const {
  // The picture's rectangle in y-up view coordinates, flipped into the painter's y-down ones.
  const double s = scale;
  const double w = m_drawable.width(), h = m_drawable.height();
  // Worked example: a picture 225 high at scale 2 with translateY 0 in a view 450 high gives a top
  // of 450 − (0 + 450) = 0.
  const QRectF target(translateX, viewSize.height() - (translateY + h * s), w * s, h * s);
  // Only the visible part is drawn, so a large zoom never makes a huge drawing.
  const QRectF visible = target.intersected(QRectF(QPointF(0, 0), viewSize));
  // The rectangle is empty when the picture has been panned entirely out of the view.
  if (visible.isEmpty()) return;
  // Dividing by the scale maps the visible part back to picture pixels; a target at x −100 with
  // scale 2 gives a source x of 50.
  const QRectF source((visible.x() - target.x()) / s, (visible.y() - target.y()) / s,
                      visible.width() / s, visible.height() / s);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.drawImage(visible, m_drawable, source);
  painter.restore();
}

void TAVISRFindingImageView::drawOrientationStrings(QPainter& painter,
                                                    const QSizeF& viewSize) const {
  // No strings, or any count other than four, draws no letters.
  if (!m_orientationStrings || m_orientationStrings->size() != 4) return;
  const QStringList& strings = *m_orientationStrings;
  const QFont font = labelFont();
  const QFontMetricsF metrics(font);
  std::array<QSizeF, 4> sizes;
  for (int i = 0; i < 4; ++i)
    sizes[size_t(i)] = QSizeF(metrics.horizontalAdvance(strings[i]), metrics.height());
  const std::array<QRectF, 4> rects = TAVIImageTransform::labelRects(sizes, viewSize);

  painter.save();
  painter.setFont(font);
  for (int i = 0; i < 4; ++i) {
    const QRectF& r = rects[size_t(i)];
    // y-up rectangle to the painter's y-down one.
    const QRectF box(r.x(), viewSize.height() - r.y() - r.height(), r.width(), r.height());
    // The shadow lies one point right of and one point above the text.
    painter.setPen(Qt::black);
    painter.drawText(box.translated(1, -1), Qt::AlignLeft | Qt::AlignTop, strings[i]);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, strings[i]);
  }
  painter.restore();
}

void TAVISRFindingImageView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawView(painter, QSizeF(size()), true);
}

QPointF TAVISRFindingImageView::viewPoint(const QPointF& widgetPoint) const {
  // Widget y 0 (the top) becomes view y equal to the height.
  return QPointF(widgetPoint.x(), height() - widgetPoint.y());
}

void TAVISRFindingImageView::mousePressEvent(QMouseEvent* event) {
  const QPointF point = viewPoint(event->position());
  if (event->button() == Qt::LeftButton) {
    m_transform.beginPan(point);
    m_dragButton = Qt::LeftButton;
  } else if (event->button() == Qt::RightButton) {
    // Without a picture there is nothing to zoom: the drag is ignored.
    m_dragButton = m_transform.beginZoom(point) ? Qt::RightButton : Qt::NoButton;
  }
  event->accept();
}

void TAVISRFindingImageView::mouseMoveEvent(QMouseEvent* event) {
  // A move is ignored when no drag is running or when the dragging button is no longer held.
  if (m_dragButton == Qt::NoButton || !(event->buttons() & m_dragButton)) return;
  const QPointF point = viewPoint(event->position());
  if (m_dragButton == Qt::LeftButton)
    m_transform.panTo(point);
  else
    m_transform.zoomTo(point);
  update();
}

void TAVISRFindingImageView::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing any other button leaves the current drag running.
  if (event->button() == m_dragButton) m_dragButton = Qt::NoButton;
}

}  // namespace tavi

#include "moc_TAVISRFindingImageView.cpp"
