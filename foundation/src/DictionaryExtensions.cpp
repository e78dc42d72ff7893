/*
 * Free functions over QVariantMap that read and write AES-encrypted XML property-list files,
 * search nested values by key, flatten a map into element-only XML, make altered copies, look
 * values up by type or without case, convert to and from JSON, and compute a two-sided difference.
 * Nested containers are recognised only by the exact meta type that isMap and isList test. The
 * recursive walkers deepFindValueForKey and convertNode descend through those containers, carrying
 * the nearest enclosing key down as they go. No state is shared: each function returns a fresh
 * value or writes a fresh file.
 */
#include "foundation/DictionaryExtensions.h"

#include <QFile>
#include <QSaveFile>

#include "ExtensionSupport.h"
#include "JsonText.h"
#include "foundation/DataExtensions.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "foundation/StringEscaping.h"

namespace n2::dict {
namespace {

// Only an exact QVariantMap counts, so a QVariantHash or any type merely convertible to a map is
// treated as a leaf.
bool isMap(const QVariant& v) {
  return v.metaType().id() == QMetaType::QVariantMap;
}
// A QStringList also counts as a list; toList() turns it into string variants for the walkers.
bool isList(const QVariant& v) {
  return v.metaType().id() == QMetaType::QVariantList ||
         v.metaType().id() == QMetaType::QStringList;
}

// Keys are free text but element names are not: characters an XML name cannot hold become "_",
// so no key can open or close markup of its own.
QString xmlName(const QString& key) {
  // Example: "1 a<b" becomes "__a_b": the leading digit, the space and "<" fail the test. isLetter
  // also accepts non-ASCII letters, and a ":" becomes "_".
  QString name = key;
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name[i];
    const bool startChar = c.isLetter() || c == u'_';
    const bool ok = i == 0 ? startChar : (startChar || c.isDigit() || c == u'-' || c == u'.');
    if (!ok) name[i] = u'_';
  }
  // An empty key would give "<>", so it becomes the single name "_".
  return name.isEmpty() ? QStringLiteral("_") : name;
}

}  // namespace

// ---- Encrypted map file

std::optional<QVariantMap> dictionaryWithContentsOfFile(const QString& path,
                                                        const QString& cipher) {
  QFile file(path);
  // A file that cannot be opened fails without a log line; read, decryption and parse failures
  // below are logged.
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray encrypted = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    N2LogError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return std::nullopt;
  }
  const std::optional<QByteArray> plain = data::AES256DecryptWithKey(encrypted, cipher);
  if (!plain) {
    N2LogError(QStringLiteral("%1: cannot be decrypted with the given key").arg(path));
    return std::nullopt;
  }
  PropertyListError error;
  const std::optional<QVariant> root = PropertyList::fromXml(*plain, &error);
  // A plist whose root is an array or a scalar is refused as well as one that does not parse.
  if (!root || !isMap(*root)) {
    N2LogError(QStringLiteral("%1: no dictionary inside (%2)").arg(path, error.message));
    return std::nullopt;
  }
  return root->toMap();
}

// The atomically flag is ignored: QSaveFile always writes to a temporary file and only replaces
// the target on commit().
bool writeToFile(const QVariantMap& map, const QString& path, bool /*atomically*/,
                 const QString& cipher) {
  PropertyListError error;
  const std::optional<QByteArray> plist = PropertyList::toXml(map, &error);
  if (!plist) {
    N2LogError(QStringLiteral("%1: not written (%2)").arg(path, error.message));
    return false;
  }
  const std::optional<QByteArray> encrypted = data::AES256EncryptWithKey(*plist, cipher);
  if (!encrypted) return false;  // the cipher logged why
  QSaveFile file(path);
  // An open failure, a short write or a failed commit all fail. An uncommitted QSaveFile discards
  // its temporary file, so the old file stays intact.
  if (!file.open(QIODevice::WriteOnly) || file.write(*encrypted) != encrypted->size() ||
      !file.commit()) {
    N2LogError(QStringLiteral("%1: not written (%2)").arg(path, file.errorString()));
    return false;
  }
  return true;
}

// ---- Deep search

void deepFindValueForKey(const QVariant& node, int depth, const QString& parentKey,
                         QVariantList& found, const QString& searchedKey) {
  // Map entries pass their own key down, and list elements inherit the key of the list that holds
  // them. Leaves are collected when that key matches, and a matching map or list is searched
  // rather than added. Example: searching "a" in {"a": [1, {"a": 2}], "b": {"a": 3}} yields 1, 2,
  // 3 in map key order.
  if (isMap(node)) {
    const QVariantMap map = node.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
      deepFindValueForKey(*it, depth + 1, it.key(), found, searchedKey);
    }
  } else if (isList(node)) {
    for (const QVariant& element : node.toList()) {
      deepFindValueForKey(element, depth + 1, parentKey, found, searchedKey);
    }
  } else if (!parentKey.isNull() && parentKey == searchedKey) {
    found.append(node);
  }
}

QVariantList deepFindValueForKey(const QVariantMap& map, const QString& key) {
  QVariantList found;
  // Depth starts at 0 but no result depends on it.
  deepFindValueForKey(map, 0, QString(), found, key);
  return found;
}

// ---- XML

void convertNode(const QVariant& node, QString& xml, const std::optional<QString>& tag) {
  // A map with no tag has no element of its own: each entry becomes an element named by its key. A
  // tagged map becomes one element whose children are its entries.
  if (isMap(node) && !tag) {
    const QVariantMap map = node.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) convertNode(*it, xml, it.key());
    return;
  }
  // A list repeats its tag, so {"item": ["x", "y"]} becomes <item>x</item><item>y</item>.
  if (isList(node)) {
    for (const QVariant& element : node.toList()) convertNode(element, xml, tag);
    return;
  }
  // At the top level an untagged list's maps are flattened in place while its scalars are dropped
  // here.
  if (!tag) return;  // a value with no name to carry it
  const QString name = xmlName(*tag);
  xml += u'<' + name + u'>';
  // Only strings and maps give the element content. Any other type, such as a number, leaves
  // <name></name> empty.
  if (node.metaType().id() == QMetaType::QString) {
    xml += string::xmlEscapedString(node.toString(), false);
  } else if (isMap(node)) {
    convertNode(node, xml, std::nullopt);
  }
  xml += QLatin1String("</") + name + u'>';
}

// Every path returns a string; nullopt is never produced here.
std::optional<QString> dictionaryToXMLWithStartElement(const QVariantMap& map,
                                                       const QString& startElement) {
  QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  // The start element is sanitised like keys. With none, the entries follow the declaration as
  // sibling elements without one root.
  const QString root = startElement.isEmpty() ? QString() : xmlName(startElement);
  if (!root.isEmpty()) xml += u'<' + root + u'>';
  convertNode(map, xml, std::nullopt);
  if (!root.isEmpty()) xml += QLatin1String("</") + root + u'>';
  return xml;
}

std::optional<QString> dictionaryToXML(const QVariantMap& map) {
  return dictionaryToXMLWithStartElement(map, QString());
}

// ---- Copies

QVariantMap dictionaryByAddingObject(const QVariantMap& map, const QVariant& value,
                                     const QString& key) {
  QVariantMap copy = map;
  // insert replaces an existing value for the same key.
  copy.insert(key, value);
  return copy;
}

QVariantMap dictionaryByAddingDictionary(const QVariantMap& map, const QVariantMap& other) {
  QVariantMap copy = map;
  // On keys both maps hold, the value from other wins.
  copy.insert(other);
  return copy;
}

QVariantMap dictionaryByRemovingKey(const QVariantMap& map, const QString& key) {
  QVariantMap copy = map;
  copy.remove(key);
  return copy;
}

QVariantMap dictionaryByRemovingKeysWithPrefix(const QVariantMap& map, const QString& prefix) {
  QVariantMap copy;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    // Every key starts with the empty string, so an empty prefix keeps the whole map rather than
    // emptying it.
    if (prefix.isEmpty() || !it.key().startsWith(prefix)) copy.insert(it.key(), *it);
  }
  return copy;
}

QVariantMap deepMutableCopy(const QVariantMap& map) {
  // Nested lists and maps are rebuilt, so edits to the copy at any depth leave the input alone.
  return detail::deepCopy(map).toMap();
}

std::optional<QVariantMap> dictionaryWithContentsOfData(const QByteArray& data) {
  // Plain, unencrypted plist bytes; parse errors are not reported, only nullopt.
  const std::optional<QVariant> root = PropertyList::fromXml(data);
  if (!root || !isMap(*root)) return std::nullopt;
  return root->toMap();
}

// ---- Lookups

QVariant objectForKey(const QVariantMap& map, const QString& key, QMetaType expected) {
  const auto it = map.constFind(key);
  // An absent key and a key holding an invalid variant both give an invalid QVariant rather than
  // an exception.
  if (it == map.cend() || !it->isValid()) return {};
  const int found = it->metaType().id();
  // Numeric types, booleans included, are interchangeable, and the value is returned unconverted:
  // an int stored where a double is expected comes back as an int. Any other mismatch throws.
  if (found == expected.id() ||
      (detail::isNumberType(found) && detail::isNumberType(expected.id())))
    return *it;
  throw Exception(
      QStringLiteral("NSGenericException"),
      QStringLiteral("%1 expected, actually %2")
          .arg(QString::fromLatin1(expected.name()), QString::fromLatin1(it->metaType().name())));
}

std::optional<QString> keyForObject(const QVariantMap& map, const QVariant& value) {
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    // A linear scan using QVariant equality gives the first matching key in key order.
    if (*it == value) return it.key();
  }
  return std::nullopt;
}

QVariantMap dictionaryWithLowercaseKeys(const QVariantMap& map) {
  QVariantMap lower;
  // Keys equal apart from case collide, and the last one in key order wins. QMap orders "Name"
  // before "name", so {"Name": 1, "name": 2} gives {"name": 2}.
  for (auto it = map.cbegin(); it != map.cend(); ++it) lower.insert(it.key().toLower(), *it);
  return lower;
}

QVariant objectForCaseInsensitiveKey(const QVariantMap& map, const QString& key) {
  const QString wanted = key.toLower();
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    // The first match in key order is returned, so for {"Name": 1, "name": 2} any spelling of
    // "name" finds 1.
    if (it.key().toLower() == wanted) return *it;
  }
  return {};
}

// ---- JSON

std::optional<QString> dictionaryAsJSONwithOptions(const QVariantMap& map, unsigned options) {
  return detail::writeJson(map, options, "-[NSDictionary(N2) dictionaryAsJSONwithOptions:]");
}

std::optional<QString> dictionaryAsString(const QVariantMap& map) {
  // Options 0 give the writer's default output.
  return dictionaryAsJSONwithOptions(map, 0);
}

std::optional<QVariant> dictionaryFromJSON(const QString& text, unsigned options) {
  return detail::readJson(text, options);
}

std::optional<QVariant> dictionaryFromString(const QString& text) {
  // kMutableContainers is the only option this wrapper passes to the reader.
  return dictionaryFromJSON(text, json::kMutableContainers);
}

// ---- Difference

QVariantMap delta(const QVariantMap& map, const QVariantMap& other) {
  QVariantMap differences;
  for (auto it = map.cbegin(); it != map.cend(); ++it) {
    const auto there = other.constFind(it.key());
    // Keys missing from other or holding a different value keep this map's value. Example: {a:1,
    // b:2} against {b:3, c:4} gives {a:1, b:2, c:4}.
    if (there == other.cend() || *there != *it) differences.insert(it.key(), *it);
  }
  for (auto it = other.cbegin(); it != other.cend(); ++it) {
    // Keys only in other add other's value, so the result covers both sides.
    if (!map.contains(it.key())) differences.insert(it.key(), *it);
  }
  return differences;
}

}  // namespace n2::dict
