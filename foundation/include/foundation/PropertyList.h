#pragma once
// XML property lists (plist 1.0): the stored form of every plug-in's saved state.
//
// Values are QVariant trees:
//   dict    -> QVariantMap            array   -> QVariantList
//   string  -> QString                integer -> qint64
//   real    -> double                 true/false -> bool
//   date    -> QDateTime (UTC)        data    -> QByteArray
// Any other QVariant type cannot be written.
//
// The reader is strict: no DTD processing, no entities beyond the five predefined XML ones,
// one root value, at most 512 levels of nesting, and it never throws. Thread-safe (no shared
// state). It also takes what other writers produce: integers in hexadecimal ("0x1F"), reals
// "nan", "inf", "+infinity", dates with fractional seconds, base64 data split over lines.
//
// The writer refuses (std::nullopt) what XML 1.0 cannot carry rather than writing a file that
// no reader accepts: strings with control characters other than tab, line feed and carriage
// return (a carriage return is written as "&#13;" so it survives), unpaired surrogates,
// dates outside the years 1 to 9999 and unsigned integers above the signed 64-bit range.
// Dates keep their milliseconds (".250Z") when they have any.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace n2 {

struct PropertyListError {
  QString message;  // human-readable reason, with the line number where the reader stopped
};

class PropertyList {
 public:
  // Reads an XML property list. On failure returns std::nullopt and, when `error` is given,
  // fills it; the caller decides whether to log.
  static std::optional<QVariant> fromXml(const QByteArray& xml, PropertyListError* error = nullptr);

  // Writes `value` as an XML property list (UTF-8, with the XML declaration and DOCTYPE line).
  // Reals are written with the shortest text that reads back to the same double.
  // Returns std::nullopt when the tree holds a type a property list cannot carry.
  static std::optional<QByteArray> toXml(const QVariant& value, PropertyListError* error = nullptr);

  // Equality as the platform's property lists compare: numbers compare numerically across
  // integer, real and boolean (1 == 1.0 == true), dictionaries by keys and values, arrays in order.
  static bool equal(const QVariant& a, const QVariant& b);
};

}  // namespace n2
