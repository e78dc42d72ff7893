#include "kit/LengthFormatter.h"

#include <charconv>
#include <cmath>

#include "kit/Format.h"
#include "kit/LengthBounds.h"

namespace kit {

namespace {

// The shortest fixed-point text of `value` that reads back as it in single precision, with a
// point ("9.95" for 9.9499998f); never an exponent, never a group separator.
QByteArray shortestText(float value) {
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc()) return QByteArray::number(double(value), 'f', 9);
  return QByteArray(buffer, end - buffer);
}

// A plain number: ASCII digits with at most one decimal point or comma, and at least one digit.
std::optional<double> plainNumber(const QString& text) {
  QByteArray ascii;
  ascii.reserve(text.size());
  bool separator = false;
  bool digit = false;
  for (const QChar c : text) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      digit = true;
      ascii.append(char(c.unicode()));
    } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !separator) {
      separator = true;
      ascii.append('.');
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(),
                                            value, std::chars_format::fixed);
  if (error != std::errc() || end != ascii.constData() + ascii.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace

LengthFormatter::LengthFormatter(QString units) : m_units(std::move(units)) {}

LengthFormatter::LengthFormatter(QString units, QLocale locale, int minimumFractionDigits)
    : m_units(std::move(units)),
      m_locale(std::move(locale)),
      m_minimumFractionDigits(std::max(0, minimumFractionDigits)) {}

QLocale LengthFormatter::locale() const {
  return m_locale.value_or(QLocale());
}

QString LengthFormatter::numberForValue(double value) const {
  if (!std::isfinite(value) || value <= 0) return QString(QLatin1String(""));
  QString text = QString::fromLatin1(shortestText(float(value)));
  qsizetype point = text.indexOf(QLatin1Char('.'));
  const qsizetype fraction = point < 0 ? 0 : text.size() - point - 1;
  if (fraction < m_minimumFractionDigits) {
    if (point < 0) text += QLatin1Char('.');
    text += QString(m_minimumFractionDigits - fraction, QLatin1Char('0'));
    point = text.indexOf(QLatin1Char('.'));
  }
  if (point >= 0) text.replace(point, 1, locale().decimalPoint());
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
  return plainNumber(t);
}

double storedLength(float value) {
  if (!std::isfinite(value)) return double(value);
  double stored = 0;
  const QByteArray text = shortestText(value);
  const auto [end, error] =
      std::from_chars(text.constData(), text.constData() + text.size(), stored);
  return error == std::errc() && float(stored) == value ? stored : double(value);
}

double convertedLength(float value, const QString& from, const QString& to) {
  if (millimetresPerUnit(from) == millimetresPerUnit(to)) return double(value);
  // Multiplied, then divided: 0.1 has no exact double, 10 has.
  return storedLength(value) * millimetresPerUnit(from) / millimetresPerUnit(to);
}

QString typedLengthRefusal(const LengthFormatter& formatter, const QString& typed,
                           double maximumMillimetres, const QString& beyondFormat,
                           const std::function<QString(const QString&)>& localized) {
  const auto text = [&](const QString& key) { return localized ? localized(key) : key; };
  const std::optional<double> value = formatter.valueForString(typed);
  if (!value) {
    QString shown = typed.trimmed();
    if (shown.size() > 40) {
      const qsizetype keep = shown.at(38).isHighSurrogate() ? 38 : 39;
      shown = shown.left(keep) + QStringLiteral("\u2026");
    }
    return fillFormat(text(kNotANumberKey), QStringList{shown});
  }
  if (!isBeyondBound(*value, formatter.units(), maximumMillimetres)) return {};
  return fillFormat(
      text(beyondFormat),
      {formatter.stringForValue(maximumMillimetres / millimetresPerUnit(formatter.units()))});
}

}  // namespace kit
