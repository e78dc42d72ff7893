/*
 * Writes and reads rectangles as brace-wrapped text.
 */
#include "CASRGeometryText.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace casr {

namespace {
QString number(double v) {
  // Uses the shortest text that reads back to the same double, so 35.0 is written as "35".
  return QString::number(v, 'g', QLocale::FloatingPointShortest);
}
}  // namespace

QString rectString(const QRectF& rect) {
  return QStringLiteral("{{%1, %2}, {%3, %4}}")
      .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

std::optional<QRectF> rectFromString(const QString& text) {
  static const QRegularExpression form(
      QStringLiteral("^\\s*\\{\\s*\\{\\s*([^,{}\\s]+)\\s*,\\s*([^,{}\\s]+)\\s*\\}\\s*,\\s*"
                     "\\{\\s*([^,{}\\s]+)\\s*,\\s*([^,{}\\s]+)\\s*\\}\\s*\\}\\s*$"));
  const QRegularExpressionMatch m = form.match(text);
  if (!m.hasMatch()) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    // The C locale always reads '.' as the decimal point, whatever the user's locale.
    v[i] = QLocale::c().toDouble(m.captured(i + 1), &ok);
    // Rejects infinities and NaN that the conversion would accept.
    if (!ok || !std::isfinite(v[i])) return std::nullopt;
  }
  return QRectF(v[0], v[1], v[2], v[3]);
}

}  // namespace casr
