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
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace n2 {

struct PropertyListError {
  QString message;  // human-readable reason, with the line number where the reader stopped
};

// One step on the way from the root to a value: a key of a dictionary, or the position (from 0)
// of an array's entry (then `key` is null).
struct PropertyListStep {
  QString key;
  qsizetype position = -1;
  friend bool operator==(const PropertyListStep&, const PropertyListStep&) = default;
};
using PropertyListPath = QList<PropertyListStep>;

// What a reading found that the value it returns cannot show, for a caller that must tell it
// (a saved state, which is outside input).
struct PropertyListReading {
  // A key that one dictionary holds more than once: where (the path ends with the key) and how
  // many times.
  struct RepeatedKey {
    PropertyListPath path;
    int count = 0;
  };
  // Listed at most.
  static constexpr qsizetype kMaximumListed = 100;
  // The repeated keys in the order their second occurrence was met, at most kMaximumListed;
  // `unlisted` counts the further ones. Keys inside a value that was passed over (a later
  // value of a repeated key) are not looked at.
  QList<RepeatedKey> repeatedKeys;
  qsizetype unlisted = 0;
  bool hasRepeatedKeys() const { return !repeatedKeys.isEmpty(); }
  // One line per listed key for a log or the user, saying that its first value was read:
  // "lesion 3: "scoreT2" stored 2 times; the first value read", a key in an entry of a
  // top-level list named with the noun `entryNouns` gives that list ({"lesions": "lesion"}),
  // any other place by its keys and positions (from 1); then one line for the unlisted ones.
  QStringList repeatedKeyLines(const QMap<QString, QString>& entryNouns = {}) const;
};

class PropertyList {
 public:
  // Reads an XML property list. On failure returns std::nullopt and, when `error` is given,
  // fills it; the caller decides whether to log.
  //
  // A key repeated in one dictionary: without `reading`, its last value is kept, silently, as
  // user defaults and the property lists of other tools have always been read. With `reading`,
  // its first value is kept and the key is reported there (a reader of stored states tells the
  // user and counts the state as read in part).
  static std::optional<QVariant> fromXml(const QByteArray& xml, PropertyListError* error = nullptr,
                                         PropertyListReading* reading = nullptr);

  // Writes `value` as an XML property list (UTF-8, with the XML declaration and DOCTYPE line).
  // Reals are written with the shortest text that reads back to the same double.
  // Returns std::nullopt when the tree holds a type a property list cannot carry.
  static std::optional<QByteArray> toXml(const QVariant& value, PropertyListError* error = nullptr);

  // Equality as the platform's property lists compare: numbers compare numerically across
  // integer, real and boolean (1 == 1.0 == true), dictionaries by keys and values, arrays in order.
  static bool equal(const QVariant& a, const QVariant& b);
};

}  // namespace n2
