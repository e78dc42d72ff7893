#pragma once
// Text form of a lesion dimension in the unit current when the formatter was made: at most three
// fraction digits, a blank and the unit ("12.5 mm"); 0 shows as an em dash; negative values are
// refused. Used by the lesions table's "Width" and "Height" columns.

#include <QString>
#include <optional>

namespace psr {

class PSRLengthFormatter {
 public:
  explicit PSRLengthFormatter(QString units);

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

}  // namespace psr
