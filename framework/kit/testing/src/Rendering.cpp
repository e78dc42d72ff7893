/*
 * Renders a drawing callback into an ARGB bitmap or into SVG bytes, with design units mapped so
 * that y grows upwards. The callback receives a painter that is already transformed. Each function
 * ends the painter before returning what it produced.
 */
#include "kit/testing/Rendering.h"

#include <QBuffer>
#include <QPainter>
#include <QSvgGenerator>

namespace kit::testing {

void applyDesignTransform(QPainter& painter, double designHeight, double scale) {
  painter.translate(0, designHeight * scale);
  painter.scale(scale, -scale);
}

QImage renderImage(QSizeF designSize, double scale, const QColor& background,
                   const DrawFunction& draw) {
  return renderRegion(QRectF(QPointF(0, 0), designSize), scale, background, draw);
}

QImage renderRegion(const QRectF& region, double scale, const QColor& background,
                    const DrawFunction& draw) {
  QImage image(int(region.width() * scale), int(region.height() * scale), QImage::Format_ARGB32);
  image.fill(background);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A design point (x, y) lands at ((x - left) * scale, (bottom - y) * scale). For region (10, 20,
  // 100, 50) at scale 2, (10, 70) goes to pixel (0, 0) and (110, 20) goes to (200, 100), the far
  // corner of the 200 x 100 image.
  p.translate(-region.left() * scale, region.bottom() * scale);
  p.scale(scale, -scale);
  draw(p);
  p.end();
  return image;
}

QByteArray renderSvg(QSizeF designSize, const DrawFunction& draw) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(QSize(int(designSize.width()), int(designSize.height())));
  svg.setViewBox(QRectF(QPointF(0, 0), designSize));
  svg.setResolution(72);
  QPainter p(&svg);
  applyDesignTransform(p, designSize.height(), 1);
  draw(p);
  p.end();
  return buffer.data();
}

}  // namespace kit::testing
