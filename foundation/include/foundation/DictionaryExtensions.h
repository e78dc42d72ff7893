#pragma once
// Operations on maps (QVariantMap): an encrypted map file, a deep key search, a small XML
// writer, copies with keys added or removed, property-list data, deep copies, typed and
// case-insensitive lookups, a reverse lookup, JSON text and the difference of two maps.
//
// Maps iterate in key order, so "the map's order" below is the sorted order of its keys.
// "No result" is std::nullopt. Reentrant; only objectForKey throws (see there).

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "foundation/JsonOptions.h"

namespace n2::dict {

// ---- Encrypted map file
//
// The map is written as an XML property list (so it may hold what a property list holds:
// maps, lists, texts, numbers, booleans, dates and data) encrypted with
// data::AES256EncryptWithKey and `cipher`. The key text is the caller's secret; none is built
// in. Failures are logged.

// std::nullopt when the file is missing or unreadable, the key is wrong, the content is no
// property list or its root is no map.
std::optional<QVariantMap> dictionaryWithContentsOfFile(const QString& path, const QString& cipher);
// Always written atomically (a temporary file renamed over the target); `atomically` is kept
// for callers that pass it. False when nothing was written.
bool writeToFile(const QVariantMap& map, const QString& path, bool atomically,
                 const QString& cipher);

// ---- Deep search

// Every value at any depth that is neither a map nor a list and whose nearest enclosing map key
// is `key` (elements of a list count as stored under the list's key), in visiting order.
QVariantList deepFindValueForKey(const QVariantMap& map, const QString& key);
// The recursive step: visits `node`, appending matches to `found`.
void deepFindValueForKey(const QVariant& node, int depth, const QString& parentKey,
                         QVariantList& found, const QString& searchedKey);

// ---- XML

// "<?xml version=\"1.0\" encoding=\"utf-8\"?>" then, inside `startElement` when it is not
// empty, one element per key: a text becomes its escaped content (all five XML characters), a
// map its own elements, a list one element of the key's name per entry, anything else an
// empty element. Key characters that an XML name cannot hold become "_".
std::optional<QString> dictionaryToXML(const QVariantMap& map);
std::optional<QString> dictionaryToXMLWithStartElement(const QVariantMap& map,
                                                       const QString& startElement);
// Appends the XML of `node` to `xml`; no `tag` means "the entries of a map, unwrapped".
void convertNode(const QVariant& node, QString& xml, const std::optional<QString>& tag);

// ---- Copies

QVariantMap dictionaryByAddingObject(const QVariantMap& map, const QVariant& value,
                                     const QString& key);
// The other map's values win.
QVariantMap dictionaryByAddingDictionary(const QVariantMap& map, const QVariantMap& other);
QVariantMap dictionaryByRemovingKey(const QVariantMap& map, const QString& key);
QVariantMap dictionaryByRemovingKeysWithPrefix(const QVariantMap& map, const QString& prefix);
// A copy in which every nested list and map is a copy of its own.
QVariantMap deepMutableCopy(const QVariantMap& map);
// The XML property list `data` when its root is a map; std::nullopt otherwise.
std::optional<QVariantMap> dictionaryWithContentsOfData(const QByteArray& data);

// ---- Lookups

// The value; an invalid QVariant when absent. Throws n2::Exception named
// "NSGenericException" with the reason "<expected> expected, actually <found>" when the value
// is of another type. Every number type (and bool) counts as one "number" type.
QVariant objectForKey(const QVariantMap& map, const QString& key, QMetaType expected);
// The first key (in key order) whose value equals `value`.
std::optional<QString> keyForObject(const QVariantMap& map, const QVariant& value);
// Keys lower-cased; of keys that differ only in case, the later one in key order wins.
QVariantMap dictionaryWithLowercaseKeys(const QVariantMap& map);
// The value of the first key equal to `key` ignoring case; an invalid QVariant when none.
QVariant objectForCaseInsensitiveKey(const QVariantMap& map, const QString& key);

// ---- JSON (options in foundation/JsonOptions.h)

// std::nullopt, with a log line, when the map holds a value JSON cannot carry.
std::optional<QString> dictionaryAsJSONwithOptions(const QVariantMap& map, unsigned options);
std::optional<QString> dictionaryAsString(const QVariantMap& map);  // options 0
// The parsed value whatever its kind (an array gives a QVariantList); std::nullopt for text
// that is no JSON.
std::optional<QVariant> dictionaryFromJSON(const QString& text, unsigned options);
std::optional<QVariant> dictionaryFromString(const QString& text);  // kMutableContainers

// ---- Difference

// Entries of `map` whose value differs from `other`'s (or that `other` lacks), with `map`'s
// value, plus entries of `other` whose key `map` lacks.
QVariantMap delta(const QVariantMap& map, const QVariantMap& other);

}  // namespace n2::dict
