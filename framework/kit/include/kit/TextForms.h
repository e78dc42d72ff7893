#pragma once
// The text forms of points and rectangles in a saved state: "{x, y}" and "{{x, y}, {w, h}}",
// numbers in the C locale, written with the fewest digits that read back exactly.
//
// Reading is strict, as saved states are outside input: one optional layer of blanks around
// each part and nothing else; every number must be finite. Anything else gives std::nullopt.
// Pure functions; any thread.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <optional>

namespace kit {

QString pointString(const QPointF& point);
std::optional<QPointF> pointFromString(const QString& text);

// Origin and size as stored: the rectangle (x, y, w, h); width and height may not be negative.
QString rectString(const QRectF& rect);
std::optional<QRectF> rectFromString(const QString& text);

}  // namespace kit
