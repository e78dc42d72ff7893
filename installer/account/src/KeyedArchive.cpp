/*
 * Converts a tree of QVariant values to and from an XML property list in NSKeyedArchiver form,
 * where every value sits in a flat "$objects" table and containers refer to members by {"CF$UID":
 * index} maps. Writer walks the input depth-first, appending each value and one shared class
 * record per class name, and archivedDataWithRootObject wraps the table with "$top".
 * unarchiveObjectWithData checks the archive header and table, then Reader resolves references
 * from the root back into lists, maps, strings, bytes, numbers and dates. Depth and total entry
 * limits from KeyedArchive bound both directions.
 */
#include "account/KeyedArchive.h"

#include "account/AccountContext.h"

#include "foundation/PropertyList.h"

#include <QDateTime>
#include <QHash>

namespace quillon {
namespace {

const QString kUIDKey = QStringLiteral("CF$UID");
const QString kClassKey = QStringLiteral("$class");

// Builds the reference form that points at slot index of the object table.
QVariant uid(qint64 index) {
  return QVariantMap{{kUIDKey, index}};
}

// Accepts only a map holding exactly the UID key with an integer value, so a dictionary that
// merely contains "CF$UID" among other keys is not read as a reference.
std::optional<qint64> uidOf(const QVariant& value) {
  if (value.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = value.toMap();
  if (map.size() != 1 || !map.contains(kUIDKey)) return std::nullopt;
  const QVariant index = map.value(kUIDKey);
  if (index.typeId() != QMetaType::LongLong && index.typeId() != QMetaType::Int)
    return std::nullopt;
  return index.toLongLong();
}

// Bool is counted as a number, so booleans are stored and read back inline like integers and
// doubles.
bool isNumber(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
      return true;
    default:
      return false;
  }
}

class Writer {
 public:
  // Slot 0 holds the "$null" marker, so real objects start at index 1; Reader rejects index 0 for
  // that reason.
  QVariantList objects{QStringLiteral("$null")};

  // Returns the table index of value, or nullopt when any nested value has an unsupported type or
  // depth exceeds kMaxDepth; on failure the partly filled table is simply dropped by the caller.
  std::optional<qint64> add(const QVariant& value, int depth) {
    if (depth > KeyedArchive::kMaxDepth) return std::nullopt;
    switch (value.typeId()) {
      case QMetaType::QString:
      case QMetaType::QByteArray:
        return append(value);
      case QMetaType::QDateTime: {
        // The class record is appended before the date itself, because classIndex runs while the
        // map is built; a root date lands at index 2 with NSDate at 1.
        const double time = value.toDateTime().toMSecsSinceEpoch() / 1000.0 - kReferenceDateOffset;
        return append(QVariantMap{{QStringLiteral("NS.time"), time},
                                  {kClassKey, uid(classIndex(QStringLiteral("NSDate")))}});
      }
      case QMetaType::QVariantList:
      case QMetaType::QStringList: {
        // The container's slot is reserved before its members so the parent gets the lower index.
        // For QVariantList{"a"}: slot 1 is reserved, "a" goes to 2, NSArray to 3, then slot 1 is
        // overwritten with the array record.
        const qint64 self = reserve();
        QVariantList members;
        for (const QVariant& item : value.toList()) {
          const std::optional<qint64> index = add(item, depth + 1);
          if (!index) return std::nullopt;
          members << uid(*index);
        }
        objects[self] = QVariantMap{{QStringLiteral("NS.objects"), members},
                                    {kClassKey, uid(classIndex(QStringLiteral("NSArray")))}};
        return self;
      }
      case QMetaType::QVariantMap: {
        const qint64 self = reserve();
        const QVariantMap map = value.toMap();
        QVariantList keys, members;
        // Keys and values are added in pairs, so NS.keys[i] always matches NS.objects[i]; keys are
        // stored as separate string objects and are not shared with equal strings elsewhere.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
          const std::optional<qint64> key = add(it.key(), depth + 1);
          const std::optional<qint64> member = add(it.value(), depth + 1);
          if (!key || !member) return std::nullopt;
          keys << uid(*key);
          members << uid(*member);
        }
        objects[self] = QVariantMap{{QStringLiteral("NS.keys"), keys},
                                    {QStringLiteral("NS.objects"), members},
                                    {kClassKey, uid(classIndex(QStringLiteral("NSDictionary")))}};
        return self;
      }
      default:
        if (isNumber(value)) return append(value);
        return std::nullopt;
    }
  }

 private:
  // Maps a class name to the index of its record, so each class name is written once per archive.
  QHash<QString, qint64> m_classes;

  qint64 append(const QVariant& value) {
    objects << value;
    return objects.size() - 1;
  }
  // An empty string fills the slot until the container record replaces it.
  qint64 reserve() { return append(QString()); }
  qint64 classIndex(const QString& name) {
    const auto it = m_classes.constFind(name);
    if (it != m_classes.cend()) return *it;
    const qint64 index = append(
        QVariantMap{{QStringLiteral("$classname"), name},
                    {QStringLiteral("$classes"), QVariantList{name, QStringLiteral("NSObject")}}});
    m_classes.insert(name, index);
    return index;
  }
};

class Reader {
 public:
  explicit Reader(const QVariantList& objects) : m_objects(objects) {}
  QString error;

  // Takes a reference, not an object, and returns the decoded value or nullopt with error set. A
  // reference cycle does not loop forever: each level adds one to depth until kMaxDepth is
  // exceeded.
  std::optional<QVariant> decode(const QVariant& reference, int depth) {
    const std::optional<qint64> index = uidOf(reference);
    if (!index) return fail(QStringLiteral("a reference was expected"));
    // Index 0 is the "$null" slot and is refused like any out-of-range index.
    if (*index <= 0 || *index >= m_objects.size())
      return fail(QStringLiteral("reference %1 is out of range").arg(*index));
    if (depth > KeyedArchive::kMaxDepth) return fail(QStringLiteral("nested too deeply"));
    const QVariant& object = m_objects[*index];
    // Plain values are stored inline in the table and need no class lookup.
    if (object.typeId() == QMetaType::QString || object.typeId() == QMetaType::QByteArray ||
        isNumber(object))
      return object;
    if (object.typeId() != QMetaType::QVariantMap)
      return fail(QStringLiteral("object %1 has an unknown kind").arg(*index));
    const QVariantMap map = object.toMap();
    const std::optional<QString> className = classNameOf(map.value(kClassKey));
    if (!className) return fail(QStringLiteral("object %1 has no valid class").arg(*index));

    if (*className == QLatin1String("NSDictionary") ||
        *className == QLatin1String("NSMutableDictionary")) {
      const QVariantList keys = map.value(QStringLiteral("NS.keys")).toList();
      const QVariantList members = map.value(QStringLiteral("NS.objects")).toList();
      if (keys.size() != members.size()) return fail(QStringLiteral("keys and objects differ"));
      // count adds to a running total for the whole archive, so many small containers are limited
      // just like one large one.
      if (!count(keys.size())) return std::nullopt;
      QVariantMap result;
      for (qsizetype i = 0; i < keys.size(); ++i) {
        const std::optional<QVariant> key = decode(keys[i], depth + 1);
        if (!key) return std::nullopt;
        if (key->typeId() != QMetaType::QString) return fail(QStringLiteral("a key is no text"));
        const std::optional<QVariant> member = decode(members[i], depth + 1);
        if (!member) return std::nullopt;
        // A repeated key overwrites the earlier entry, so the last one in NS.keys wins.
        result.insert(key->toString(), *member);
      }
      return result;
    }
    if (*className == QLatin1String("NSArray") || *className == QLatin1String("NSMutableArray")) {
      const QVariantList members = map.value(QStringLiteral("NS.objects")).toList();
      if (!count(members.size())) return std::nullopt;
      QVariantList result;
      for (const QVariant& member : members) {
        const std::optional<QVariant> value = decode(member, depth + 1);
        if (!value) return std::nullopt;
        result << *value;
      }
      return result;
    }
    if (*className == QLatin1String("NSDate")) {
      const QVariant time = map.value(QStringLiteral("NS.time"));
      if (!isNumber(time)) return fail(QStringLiteral("a date has no time"));
      const double seconds = time.toDouble() + kReferenceDateOffset;
      // The negated test also rejects NaN, because every comparison with NaN is false.
      if (!(seconds > -62135596800.0 && seconds < 253402300800.0))
        return fail(QStringLiteral("a date is out of range"));
      // Converting to integer milliseconds truncates any fraction below one millisecond.
      return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000), Qt::UTC);
    }
    if (*className == QLatin1String("NSString") || *className == QLatin1String("NSMutableString")) {
      const QVariant text = map.value(QStringLiteral("NS.string"));
      if (text.typeId() != QMetaType::QString) return fail(QStringLiteral("a string has no text"));
      return text;
    }
    if (*className == QLatin1String("NSData") || *className == QLatin1String("NSMutableData")) {
      const QVariant bytes = map.value(QStringLiteral("NS.data"));
      if (bytes.typeId() != QMetaType::QByteArray) return fail(QStringLiteral("data has no bytes"));
      return bytes;
    }
    return fail(QStringLiteral("class %1 is not accepted").arg(*className));
  }

 private:
  const QVariantList& m_objects;
  // Total of dictionary and array members seen so far, shared across all recursion levels.
  qint64 m_entries = 0;

  std::nullopt_t fail(const QString& reason) {
    // Only the first reason is kept; outer levels that fail as a result do not replace it.
    if (error.isEmpty()) error = reason;
    return std::nullopt;
  }

  bool count(qsizetype entries) {
    m_entries += entries;
    if (m_entries > KeyedArchive::kMaxEntries) {
      fail(QStringLiteral("more than %1 entries").arg(KeyedArchive::kMaxEntries));
      return false;
    }
    return true;
  }

  // Resolves the "$class" reference to the "$classname" text of its record; any malformed step
  // yields nullopt, which decode reports as having no valid class.
  std::optional<QString> classNameOf(const QVariant& reference) const {
    const std::optional<qint64> index = uidOf(reference);
    if (!index || *index <= 0 || *index >= m_objects.size()) return std::nullopt;
    const QVariant object = m_objects[*index];
    if (object.typeId() != QMetaType::QVariantMap) return std::nullopt;
    const QVariant name = object.toMap().value(QStringLiteral("$classname"));
    if (name.typeId() != QMetaType::QString) return std::nullopt;
    return name.toString();
  }
};

}  // namespace

std::optional<QByteArray> KeyedArchive::archivedDataWithRootObject(const QVariant& root) {
  Writer writer;
  const std::optional<qint64> top = writer.add(root, 0);
  if (!top) return std::nullopt;
  // The header fields written here are exactly the ones unarchiveObjectWithData checks on the way
  // back in.
  const QVariantMap archive{
      {QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
      {QStringLiteral("$version"), qint64(100000)},
      {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), uid(*top)}}},
      {QStringLiteral("$objects"), writer.objects}};
  return n2::PropertyList::toXml(archive);
}

std::optional<QVariant> KeyedArchive::unarchiveObjectWithData(const QByteArray& data,
                                                              QString* error) {
  auto fail = [&](const QString& reason) -> std::optional<QVariant> {
    if (error) *error = reason;
    return std::nullopt;
  };
  // Binary property lists are turned away by their prefix before the XML parser sees them.
  if (data.startsWith("bplist")) return fail(QStringLiteral("not an XML property list"));
  n2::PropertyListError plistError;
  const std::optional<QVariant> plist = n2::PropertyList::fromXml(data, &plistError);
  if (!plist) return fail(plistError.message);
  if (plist->typeId() != QMetaType::QVariantMap) return fail(QStringLiteral("no archive"));
  const QVariantMap archive = plist->toMap();
  if (archive.value(QStringLiteral("$archiver")).toString() != QLatin1String("NSKeyedArchiver"))
    return fail(QStringLiteral("not a keyed archive"));
  const QVariant version = archive.value(QStringLiteral("$version"));
  if (!isNumber(version) || version.toLongLong() != 100000)
    return fail(QStringLiteral("unknown archive version"));
  const QVariant top = archive.value(QStringLiteral("$top"));
  const QVariant objects = archive.value(QStringLiteral("$objects"));
  if (top.typeId() != QMetaType::QVariantMap || objects.typeId() != QMetaType::QVariantList)
    return fail(QStringLiteral("no top or object table"));
  const QVariantList table = objects.toList();
  Reader reader(table);
  // A missing "root" entry gives an invalid QVariant, which decode reports as "a reference was
  // expected".
  const std::optional<QVariant> root = reader.decode(top.toMap().value(QStringLiteral("root")), 0);
  if (!root) return fail(reader.error);
  return root;
}

}  // namespace quillon
