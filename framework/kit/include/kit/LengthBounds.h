#pragma once
// The plausible bound of a finding's length: what the organ holds. Each plug-in states its
// bounds once, in millimetres, in its model (a header of named constants with their reasons);
// its table refuses a longer value at the cell with the reason, and its saved-state reader reads
// a longer stored value in part (left out, and written back as stored until the user sets it),
// so that the window and a stored state agree on what a length can be. Safe from any thread.

#include <QString>

namespace kit {

// Millimetres per unit of a stored or shown length: "cm" 10, "mm" and anything else 1.
inline double millimetresPerUnit(const QString& units) {
  return units == QLatin1String("cm") ? 10.0 : 1.0;
}

// Whether `value` in `units` is longer than `maximumMillimetres`.
inline bool isBeyondBound(double value, const QString& units, double maximumMillimetres) {
  return value * millimetresPerUnit(units) > maximumMillimetres;
}

// Why a stored length is not read, for the log and the alert: "9000 mm is longer than the
// plausible 500 mm".
inline QString beyondBoundReason(double value, const QString& units, double maximumMillimetres) {
  return QStringLiteral("%1 %2 is longer than the plausible %3 mm")
      .arg(QString::number(value, 'g', 12), units.isEmpty() ? QStringLiteral("mm") : units,
           QString::number(maximumMillimetres, 'g', 12));
}

}  // namespace kit
