/*
 * Compares a layer cache's composed painting with a direct one, pixel by pixel.
 * compareComposedWithDirect converts both images to ARGB32 and counts the differing pixels, their
 * extent and the largest channel difference. For each differing pixel it asks onEdge, against the
 * cache's non-null layer images, whether a layer edge lies there. describe() formats the result
 * for a failure message.
 */
#include "kit/testing/LayerChecks.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kit::testing {

QString LayerComparison::describe() const {
  return QStringLiteral(
             "%1 pixels differ (%2 off the layers' edges) in (%3, %4, %5 x %6), by up to %7")
      .arg(differing)
      .arg(differingOffEdge)
      .arg(extent.x())
      .arg(extent.y())
      .arg(extent.width())
      .arg(extent.height())
      .arg(largest);
}

namespace {

// Whether a layer paints part of this pixel: an antialiased edge or a translucent paint. The
// alpha of a pixel only partly covered can round up to opaque; such a pixel lies next to one the
// layer does not cover wholly.
bool onEdge(const std::vector<QImage>& layers, QPoint at) {
  for (const QImage& layer : layers) {
    if (!layer.rect().contains(at)) continue;
    const int alpha = qAlpha(layer.pixel(at));
    if (alpha == 0) continue;
    // A translucent pixel is an edge. An opaque pixel is an edge only when one of its eight
    // neighbours inside the layer is not opaque.
    if (alpha < 255) return true;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const QPoint n = at + QPoint(dx, dy);
        if (layer.rect().contains(n) && qAlpha(layer.pixel(n)) < 255) return true;
      }
  }
  return false;
}

}  // namespace

LayerComparison compareComposedWithDirect(const QImage& composed, const QImage& direct,
                                          const LayerCache& cache, QPoint origin) {
  LayerComparison out;
  const QImage a = composed.convertToFormat(QImage::Format_ARGB32);
  const QImage b = direct.convertToFormat(QImage::Format_ARGB32);
  // When the sizes differ, every pixel of `composed` counts as differing, off the edges too, so
  // acceptable() fails.
  if (a.size() != b.size()) {
    out.differing = out.differingOffEdge = a.width() * a.height();
    out.largest = 255;
    return out;
  }
  std::vector<QImage> layers;
  for (int i = 0; i < cache.layerCount(); ++i) {
    const QImage image = cache.layerImage(i);
    if (!image.isNull()) layers.push_back(image);
  }
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = pa[x], q = pb[x];
      if (p == q) continue;
      ++out.differing;
      out.extent |= QRect(x, y, 1, 1);
      out.largest =
          std::max({out.largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      // Layer coordinates are target coordinates minus `origin`. With origin (10, 5), target pixel
      // (12, 7) is looked up at layer pixel (2, 2).
      if (!onEdge(layers, QPoint(x - origin.x(), y - origin.y()))) ++out.differingOffEdge;
    }
  }
  return out;
}

}  // namespace kit::testing
