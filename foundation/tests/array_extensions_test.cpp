/*
 * Checks the n2::array helpers on QVariantList: statistics, shuffling, JSON writing and reading,
 * copies with elements removed, decimation and chunking, set tests and in-place edits. The helpers
 * numbers, texts and map build expected values as literals, so each check compares whole lists
 * with QVariantList equality. Tests that watch the log put their own sink in and restore the
 * previous one before any ASSERT can return early.
 */
#include "foundation/ArrayExtensions.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <cmath>

#include "foundation/Log.h"

using namespace n2::array;

namespace {

// Each value goes in as a double, so these lists equal results only where those hold doubles too.
QVariantList numbers(std::initializer_list<double> values) {
  QVariantList out;
  for (double v : values) out.append(v);
  return out;
}

QVariantList texts(const QStringList& values) {
  QVariantList out;
  for (const QString& v : values) out.append(v);
  return out;
}

QVariantMap map(const QString& key, const QVariant& value) {
  return {{key, value}};
}

}  // namespace

TEST(ArrayStatistics, BlockAverages) {
  // With period 2, the blocks of 1..5 are {1,2}, {3,4} and {5}; the last gives 5 / 2 = 2.5, its
  // sum divided by the period, not by its one value.
  EXPECT_EQ(reduceArrayByMovingAverageOfPeriod(numbers({1, 2, 3, 4, 5}), 2),
            numbers({1.5, 3.5, 2.5}));
  EXPECT_EQ(reduceArrayByMovingAverageOfPeriod(numbers({1, 2, 3, 4, 5}), 5), numbers({3}));
  // A period above the count, zero or negative gives no result.
  EXPECT_FALSE(reduceArrayByMovingAverageOfPeriod(numbers({1, 2, 3, 4, 5}), 6));
  EXPECT_FALSE(reduceArrayByMovingAverageOfPeriod(numbers({1, 2}), 0));
  EXPECT_FALSE(reduceArrayByMovingAverageOfPeriod(numbers({1, 2}), -1));
}

TEST(ArrayStatistics, MedianAndSmallest) {
  // Of four values the lower middle one, 2, is the median; in {10, 2.5, 7}, sorted 2.5, 7, 10, it
  // is 7, ints and reals mixed.
  EXPECT_EQ(medianNumberFromNumbersArray(numbers({1, 2, 3, 4})).toDouble(), 2);
  EXPECT_EQ(medianNumberFromNumbersArray(numbers({3, 1, 2})).toDouble(), 2);
  EXPECT_EQ(medianNumberFromNumbersArray({QVariant(10), QVariant(2.5), QVariant(7)}).toDouble(), 7);
  EXPECT_FALSE(medianNumberFromNumbersArray({}).isValid());
  // A tie gives the first index (1, not 2), and an empty list gives 0.
  EXPECT_EQ(indexOfSmallestValue(numbers({3, 1, 1})), 1);
  EXPECT_EQ(indexOfSmallestValue(numbers({-1, 5, -2})), 2);
  EXPECT_EQ(indexOfSmallestValue({}), 0);
}

TEST(ArrayRandom, ShuffleKeepsTheElements) {
  QVariantList list;
  for (int i = 0; i < 50; ++i) list.append(i);
  const QVariantList shuffled = randomizedArray(list);
  ASSERT_EQ(shuffled.size(), list.size());
  QSet<int> seen;
  for (const QVariant& v : shuffled) seen.insert(v.toInt());
  // Fifty distinct values all seen again means the shuffle lost and duplicated none.
  EXPECT_EQ(seen.size(), 50);
  EXPECT_TRUE(randomizedArray({}).isEmpty());
  EXPECT_FALSE(randomObject({}).isValid());
  EXPECT_TRUE(list.contains(randomObject(list)));
}

TEST(ArrayJson, WritesAndReads) {
  const QVariantList list{1, 2.5, "a/b", true, QVariant(), QVariantMap{{"k", QVariantList{1}}}};
  // An invalid QVariant is written as null, and the slash stays unescaped.
  EXPECT_EQ(arrayAsString(list), R"([1,2.5,"a/b",true,null,{"k":[1]}])");
  EXPECT_TRUE(arrayAsJSONwithOptions(list, n2::json::kPrettyPrinted)->contains(u'\n'));
  EXPECT_EQ(arrayAsString({QVariantHash{{"h", QStringList{"s"}}}, qulonglong(7)}),
            R"([{"h":["s"]},7])");

  const std::optional<QVariant> back = arrayFromString(*arrayAsString(list));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->toList().size(), list.size());
  EXPECT_EQ(back->toList().at(0).toInt(), 1);

  // An object is returned as a map, whatever the function's name says.
  const std::optional<QVariant> object = arrayFromString(R"({"a": 1})");
  ASSERT_TRUE(object);
  EXPECT_EQ(object->metaType().id(), QMetaType::QVariantMap);

  // A cut text fails, and a bare value is refused unless kReadFragmentsAllowed is given; even then
  // "7, 8" is two values and fails.
  EXPECT_FALSE(arrayFromString("[1,"));
  EXPECT_FALSE(arrayFromString("7"));
  EXPECT_EQ(arrayFromJSON("7", n2::json::kReadFragmentsAllowed), QVariant(7));
  EXPECT_FALSE(arrayFromJSON("7, 8", n2::json::kReadFragmentsAllowed));
  EXPECT_FALSE(arrayFromJSON("", n2::json::kReadFragmentsAllowed));
}

TEST(ArrayJson, ValuesJsonCannotHoldFailWithALogLine) {
  QStringList lines;
  // The lambda holds a local list by reference, so the sink must be restored before ASSERT_EQ can
  // leave the test.
  const n2::LogSink previous = n2::setLogSink([&](const QString& line) { lines.append(line); });
  EXPECT_FALSE(arrayAsString({QDateTime::currentDateTimeUtc()}));
  EXPECT_FALSE(arrayAsString({QByteArray("x")}));
  // A date, bytes, NaN and an infinity nested in a map each fail with one line, four in all.
  EXPECT_FALSE(arrayAsString({std::nan("")}));
  EXPECT_FALSE(arrayAsString({QVariantMap{{"deep", QVariantList{INFINITY}}}}));
  n2::setLogSink(previous);
  ASSERT_EQ(lines.size(), 4);
  EXPECT_TRUE(lines.first().contains("-[NSArray(N2) arrayAsJSONwithOptions:]"));
}

TEST(ArrayCopies, Removing) {
  const QVariantList list = texts({"a", "b", "a", "c"});
  EXPECT_EQ(arrayByRemovingObject(list, "a"), texts({"b", "c"}));
  EXPECT_EQ(arrayByRemovingObject(list, QVariant()), list);
  EXPECT_EQ(arrayByRemovingObjectFirstOccurenceOf(list, "a"), texts({"b", "a", "c"}));
  EXPECT_EQ(arrayByRemovingObjectFirstOccurenceOf(list, "z"), list);
  EXPECT_EQ(arrayByRemovingObjectAtIndex(list, 1), texts({"a", "a", "c"}));
  // Index 4, equal to the size, and -1 are out of range and leave the list as it was.
  EXPECT_EQ(arrayByRemovingObjectAtIndex(list, 4), list);
  EXPECT_EQ(arrayByRemovingObjectAtIndex(list, -1), list);
  EXPECT_EQ(arrayByRemovingObjectsFromArray(list, texts({"a", "c"})), texts({"b"}));
  // The first occurrence of each value keeps its place.
  EXPECT_EQ(arrayByRemovingDuplicates(list), texts({"a", "b", "c"}));
  EXPECT_EQ(reversedArray(list), texts({"c", "a", "b", "a"}));
  // Numbers are equal by value across integer and real.
  EXPECT_EQ(arrayByRemovingObject({1, 1.0, 2}, 1), QVariantList{2});
}

TEST(ArrayCopies, DeepCopyIsIndependentAtEveryLevel) {
  const QVariantList original{QVariantMap{{"inner", QVariantList{1, 2}}}};
  QVariantList copy = deepMutableCopy(original);
  EXPECT_EQ(copy, original);
  // QVariant holds values, so the edit must be written back at each level; the original's inner
  // list still has 2 elements.
  QVariantMap inner = copy[0].toMap();
  QVariantList innerList = inner["inner"].toList();
  innerList.append(3);
  inner["inner"] = innerList;
  copy[0] = inner;
  EXPECT_EQ(original[0].toMap()["inner"].toList().size(), 2);
}

TEST(ArrayChunks, DecimationAndRanges) {
  QVariantList seven;
  for (int i = 0; i < 7; ++i) seven.append(i);
  // Every third element of 0..6 is kept (0, 3, 6); a factor of 1 or below keeps all.
  EXPECT_EQ(divideArraySizeBy(seven, 3), (QVariantList{0, 3, 6}));
  EXPECT_EQ(divideArraySizeBy(seven, 1), seven);
  EXPECT_EQ(divideArraySizeBy(seven, -4), seven);

  QVariantList ten;
  for (int i = 0; i < 10; ++i) ten.append(i);
  // Checks that the chunks follow one another without gaps and end at 10, returning their lengths.
  const auto sizes = [&](quint64 minSize, quint64 maxChunks) {
    QList<qsizetype> out;
    qsizetype expectedStart = 0;
    for (const n2::Range& r : splitArrayIntoChunksOfMinSize(ten, minSize, maxChunks)) {
      EXPECT_EQ(r.location, expectedStart);
      expectedStart = r.end();
      out.append(r.length);
    }
    EXPECT_EQ(expectedStart, 10);
    return out;
  };
  // With at most 3 chunks the last takes the remainder (3, 3, 4); a minimum of 4 makes 4, 4, 2; a
  // minimum above 10, or 0 or 1 chunk, gives one chunk.
  EXPECT_EQ(sizes(1, 3), (QList<qsizetype>{3, 3, 4}));
  EXPECT_EQ(sizes(1, 4), (QList<qsizetype>{3, 3, 3, 1}));
  EXPECT_EQ(sizes(1, 6), (QList<qsizetype>{2, 2, 2, 2, 2}));
  EXPECT_EQ(sizes(4, 3), (QList<qsizetype>{4, 4, 2}));
  EXPECT_EQ(sizes(0, 0), (QList<qsizetype>{10}));
  EXPECT_EQ(sizes(1, 1), (QList<qsizetype>{10}));
  EXPECT_EQ(sizes(100, 3), (QList<qsizetype>{10}));
  // An empty list still gives one empty range.
  EXPECT_EQ(splitArrayIntoChunksOfMinSize({}, 1, 3), (QList<n2::Range>{{0, 0}}));

  const QList<QVariantList> arrays = splitArrayIntoArraysOfMinSize(ten, 4, 3);
  ASSERT_EQ(arrays.size(), 3);
  EXPECT_EQ(arrays[2], (QVariantList{8, 9}));
}

TEST(ArraySets, IntersectionsAndEqualMaps) {
  // True when any element is shared; two empty lists share none.
  EXPECT_TRUE(intersectArray(texts({"a", "b"}), texts({"c", "b"})));
  EXPECT_FALSE(intersectArray(texts({"a"}), texts({"c"})));
  EXPECT_FALSE(intersectArray({}, {}));
  EXPECT_EQ(intersectionArray(texts({"a", "b", "a", "c"}), texts({"a", "c"})), texts({"a", "c"}));

  // Only maps that occur more than once are kept, once each; strings, even repeated, are not
  // counted.
  const QVariantList dicts{map("a", 1), map("a", 1), map("b", 2), map("a", 1), "a"};
  EXPECT_EQ(identicalDictionaries(dicts), QVariantList{map("a", 1)});
  EXPECT_TRUE(identicalDictionaries({map("a", 1), map("b", 1), "x", "x"}).isEmpty());
}

TEST(ArrayEdits, InPlace) {
  QVariantList list = texts({"b"});
  // "b" is already there and "a" comes in once.
  addUniqueObjectsFromArray(list, texts({"a", "b", "a"}));
  EXPECT_EQ(list, texts({"b", "a"}));

  replaceLasObjectWith(list, "z");
  EXPECT_EQ(list, texts({"b", "z"}));
  // An invalid value removes the last element instead of replacing it; on an empty list the value
  // is appended.
  replaceLasObjectWith(list, QVariant());
  EXPECT_EQ(list, texts({"b"}));
  QVariantList empty;
  replaceLasObjectWith(empty, "x");
  EXPECT_EQ(empty, texts({"x"}));

  addObjectIfNotNil(list, QVariant());
  // Only an invalid QVariant is skipped; 0 is added.
  addObjectIfNotNil(list, 0);
  EXPECT_EQ(list, (QVariantList{"b", 0}));
}
