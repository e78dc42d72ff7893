#pragma once
// Keyed archives in the platform's format (an XML property list with "$archiver"
// "NSKeyedArchiver", "$version" 100000, "$top" {"root"} and the "$objects" table, objects
// referring to each other by {"CF$UID": n}), for the preferences that travel with the account.
//
// Values: maps with text keys (NSDictionary), lists (NSArray), texts, integers, reals,
// booleans, data and dates (NSDate). The reader is strict: XML only, these classes only, no
// more than 32 levels of nesting and 10,000 entries (map keys and list elements together,
// counted as decoded, so shared objects cannot multiply), every reference in range. Any
// thread; never throws.

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace quillon {

class KeyedArchive {
 public:
  static constexpr int kMaxDepth = 32;
  static constexpr int kMaxEntries = 10000;

  // std::nullopt when the tree holds a value of another kind.
  static std::optional<QByteArray> archivedDataWithRootObject(const QVariant& root);
  // std::nullopt, with the reason in `error` when given, for anything but a valid archive.
  static std::optional<QVariant> unarchiveObjectWithData(const QByteArray& data,
                                                         QString* error = nullptr);
};

}  // namespace quillon
