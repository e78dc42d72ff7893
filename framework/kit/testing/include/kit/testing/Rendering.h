#pragma once
// Rendering a diagram's drawing routine for tests and inspection tools: to an image at a scale,
// to an image of one region, and to SVG. The routine draws in design space (y upwards); these
// functions set up the painter (antialiased, y flipped) and hand it over.
//
// Every function paints synchronously on the calling thread; a QGuiApplication must exist (fonts).
// Image sizes are the design size (or region) times `scale`, truncated to whole pixels.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <functional>

class QPainter;

namespace kit::testing {

// Draws the diagram with `painter` in design units (y upwards).
using DrawFunction = std::function<void(QPainter& painter)>;

// Maps the y-up design space of height `designHeight` onto a y-down device `scale` times its
// size: design (x, y) lands on device (x * scale, (designHeight - y) * scale).
void applyDesignTransform(QPainter& painter, double designHeight, double scale = 1);

// The whole design space at `scale` pixels per unit on a `background` filled ARGB32 image.
QImage renderImage(QSizeF designSize, double scale, const QColor& background,
                   const DrawFunction& draw);

// The part `region` of the design space (design units, y upwards: region.top() is its lowest y)
// at `scale` pixels per unit.
QImage renderRegion(const QRectF& region, double scale, const QColor& background,
                    const DrawFunction& draw);

// An SVG document of the design size (view box in design units, 72 dpi).
QByteArray renderSvg(QSizeF designSize, const DrawFunction& draw);

}  // namespace kit::testing
