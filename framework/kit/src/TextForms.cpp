/*
 * Writes points as "{x, y}" and rects as "{{x, y}, {w, h}}" texts and reads them back. Numbers are
 * written with the shortest digits that read back exactly. They are read with the C locale, so the
 * decimal point is "." whatever the user's locale.
 */
#include "kit/TextForms.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace kit {

namespace {

QString number(double v) {
  return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

bool readNumber(const QString& text, double* out) {
  bool ok = false;
  *out = QLocale::c().toDouble(text, &ok);
  // Infinity and NaN are refused even when the text parses.
  return ok && std::isfinite(*out);
}

}  // namespace

QString pointString(const QPointF& p) {
  return QStringLiteral("{%1, %2}").arg(number(p.x()), number(p.y()));
}

std::optional<QPointF> pointFromString(const QString& text) {
  static const QRegularExpression re(
      QStringLiteral("^\\s*\\{\\s*([^,{}\\s]+)\\s*,\\s*([^,{}\\s]+)\\s*\\}\\s*$"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  double x = 0, y = 0;
  if (!readNumber(m.captured(1), &x) || !readNumber(m.captured(2), &y)) return std::nullopt;
  return QPointF(x, y);
}

QString rectString(const QRectF& r) {
  // The second pair holds width and height, not the bottom-right corner; a rect at 1, 2 of size
  // 3×4 gives "{{1, 2}, {3, 4}}".
  return QStringLiteral("{%1, %2}")
      .arg(pointString(r.topLeft()), pointString(QPointF(r.width(), r.height())));
}

std::optional<QRectF> rectFromString(const QString& text) {
  static const QRegularExpression re(
      QStringLiteral("^\\s*\\{\\s*(\\{[^{}]*\\})\\s*,\\s*(\\{[^{}]*\\})\\s*\\}\\s*$"));
  const QRegularExpressionMatch m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const std::optional<QPointF> origin = pointFromString(m.captured(1));
  const std::optional<QPointF> size = pointFromString(m.captured(2));
  // A negative width or height is refused.
  if (!origin || !size || size->x() < 0 || size->y() < 0) return std::nullopt;
  return QRectF(*origin, QSizeF(size->x(), size->y()));
}

}  // namespace kit
