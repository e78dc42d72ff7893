/*
 * Exercises the n2::dict helpers on QVariantMap: property lists stored encrypted under a caller's
 * key, searching a tree for a key, XML and JSON output, copies that add or remove entries, typed
 * lookups that throw n2::Exception, and the difference of two maps. CapturedLog checks that
 * failures are logged.
 */
#include "foundation/DictionaryExtensions.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>

#include "foundation/Log.h"
#include "foundation/testing/CapturedLog.h"
#include "foundation/testing/QStringPrinting.h"

using namespace n2::dict;

namespace {

using n2::testing::CapturedLog;

// Every dictionaryToXML result starts with this declaration.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

}  // namespace

// Values of several kinds, nested maps and byte arrays among them, survive a write and a read
// under the same key.
TEST(DictionaryFile, EncryptedRoundTrip) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("prefs.bin");
  const QVariantMap prefs{{"name", "Ann"},
                          {"count", qint64(3)},
                          {"ratio", 0.25},
                          {"flags", QVariantList{true, false}},
                          {"nested", QVariantMap{{"blob", QByteArray("\x00\x01", 2)}}}};
  ASSERT_TRUE(writeToFile(prefs, path, false, "the caller's key"));

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray stored = file.readAll();
  EXPECT_FALSE(stored.contains("Ann"));  // nothing in the clear
  EXPECT_EQ(stored.size() % 16, 0);

  const std::optional<QVariantMap> back = dictionaryWithContentsOfFile(path, "the caller's key");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->value("name").toString(), "Ann");
  EXPECT_EQ(back->value("count").toLongLong(), 3);
  EXPECT_EQ(back->value("nested").toMap().value("blob").toByteArray(), QByteArray("\x00\x01", 2));
}

// Failures answer nothing or false and leave the file written first untouched: a wrong key, a
// missing file, a value with no property list form such as QSize, a 40-character key, longer than
// 32 bytes, and a folder that does not exist.
TEST(DictionaryFile, FailuresGiveNothingAndLeaveTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("prefs.bin");
  ASSERT_TRUE(writeToFile({{"a", "1"}}, path, true, "key"));
  CapturedLog log;
  EXPECT_FALSE(dictionaryWithContentsOfFile(path, "other key"));
  EXPECT_FALSE(dictionaryWithContentsOfFile(dir.filePath("missing"), "key"));
  // A value a property list cannot hold: nothing written, the old file kept.
  EXPECT_FALSE(writeToFile({{"a", QVariant(QSize(1, 2))}}, path, true, "key"));
  EXPECT_FALSE(writeToFile({{"a", "1"}}, path, true, QString(40, u'k')));
  EXPECT_FALSE(writeToFile({{"a", "1"}}, dir.filePath("no/such/folder/f"), true, "key"));
  EXPECT_EQ(dictionaryWithContentsOfFile(path, "key")->value("a").toString(), "1");
  EXPECT_GE(log.lines().size(), 3);

  QFile garbage(path);
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  // 48 bytes are three whole 16-byte blocks, so the length alone does not reveal the damage.
  garbage.write(QByteArray(48, 'x'));
  garbage.close();
  EXPECT_FALSE(dictionaryWithContentsOfFile(path, "key"));
}

// deepFindValueForKey gathers values under "id" at any depth, through maps and lists; a list found
// there is spread into its items, giving 3 and 4, while the map under the deepest "id" adds
// nothing.
TEST(DictionarySearch, DeepFindCollectsLeavesUnderTheKey) {
  const QVariantMap tree{
      {"id", 1},
      {"list", QVariantList{QVariantMap{{"id", 2}}, QVariantMap{{"id", QVariantList{3, 4}}}}},
      {"other", QVariantMap{{"x", QVariantMap{{"id", QVariantMap{{"y", 5}}}}}}}};
  EXPECT_EQ(deepFindValueForKey(tree, "id"), (QVariantList{1, 2, 3, 4}));
  EXPECT_TRUE(deepFindValueForKey(tree, "missing").isEmpty());
}

TEST(DictionaryXml, WritesEscapedElements) {
  EXPECT_EQ(dictionaryToXMLWithStartElement({{"name", "A&B"}}, "root"),
            QString(kDeclaration) + "<root><name>A&amp;B</name></root>");
  // A value that is not text, such as the number 5, gives an empty element.
  EXPECT_EQ(dictionaryToXML({{"n", 5}}), QString(kDeclaration) + "<n></n>");
  // All five XML characters are escaped, so content can never open markup.
  EXPECT_EQ(dictionaryToXML({{"t", "<b>\"x\" & 'y'</b>"}}),
            QString(kDeclaration) + "<t>&lt;b&gt;&quot;x&quot; &amp; &#39;y&#39;&lt;/b&gt;</t>");
  // A list repeats its key's element once per item, and a nested map becomes child elements.
  EXPECT_EQ(dictionaryToXML({{"item", QVariantList{"a", QVariantMap{{"k", "v"}}}}}),
            QString(kDeclaration) + "<item>a</item><item><k>v</k></item>");
  // Keys are names, not text: what a name cannot hold becomes "_".
  EXPECT_EQ(dictionaryToXML({{"a b<c>", "v"}, {"1st", "w"}, {"", "x"}}),
            QString(kDeclaration) + "<_>x</_><_st>w</_st><a_b_c_>v</a_b_c_>");
}

// Each helper returns a new map and leaves base as it was; when maps are merged the added map's
// values win, so "a" becomes 7.
TEST(DictionaryCopies, AddRemoveAndDeepCopy) {
  const QVariantMap base{{"a", 1}, {"pre.x", 2}, {"pre.y", 3}};
  EXPECT_EQ(dictionaryByAddingObject(base, 9, "b").value("b"), 9);
  EXPECT_EQ(base.size(), 3);
  EXPECT_EQ(dictionaryByAddingDictionary(base, {{"a", 7}, {"z", 0}}),
            (QVariantMap{{"a", 7}, {"pre.x", 2}, {"pre.y", 3}, {"z", 0}}));
  EXPECT_EQ(dictionaryByRemovingKey(base, "a").keys(), (QStringList{"pre.x", "pre.y"}));
  EXPECT_EQ(dictionaryByRemovingKeysWithPrefix(base, "pre.").keys(), QStringList{"a"});

  const QVariantMap original{{"list", QVariantList{QVariantMap{{"k", 1}}}}};
  QVariantMap copy = deepMutableCopy(original);
  // Nested containers come out of a QVariant as copies, so the change is made on copies and stored
  // back level by level; only the copy may show it.
  QVariantList list = copy["list"].toList();
  QVariantMap inner = list[0].toMap();
  inner["k"] = 2;
  list[0] = inner;
  copy["list"] = list;
  EXPECT_EQ(original["list"].toList()[0].toMap()["k"], 1);
}

// The root must be a dictionary: an array root, like text that is no property list, gives nullopt.
TEST(DictionaryCopies, PropertyListData) {
  const QByteArray plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<plist version=\"1.0\"><dict><key>a</key><integer>4</integer></dict></plist>";
  EXPECT_EQ(dictionaryWithContentsOfData(plist)->value("a").toLongLong(), 4);
  EXPECT_FALSE(dictionaryWithContentsOfData(
      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"));
  EXPECT_FALSE(dictionaryWithContentsOfData("not a plist"));
}

// objectForKey answers an invalid QVariant for an absent key and throws when the stored type does
// not match, the reason naming the expected type first.
TEST(DictionaryLookup, TypedLookupThrowsNamingBothTypes) {
  const QVariantMap map{{"n", 3}, {"s", "text"}};
  EXPECT_EQ(objectForKey(map, "n", QMetaType::fromType<double>()), 3);  // numbers are one type
  EXPECT_EQ(objectForKey(map, "s", QMetaType::fromType<QString>()), "text");
  EXPECT_FALSE(objectForKey(map, "absent", QMetaType::fromType<QString>()).isValid());
  try {
    objectForKey(map, "n", QMetaType::fromType<QString>());
    FAIL() << "no exception";
  } catch (const n2::Exception& e) {
    EXPECT_EQ(e.name(), "NSGenericException");
    EXPECT_EQ(e.reason(), "QString expected, actually int");
  }
}

// QVariantMap orders keys as "B", "a", "b", "c", and each lookup takes the first match in that
// order: keyForObject finds 1 under "a" before "c", with 1.0 counting as equal.
TEST(DictionaryLookup, ReverseAndCaseInsensitive) {
  const QVariantMap map{{"B", 2}, {"a", 1}, {"b", 3}, {"c", 1}};
  EXPECT_EQ(keyForObject(map, 1), "a");
  EXPECT_EQ(keyForObject(map, 1.0), "a");
  EXPECT_FALSE(keyForObject(map, 9));
  // Lowering keys turns "B" and "b" into one key; "b" comes later, so its 3 replaces the 2.
  EXPECT_EQ(dictionaryWithLowercaseKeys(map), (QVariantMap{{"a", 1}, {"b", 3}, {"c", 1}}));
  EXPECT_EQ(objectForCaseInsensitiveKey(map, "b"), 2);  // "B" comes first in key order
  EXPECT_EQ(objectForCaseInsensitiveKey(map, "C"), 1);
  EXPECT_FALSE(objectForCaseInsensitiveKey(map, "d").isValid());
}

// JSON output is compact with sorted keys; dictionaryFromString also accepts an array at the root
// and answers nullopt for broken text.
TEST(DictionaryJson, WritesAndReads) {
  EXPECT_EQ(dictionaryAsString({{"b", 1}, {"a", "x"}}), R"({"a":"x","b":1})");
  const std::optional<QVariant> array = dictionaryFromString("[1, {\"k\": true}]");
  ASSERT_TRUE(array);
  EXPECT_EQ(array->metaType().id(), QMetaType::QVariantList);
  EXPECT_FALSE(dictionaryFromString("{\"k\": }"));
  CapturedLog log;
  // A date has no JSON form, so writing fails with one log line naming the method.
  EXPECT_FALSE(dictionaryAsString({{"d", QDateTime::currentDateTimeUtc()}}));
  ASSERT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines().first().contains("-[NSDictionary(N2) dictionaryAsJSONwithOptions:]"));
}

// delta keeps keys whose values differ, with the first map's value, keys found only in the first
// map, and keys found only in the second with their value; 1 and 1.0 count as equal.
TEST(DictionaryDelta, DifferencesBothWays) {
  EXPECT_EQ(delta({{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 3}, {"c", 4}}),
            (QVariantMap{{"b", 2}, {"c", 4}}));
  EXPECT_EQ(delta({{"a", 1}}, {{"a", 1.0}}), QVariantMap());
  EXPECT_EQ(delta({{"a", 1}}, {}), (QVariantMap{{"a", 1}}));
}
