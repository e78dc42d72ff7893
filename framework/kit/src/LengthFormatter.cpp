#include "kit/LengthFormatter.h"

#include <QLocale>
#include <cmath>

namespace kit {

LengthFormatter::LengthFormatter(QString units) : m_units(std::move(units)) {}

QString LengthFormatter::stringForValue(double value) const {
  if (!std::isfinite(value) || value < 0) return QString(QLatin1String(""));
  if (value == 0) return zeroSymbol();
  QLocale locale;
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  QString text = locale.toString(value, 'f', 3);
  // "#0.###": drop trailing zeros of the fraction, and the separator with them.
  const QString point = locale.decimalPoint();
  if (text.contains(point)) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(point)) text.chop(point.size());
  }
  return text + QLatin1Char(' ') + m_units;
}

std::optional<double> LengthFormatter::valueForString(const QString& text) const {
  QString t = text.trimmed();
  if (t.isEmpty() || t == zeroSymbol()) return 0.0;
  if (!m_units.isEmpty() && t.endsWith(m_units)) t = t.chopped(m_units.size()).trimmed();
  QLocale locale;
  bool ok = false;
  double value = locale.toDouble(t, &ok);
  if (!ok) value = QLocale::c().toDouble(t, &ok);
  if (!ok || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

}  // namespace kit
