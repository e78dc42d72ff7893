#pragma once
// Text form of a finding's dimension in the unit the formatter was made with (the unit is only a
// label; no conversion): at most three fraction digits in the default locale's decimal style, a
// blank and the unit ("12.5 mm"); 0 shows as an em dash; negative values are refused. For the
// editable length cells of a findings table: the cell shows stringForValue and an edit goes
// through valueForString. Value type; the locale is read at every call.

#include <QString>
#include <optional>

namespace kit {

class LengthFormatter {
 public:
  explicit LengthFormatter(QString units);

  const QString& units() const { return m_units; }
  static QString zeroSymbol() { return QStringLiteral("\u2014"); }

  // "—" for 0, "#0.### <units>" for a positive value; "" for a negative or non-finite value.
  QString stringForValue(double value) const;
  // Reads what stringForValue writes (the unit is optional, the dash or "" reads as 0).
  // std::nullopt for text that is not a number of 0 or more.
  std::optional<double> valueForString(const QString& text) const;

 private:
  QString m_units;
};

}  // namespace kit
