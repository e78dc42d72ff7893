#include "kit/LengthFormatter.h"

#include <cmath>

namespace kit {

LengthFormatter::LengthFormatter(QString units) : m_units(std::move(units)) {}

LengthFormatter::LengthFormatter(QString units, QLocale locale)
    : m_units(std::move(units)), m_locale(std::move(locale)) {}

QLocale LengthFormatter::locale() const {
  QLocale locale = m_locale.value_or(QLocale());
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale;
}

QString LengthFormatter::numberForValue(double value) const {
  if (!std::isfinite(value) || value <= 0) return QString(QLatin1String(""));
  const QLocale numbers = locale();
  QString text = numbers.toString(value, 'f', 3);
  // "#0.###": drop trailing zeros of the fraction, and the separator with them.
  const QString point = numbers.decimalPoint();
  if (text.contains(point)) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(point)) text.chop(point.size());
  }
  return text;
}

QString LengthFormatter::stringForValue(double value) const {
  if (!std::isfinite(value) || value < 0) return QString(QLatin1String(""));
  if (value == 0) return zeroSymbol();
  return numberForValue(value) + QLatin1Char(' ') + m_units;
}

std::optional<double> LengthFormatter::valueForString(const QString& text) const {
  QString t = text.trimmed();
  if (t.isEmpty() || t == zeroSymbol()) return 0.0;
  if (!m_units.isEmpty() && t.endsWith(m_units)) t = t.chopped(m_units.size()).trimmed();
  bool ok = false;
  double value = locale().toDouble(t, &ok);
  if (!ok) value = QLocale::c().toDouble(t, &ok);
  if (!ok || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

}  // namespace kit
