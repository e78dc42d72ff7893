#pragma once
// Text form of a finding's dimension in the unit the formatter was made with (the unit is only a
// label; no conversion): at most three fraction digits in the decimal style of the formatter's
// locale (a report's: its language's), a blank and the unit ("12.5 mm", "12,5 mm"); 0 shows as
// an em dash; negative values are refused. One formatter serves the findings table, the CSV and
// the report, so that each prints a number as the window shows it: the cell shows
// stringForValue and an edit goes through valueForString. Value type.

#include <QLocale>
#include <QString>
#include <optional>

namespace kit {

class LengthFormatter {
 public:
  // In the default locale (read at every call).
  explicit LengthFormatter(QString units);
  LengthFormatter(QString units, QLocale locale);

  const QString& units() const { return m_units; }
  static QString zeroSymbol() { return QStringLiteral("\u2014"); }

  // "—" for 0, "#0.### <units>" for a positive value; "" for a negative or non-finite value.
  QString stringForValue(double value) const;
  // The number alone ("12.5"): "" for 0, a negative or non-finite value.
  QString numberForValue(double value) const;
  // Reads what stringForValue writes (the unit is optional, the dash or "" reads as 0).
  // std::nullopt for text that is not a number of 0 or more.
  std::optional<double> valueForString(const QString& text) const;

 private:
  QLocale locale() const;

  QString m_units;
  std::optional<QLocale> m_locale;
};

}  // namespace kit
