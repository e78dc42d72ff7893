#pragma once
// Text form of a finding's length in the unit the formatter was made with (the unit is only a
// label; no conversion), and the one reading of a typed length that every report window uses.
// One formatter serves the findings table, the CSV and the report, so that each prints a number
// as the window shows it: the cell shows stringForValue and an edit goes through valueForString.
//
// Writing: the number in the decimal style of the formatter's locale (a report's: its
// language's), never with group separators, a blank and the unit ("12.5 mm", "12,5 mm"); 0
// shows as an em dash; negative values are refused. Lengths are kept in single precision, and
// the number has as many fraction digits as the kept value needs to read back as itself, at
// least `minimumFractionDigits`: 9.95 typed is kept as the float nearest to it (9.9499998...)
// and shown "9.95", never "9.9" or "9.950". What a cell shows is what is kept, so a text read
// back as shown keeps the value.
//
// Reading: a plain number only: digits with at most one decimal separator, which is a point or
// a comma in every language ("0,125" is 0.125 in an English report as in a French one), then
// the unit if any. Group separators, signs, exponents and any other text are refused (nullopt):
// a separator that groups thousands in one language is the decimal one in the other, and a
// length typed as "0,125" must never be read as 125. A number that is not zero but would be
// kept as 0 in single precision ("0," and 46 zeros then a 1) is refused too, and so is one too
// large for any number (hundreds of digits): neither is kept as typed.
//
// Value type; any thread.

#include <QLocale>
#include <QString>
#include <functional>
#include <optional>

namespace kit {

class LengthFormatter {
 public:
  // In the default locale (read at every call).
  explicit LengthFormatter(QString units);
  LengthFormatter(QString units, QLocale locale, int minimumFractionDigits = 0);

  const QString& units() const { return m_units; }
  static QString zeroSymbol() { return QStringLiteral("\u2014"); }

  // "—" for 0, "<number> <units>" for a positive value; "" for a negative or non-finite value.
  QString stringForValue(double value) const;
  // The number alone ("12.5"): "" for 0, a negative or non-finite value.
  QString numberForValue(double value) const;
  // Reads a typed length (see above): the unit is optional, the dash or "" reads as 0.
  // std::nullopt for text that is not a plain number.
  std::optional<double> valueForString(const QString& text) const;

 private:
  QLocale locale() const;

  QString m_units;
  std::optional<QLocale> m_locale;
  int m_minimumFractionDigits = 0;
};

// The value a length kept in single precision is stored as in a saved state: the double of the
// shortest decimal that reads back as `value` (9.95f is stored as 9.95, not 9.9499998092651367),
// so that the saved state holds the number the window shows. Reading it back in single
// precision gives `value` again, as before.
double storedLength(float value);

// `value`, a length kept in single precision in `from` units ("mm" or "cm"), in `to` units,
// converted from that decimal (storedLength), so that a length typed in one unit shows the same
// digits in the other: 0.02 cm is 0.2 mm, never 0.19999999. Rounded to single precision by the
// caller (it may exceed the single-precision range).
double convertedLength(float value, const QString& from, const QString& to);

// Why a typed length is not taken, in the user's words; empty when it is taken. Text that is
// not a plain number is told with the key kNotANumberKey, a number too small to be kept (kept as
// 0) with kTooSmallKey; a length beyond `maximumMillimetres` (LengthBounds.h), however many its
// digits, with `beyondFormat`, its "%@" filled with the bound written by `formatter`.
// `localized` looks keys up in the plug-in's user-interface table.
inline const QString kNotANumberKey = QStringLiteral(
    "Not taken: \u201C%@\u201D is not a plain number. Type the digits with a point or a comma "
    "before the decimals, without thousands separators.");
inline const QString kTooSmallKey = QStringLiteral(
    "Not taken: \u201C%@\u201D is too small a length to be kept; it would be kept as 0.");
QString typedLengthRefusal(const LengthFormatter& formatter, const QString& typed,
                           double maximumMillimetres, const QString& beyondFormat,
                           const std::function<QString(const QString&)>& localized);

}  // namespace kit
