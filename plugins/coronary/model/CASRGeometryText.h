#pragma once
// Rectangles as text in the platform's form "{{x, y}, {width, height}}", numbers written with
// the shortest text that reads back to the same double ("{{100, 200}, {35, 35}}").

#include <QRectF>
#include <QString>
#include <optional>

namespace casr {

QString rectString(const QRectF& rect);
// Reads what rectString writes (spaces optional). std::nullopt unless the text has exactly
// that form with four finite numbers.
std::optional<QRectF> rectFromString(const QString& text);

}  // namespace casr
