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

// How a typed text reads as a length.
struct Reading {
  enum class Problem { None, NotANumber, TooLarge, RoundsToZero };
  Problem problem = Problem::NotANumber;
  double value = 0;
};

// A plain number: ASCII digits with at most one decimal point or comma, and at least one digit.
// Lengths are kept in single precision: a number that is not zero but would be kept as 0 is
// refused as too small, one beyond what a double holds as too large (its digits are plain).
Reading plainNumber(const QString& text) {
  using Problem = Reading::Problem;
  QByteArray ascii;
  ascii.reserve(text.size());
  bool separator = false;
  bool digit = false;
  bool nonZero = false;
  bool wholePart = false;  // a digit other than 0 before the separator
  for (const QChar c : text) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
      digit = true;
      if (c != QLatin1Char('0')) {
        nonZero = true;
        if (!separator) wholePart = true;
      }
      ascii.append(char(c.unicode()));
    } else if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && !separator) {
      separator = true;
      ascii.append('.');
    } else {
      return {};
    }
  }
  if (!digit) return {};
  double value = 0;
  const auto [end, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(),
                                            value, std::chars_format::fixed);
  if (error == std::errc::result_out_of_range)
    return {wholePart ? Problem::TooLarge : Problem::RoundsToZero, 0};
  if (error != std::errc() || end != ascii.constData() + ascii.size()) return {};
  if (!std::isfinite(value)) return {Problem::TooLarge, 0};
  if (nonZero && float(value) == 0.0f) return {Problem::RoundsToZero, 0};
  return {Problem::None, value};
}

Reading readLength(const LengthFormatter& formatter, const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty() || t == LengthFormatter::zeroSymbol()) return {Reading::Problem::None, 0.0};
  const QString& units = formatter.units();
  if (!units.isEmpty() && t.endsWith(units)) t = t.chopped(units.size()).trimmed();
  return plainNumber(t);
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
  const Reading reading = readLength(*this, text);
  if (reading.problem != Reading::Problem::None) return std::nullopt;
  return reading.value;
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
  const Reading reading = readLength(formatter, typed);
  const auto shown = [&typed] {
    QString quoted = typed.trimmed();
    if (quoted.size() > 40) {
      const qsizetype keep = quoted.at(38).isHighSurrogate() ? 38 : 39;
      quoted = quoted.left(keep) + QStringLiteral("\u2026");
    }
    return quoted;
  };
  switch (reading.problem) {
    case Reading::Problem::NotANumber:
      return fillFormat(text(kNotANumberKey), QStringList{shown()});
    case Reading::Problem::RoundsToZero:
      return fillFormat(text(kTooSmallKey), QStringList{shown()});
    case Reading::Problem::TooLarge:
      break;  // longer than any organ: the bound says so
    case Reading::Problem::None:
      if (!isBeyondBound(reading.value, formatter.units(), maximumMillimetres)) return {};
      break;
  }
  return fillFormat(
      text(beyondFormat),
      {formatter.stringForValue(maximumMillimetres / millimetresPerUnit(formatter.units()))});
}

}  // namespace kit
