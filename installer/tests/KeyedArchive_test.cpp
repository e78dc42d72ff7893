// Keyed archives of preferences: what is written reads back, and the reader refuses anything
// outside its limits.

#include "account/KeyedArchive.h"

#include "foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QPoint>

using namespace quillon;

namespace {

// An archive as the platform writes one: mutable classes, a shared string, NSString and
// NSData objects in their object form.
const char kPlatformArchive[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>$archiver</key><string>NSKeyedArchiver</string>
  <key>$objects</key>
  <array>
    <string>$null</string>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>7</integer></dict>
      <key>NS.keys</key><array>
        <dict><key>CF$UID</key><integer>2</integer></dict>
        <dict><key>CF$UID</key><integer>3</integer></dict>
        <dict><key>CF$UID</key><integer>4</integer></dict>
      </array>
      <key>NS.objects</key><array>
        <dict><key>CF$UID</key><integer>5</integer></dict>
        <dict><key>CF$UID</key><integer>6</integer></dict>
        <dict><key>CF$UID</key><integer>8</integer></dict>
      </array>
    </dict>
    <string>ROIPreferMM</string>
    <string>language</string>
    <string>stamp</string>
    <true/>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>9</integer></dict>
      <key>NS.string</key><string>fr</string>
    </dict>
    <dict>
      <key>$classname</key><string>NSMutableDictionary</string>
      <key>$classes</key><array><string>NSMutableDictionary</string><string>NSDictionary</string><string>NSObject</string></array>
    </dict>
    <dict>
      <key>$class</key><dict><key>CF$UID</key><integer>10</integer></dict>
      <key>NS.data</key><data>AAEC</data>
    </dict>
    <dict>
      <key>$classname</key><string>NSMutableString</string>
      <key>$classes</key><array><string>NSMutableString</string><string>NSString</string><string>NSObject</string></array>
    </dict>
    <dict>
      <key>$classname</key><string>NSMutableData</string>
      <key>$classes</key><array><string>NSMutableData</string><string>NSData</string><string>NSObject</string></array>
    </dict>
  </array>
  <key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
  <key>$version</key><integer>100000</integer>
</dict>
</plist>
)";

// A reference to entry index of the $objects table, in the archive's CF$UID form.
QVariantMap uid(int index) {
  return {{"CF$UID", index}};
}

// An archive from its object table and root.
QByteArray archiveOf(const QVariantList& objects, int root = 1, qint64 version = 100000) {
  // Builds the top-level dictionary with $archiver, $version, a $top root reference and the table,
  // then writes it as XML; value() assumes writing succeeds.
  return n2::PropertyList::toXml(QVariantMap{{"$archiver", "NSKeyedArchiver"},
                                             {"$version", version},
                                             {"$top", QVariantMap{{"root", uid(root)}}},
                                             {"$objects", objects}})
      .value();
}

// A class entry whose chain is just the class and NSObject, enough for the reader to pick a
// decoder by name.
QVariantMap classEntry(const char* name) {
  return {{"$classname", name}, {"$classes", QVariantList{name, "NSObject"}}};
}

// Covers each property-list value type, text with XML-special characters, raw bytes, and empty and
// nested containers.
TEST(KeyedArchive, WhatIsWrittenReadsBack) {
  const QVariantMap preferences{
      {"flag", true},
      {"count", qint64(-3)},
      {"ratio", 0.25},
      {"name", "Jane \"<&>\""},
      {"bytes", QByteArray("\0\1\2", 3)},
      {"when", QDateTime(QDate(2026, 1, 5), QTime(10, 30, 0, 250), Qt::UTC)},
      {"list", QVariantList{1, "two", QVariantList{}, QVariantMap{{"x", 1}}}},
      {"empty", QVariantMap()}};
  const auto archive = KeyedArchive::archivedDataWithRootObject(preferences);
  ASSERT_TRUE(archive);
  const auto back = KeyedArchive::unarchiveObjectWithData(*archive);
  ASSERT_TRUE(back);
  // PropertyList::equal compares the whole tree, but the date is checked again on its own so its
  // 250 milliseconds must survive too.
  EXPECT_TRUE(n2::PropertyList::equal(*back, preferences));
  EXPECT_EQ(back->toMap().value("when").toDateTime(), preferences.value("when").toDateTime());
  // A QPoint is no property-list value, so archiving fails instead of writing a partial archive.
  EXPECT_FALSE(KeyedArchive::archivedDataWithRootObject(QVariantMap{{"p", QPoint(1, 2)}}));
}

TEST(KeyedArchive, ThePlatformsOwnFormReads) {
  QString error;
  const auto root = KeyedArchive::unarchiveObjectWithData(kPlatformArchive, &error);
  ASSERT_TRUE(root) << error.toStdString();
  // The mutable classes decode to a plain map, and the NSString and NSData objects decode to their
  // text and bytes.
  EXPECT_EQ(
      root->toMap(),
      (QVariantMap{{"ROIPreferMM", true}, {"language", "fr"}, {"stamp", QByteArray("\0\1\2", 3)}}));
}

TEST(KeyedArchive, AnythingOutsideTheFormatIsRefused) {
  const QVariant dictionary = classEntry("NSDictionary");
  const QVariant array = classEntry("NSArray");
  // Each case breaks one rule: a binary or non-plist input, a foreign archiver, version 99, a root
  // past the table or at $null, an unknown class such as NSURL, a class reference past the table,
  // a key that is an integer, one key with no object, and an array that contains itself.
  const struct {
    const char* name;
    QByteArray data;
  } cases[] = {
      {"binary property list", QByteArray("bplist00\xd1\x01\x02", 11)},
      {"not a property list", "<html/>"},
      {"another archiver", n2::PropertyList::toXml(QVariantMap{{"$archiver", "Other"}}).value()},
      {"another version", archiveOf({"$null", "x"}, 1, 99)},
      {"root out of range", archiveOf({"$null"}, 1)},
      {"root is $null", archiveOf({"$null", "x"}, 0)},
      {"unknown class", archiveOf({"$null", QVariantMap{{"$class", uid(2)}, {"NS.relative", "x"}},
                                   classEntry("NSURL")})},
      {"class out of range",
       archiveOf({"$null", QVariantMap{{"$class", uid(9)}, {"NS.objects", QVariantList{}}}})},
      {"key that is no text", archiveOf({"$null",
                                         QVariantMap{{"$class", uid(2)},
                                                     {"NS.keys", QVariantList{uid(3)}},
                                                     {"NS.objects", QVariantList{uid(3)}}},
                                         dictionary, qint64(5)})},
      {"keys and objects of different counts",
       archiveOf({"$null",
                  QVariantMap{{"$class", uid(2)},
                              {"NS.keys", QVariantList{uid(3)}},
                              {"NS.objects", QVariantList{}}},
                  dictionary, "k"})},
      {"an array that holds itself",
       archiveOf({"$null", QVariantMap{{"$class", uid(2)}, {"NS.objects", QVariantList{uid(1)}}},
                  array})},
  };
  // Each refusal must also come with an error message, so a caller can tell why.
  for (const auto& c : cases) {
    QString error;
    EXPECT_FALSE(KeyedArchive::unarchiveObjectWithData(c.data, &error)) << c.name;
    EXPECT_FALSE(error.isEmpty()) << c.name;
  }
}

TEST(KeyedArchive, DepthAndEntryLimitsHoldEvenForSharedObjects) {
  const QVariant array = classEntry("NSArray");
  // Arrays nested n deep: object k holds object k+1, the last one is a string.
  auto nested = [&](int depth) {
    // For depth d the table is $null, d arrays, the leaf at index d+1 and the array class at d+2;
    // with d = 2 that is $null, array→2, array→3, "leaf", class.
    QVariantList objects{"$null"};
    for (int k = 1; k <= depth; ++k)
      objects << QVariantMap{{"$class", uid(depth + 2)}, {"NS.objects", QVariantList{uid(k + 1)}}};
    objects << "leaf" << array;
    return archiveOf(objects);
  };
  // Exactly kMaxDepth levels are accepted and one more is refused, so the limit is inclusive.
  EXPECT_TRUE(KeyedArchive::unarchiveObjectWithData(nested(KeyedArchive::kMaxDepth)));
  EXPECT_FALSE(KeyedArchive::unarchiveObjectWithData(nested(KeyedArchive::kMaxDepth + 1)));

  // Twenty arrays each holding the next one twice would decode to a million leaves.
  QVariantList objects{"$null"};
  // Each level refers twice to the next, so the table has 23 entries but decoding would yield 2^20
  // = 1,048,576 leaves; shared objects must count once per use.
  const int levels = 20;
  for (int k = 1; k <= levels; ++k)
    objects << QVariantMap{{"$class", uid(levels + 2)},
                           {"NS.objects", QVariantList{uid(k + 1), uid(k + 1)}}};
  objects << "leaf" << array;
  QString error;
  EXPECT_FALSE(KeyedArchive::unarchiveObjectWithData(archiveOf(objects), &error));
  // The refusal must come from the entry limit, not from depth, as 20 levels stay within
  // kMaxDepth.
  EXPECT_TRUE(error.contains("entries")) << error.toStdString();

  QVariantMap wide;
  // The loop runs from 0 to kMaxEntries inclusive, making kMaxEntries + 1 keys, one over the
  // limit; writing still succeeds, as only the reader enforces it.
  for (int i = 0; i <= KeyedArchive::kMaxEntries; ++i) wide.insert(QString::number(i), i);
  EXPECT_FALSE(
      KeyedArchive::unarchiveObjectWithData(*KeyedArchive::archivedDataWithRootObject(wide)));
  // One key fewer leaves exactly kMaxEntries, which is accepted, so this limit is inclusive too.
  wide.remove("0");
  EXPECT_TRUE(
      KeyedArchive::unarchiveObjectWithData(*KeyedArchive::archivedDataWithRootObject(wide)));
}

}  // namespace
