/*
 * Keeps a picture's pan and zoom in a view as a translation and a single scale. fit sets them so
 * the picture covers the view. beginPan and panTo, and likewise beginZoom and zoomTo, move from
 * the state saved at the start of a drag, so each begin call must come before its moves.
 * dictionary and setFromDictionary store and restore the three values. crop gives the same mapping
 * scaled to a capped output size, and labelRects places four labels at the view's edges.
 */
#include "TAVIImageTransform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/Numbers.h"

namespace tavi {

namespace {

const QString kTranslateX = QStringLiteral("transformTranslateX");
const QString kTranslateY = QStringLiteral("transformTranslateY");
const QString kScale = QStringLiteral("transformScale");

// A stored value a float can hold (a finite number, not a flag), or nothing.
std::optional<float> storedFloat(const QVariant& value) {
  // Non-finite values are rejected, and so are values beyond FLT_MAX, so that converting to float
  // cannot produce infinity.
  const std::optional<double> d = n2::finiteNumber(value);
  if (!d || std::fabs(*d) > double(FLT_MAX)) return std::nullopt;
  return float(*d);
}

}  // namespace

void TAVIImageTransform::setScale(float scale) {
  m_scale = scale;
  validateScale();
}

void TAVIImageTransform::initialize() {
  m_translateX = 0;
  m_translateY = 0;
  m_scale = 1;
}

void TAVIImageTransform::validateScale() {
  // The negated comparison also catches NaN. Any scale that is not above 0.01 becomes
  // kMinimumScale.
  if (!(double(m_scale) > 0.01)) m_scale = kMinimumScale;
}

void TAVIImageTransform::fit(const QSizeF& imageSize, const QSizeF& viewSize) {
  const float w = float(imageSize.width());
  const float h = float(imageSize.height());
  // A size that is empty, negative or NaN clears m_imageSize, which makes beginZoom and zoomTo do
  // nothing.
  if (!(w > 0 && h > 0)) {
    m_imageSize = QSizeF();
    initialize();
    return;
  }
  m_imageSize = QSizeF(w, h);
  // The larger ratio makes the picture cover the view. For example, a 200×100 picture in a 300×300
  // view gives max(1.5, 3) = 3; the picture is then 600 wide, so translateX = (300 - 600) / 2 =
  // -150 and translateY = 0.
  m_scale = float(std::max(viewSize.width() / double(w), viewSize.height() / double(h)));
  validateScale();
  m_translateX = float((viewSize.width() - double(w) * double(m_scale)) / 2);
  m_translateY = float((viewSize.height() - double(h) * double(m_scale)) / 2);
}

void TAVIImageTransform::beginPan(const QPointF& point) {
  m_leftStartPoint = point;
  m_initialTranslateX = m_translateX;
  m_initialTranslateY = m_translateY;
}

void TAVIImageTransform::panTo(const QPointF& point) {
  // The offset is measured from the start point of beginPan and added to the translation saved
  // there, so moves do not add up across calls.
  const float dx = float(point.x() - m_leftStartPoint.x());
  const float dy = float(point.y() - m_leftStartPoint.y());
  m_translateX = m_initialTranslateX + dx;
  m_translateY = m_initialTranslateY + dy;
}

bool TAVIImageTransform::beginZoom(const QPointF& point) {
  if (m_imageSize.isEmpty()) return false;
  m_rightStartPoint = point;
  m_initialScale = m_scale;
  m_initialTranslateX = m_translateX;
  m_initialTranslateY = m_translateY;
  return true;
}

void TAVIImageTransform::zoomTo(const QPointF& point) {
  if (m_imageSize.isEmpty()) return;
  const float dx = float(point.x() - m_rightStartPoint.x());
  const float dy = float(point.y() - m_rightStartPoint.y());
  const float fx = dx / float(m_imageSize.width());
  const float fy = dy / float(m_imageSize.height());
  // The larger of the two fractional drags sets the step. For example, a 50-pixel drag across a
  // picture 200 wide adds 0.25, taking a scale of 1 to 1.25.
  const float step = std::fabs(fx) > std::fabs(fy) ? fx : fy;
  m_scale = m_initialScale + step;
  validateScale();
  const double ratio = double(m_scale) / double(m_initialScale);
  const double sx = m_rightStartPoint.x(), sy = m_rightStartPoint.y();
  // This keeps the picture point under the start of the zoom fixed. For example, with start x =
  // 100, initial translation 0 and ratio 1.25, translateX = 100 - 100 × 1.25 = -25.
  m_translateX = float(sx - (sx - double(m_initialTranslateX)) * ratio);
  m_translateY = float(sy - (sy - double(m_initialTranslateY)) * ratio);
}

QVariantMap TAVIImageTransform::dictionary() const {
  return {{kTranslateX, double(m_translateX)},
          {kTranslateY, double(m_translateY)},
          {kScale, double(m_scale)}};
}

void TAVIImageTransform::setFromDictionary(const QVariantMap& dictionary) {
  // Each key is read on its own, and a missing or unusable key keeps its current value. The scale
  // is then checked again.
  if (auto x = storedFloat(dictionary.value(kTranslateX))) m_translateX = *x;
  if (auto y = storedFloat(dictionary.value(kTranslateY))) m_translateY = *y;
  if (auto s = storedFloat(dictionary.value(kScale))) m_scale = *s;
  validateScale();
}

QTransform TAVIImageTransform::pictureToView() const {
  return QTransform(m_scale, 0, 0, m_scale, m_translateX, m_translateY);
}

TAVIImageTransform::Crop TAVIImageTransform::crop(const QSizeF& viewSize) const {
  const double w = viewSize.width(), h = viewSize.height();
  // The factor is 1/scale unless that would make a side exceed kMaximumCropSide. The smaller
  // factor is used, and each side is clamped to between 1 and kMaximumCropSide. The scale and
  // translation are multiplied by the same factor so the picture maps onto the smaller output.
  const float base = 1.0f / m_scale;
  const float widthFactor = w * base > kMaximumCropSide ? float(kMaximumCropSide / w) : base;
  const float heightFactor = h * base > kMaximumCropSide ? float(kMaximumCropSide / h) : base;
  Crop out;
  out.factor = std::min(widthFactor, heightFactor);
  const auto side = [&](double length) {
    return std::clamp(int(std::lround(length * out.factor)), 1, kMaximumCropSide);
  };
  out.size = QSize(side(w), side(h));
  out.scale = m_scale * out.factor;
  out.translateX = m_translateX * out.factor;
  out.translateY = m_translateY * out.factor;
  return out;
}

QRectF TAVIImageTransform::labelRect(const QSizeF& textSize, const QPointF& point,
                                     LabelAlignment alignment, double viewHeight) {
  const double tw = textSize.width(), th = textSize.height();
  // Labels are centred vertically on the point. Only centred labels are pushed back inside the
  // view's height.
  double y = point.y() - th / 2;
  double x = point.x();
  switch (alignment) {
    case LabelAlignment::Left:
      break;
    case LabelAlignment::Right:
      x = point.x() - tw;
      break;
    case LabelAlignment::Center:
      x = point.x() - tw / 2;
      if (y + th > viewHeight)
        y = viewHeight - th;
      else if (y < 0)
        y = 0;
      break;
  }
  return QRectF(x, y, tw, th);
}

std::array<QRectF, 4> TAVIImageTransform::labelRects(const std::array<QSizeF, 4>& textSizes,
                                                     const QSizeF& viewSize) {
  const double w = viewSize.width(), h = viewSize.height();
  using A = LabelAlignment;
  // The order is left edge, right edge, bottom edge, top edge, and each rectangle takes the text
  // size at the same index.
  return {labelRect(textSizes[0], QPointF(0, h / 2), A::Left, h),
          labelRect(textSizes[1], QPointF(w, h / 2), A::Right, h),
          labelRect(textSizes[2], QPointF(w / 2, h), A::Center, h),
          labelRect(textSizes[3], QPointF(w / 2, 0), A::Center, h)};
}

}  // namespace tavi
