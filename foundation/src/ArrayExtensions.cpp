/*
 * Offers operations on QVariantList values: statistics, shuffles and random picks, JSON text
 * through the detail helpers, copies with elements removed, decimation and splitting into ranges,
 * set-like tests and edits in place. Equality is QVariant's operator== through contains and
 * indexOf, so the removal, duplicate and intersection functions scan the other list for each
 * element. Ordering goes through lessThan, which compares numbers as doubles and other values
 * through QVariant::compare, falling back to their text. detail::deepCopy rebuilds nested lists,
 * maps and hashes so the copy shares no container with its source.
 */
#include "foundation/ArrayExtensions.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

#include "ExtensionSupport.h"
#include "JsonText.h"

namespace n2::detail {

QVariant deepCopy(const QVariant& value) {
  // Lists, maps and hashes are rebuilt element by element, recursing into nested ones; every other
  // type is returned as it is.
  switch (value.metaType().id()) {
    case QMetaType::QVariantList: {
      QVariantList copy;
      const QVariantList list = value.toList();
      copy.reserve(list.size());
      for (const QVariant& element : list) copy.append(deepCopy(element));
      return copy;
    }
    case QMetaType::QVariantMap: {
      QVariantMap copy;
      const QVariantMap map = value.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it) copy.insert(it.key(), deepCopy(*it));
      return copy;
    }
    case QMetaType::QVariantHash: {
      QVariantHash copy;
      const QVariantHash hash = value.toHash();
      for (auto it = hash.cbegin(); it != hash.cend(); ++it) copy.insert(it.key(), deepCopy(*it));
      return copy;
    }
    default:
      return value;  // values are copied on write, so sharing them is safe
  }
}

}  // namespace n2::detail

namespace n2::array {
namespace {

bool isNumber(const QVariant& v) {
  return detail::isNumberType(v.metaType().id());
}

// The elements' own ordering: numbers by value, texts as texts, anything else as Qt orders it
// and, when Qt cannot, by its text form.
bool lessThan(const QVariant& a, const QVariant& b) {
  // Two numbers compare as doubles whatever their types, so an int 2 orders before a double 2.5.
  if (isNumber(a) && isNumber(b)) return a.toDouble() < b.toDouble();
  const QPartialOrdering order = QVariant::compare(a, b);
  if (order == QPartialOrdering::Unordered) return a.toString() < b.toString();
  return order == QPartialOrdering::Less;
}

}  // namespace

// ---- Statistics

std::optional<QVariantList> reduceArrayByMovingAverageOfPeriod(const QVariantList& list,
                                                               int period) {
  // Fails for a period below 1 or a list shorter than the period. The last chunk may be shorter
  // yet is still divided by the full period: [1,2,3,4,5] with period 2 gives 1.5, 3.5 and 2.5.
  if (period < 1 || list.size() < period) return std::nullopt;
  QVariantList averages;
  for (qsizetype start = 0; start < list.size(); start += period) {
    double sum = 0;
    const qsizetype end = std::min<qsizetype>(start + period, list.size());
    for (qsizetype i = start; i < end; ++i) sum += list[i].toDouble();
    averages.append(sum / period);
  }
  return averages;
}

QVariant medianNumberFromNumbersArray(const QVariantList& list) {
  if (list.isEmpty()) return {};
  QVariantList sorted = list;
  // Sorts in descending order and takes the element at size/2, so an even count yields the lower
  // middle value: [1,2,3,4] becomes [4,3,2,1] and index 2 gives 2; [1,2,3] gives 2. The element
  // itself is returned, never an average.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const QVariant& a, const QVariant& b) { return lessThan(b, a); });
  return sorted[sorted.size() / 2];
}

qsizetype indexOfSmallestValue(const QVariantList& list) {
  // An empty list gives 0; ties keep the earliest index because the test is strict, and a value
  // that does not convert counts as 0.
  qsizetype best = 0;
  for (qsizetype i = 1; i < list.size(); ++i) {
    if (list[i].toDouble() < list[best].toDouble()) best = i;
  }
  return best;
}

// ---- Random

QVariantList randomizedArray(const QVariantList& list) {
  QVariantList shuffled = list;
  QRandomGenerator* random = QRandomGenerator::system();
  // Fisher–Yates shuffle: each position i is swapped with a position drawn evenly from i to the
  // end, using the system random generator.
  for (qsizetype i = 0; i < shuffled.size(); ++i) {
    const qsizetype j = i + qsizetype(random->bounded(quint64(shuffled.size() - i)));
    shuffled.swapItemsAt(i, j);
  }
  return shuffled;
}

QVariant randomObject(const QVariantList& list) {
  if (list.isEmpty()) return {};
  return list[qsizetype(QRandomGenerator::system()->bounded(quint64(list.size())))];
}

// ---- JSON

std::optional<QString> arrayAsJSONwithOptions(const QVariantList& list, unsigned options) {
  return detail::writeJson(list, options, "-[NSArray(N2) arrayAsJSONwithOptions:]");
}

std::optional<QString> arrayAsString(const QVariantList& list) {
  return arrayAsJSONwithOptions(list, 0);
}

std::optional<QVariant> arrayFromJSON(const QString& text, unsigned options) {
  return detail::readJson(text, options);
}

std::optional<QVariant> arrayFromString(const QString& text) {
  // Reads with mutable containers, unlike arrayFromJSON called with other options.
  return arrayFromJSON(text, json::kMutableContainers);
}

// ---- Copies

QVariantList reversedArray(const QVariantList& list) {
  QVariantList reversed(list.crbegin(), list.crend());
  return reversed;
}

QVariantList arrayByRemovingObject(const QVariantList& list, const QVariant& value) {
  // An invalid value leaves the list as it is; otherwise every element equal to it is dropped.
  if (!value.isValid()) return list;
  QVariantList out;
  for (const QVariant& element : list) {
    if (element != value) out.append(element);
  }
  return out;
}

QVariantList arrayByRemovingObjectFirstOccurenceOf(const QVariantList& list,
                                                   const QVariant& value) {
  if (!value.isValid()) return list;
  QVariantList out = list;
  const qsizetype at = out.indexOf(value);
  if (at >= 0) out.removeAt(at);
  return out;
}

QVariantList arrayByRemovingObjectAtIndex(const QVariantList& list, qsizetype index) {
  QVariantList out = list;
  // An index out of range returns an unchanged copy.
  if (index >= 0 && index < out.size()) out.removeAt(index);
  return out;
}

QVariantList arrayByRemovingObjectsFromArray(const QVariantList& list, const QVariantList& other) {
  QVariantList out;
  for (const QVariant& element : list) {
    if (!other.contains(element)) out.append(element);
  }
  return out;
}

QVariantList arrayByRemovingDuplicates(const QVariantList& list) {
  QVariantList out;
  for (const QVariant& element : list) {
    if (!out.contains(element)) out.append(element);
  }
  return out;
}

QVariantList deepMutableCopy(const QVariantList& list) {
  return detail::deepCopy(list).toList();
}

// ---- Decimation and chunks

QVariantList divideArraySizeBy(const QVariantList& list, int n) {
  // Below 2 the list is returned unchanged; otherwise every n-th element from index 0 is kept, so
  // 7 elements with n = 3 keep indices 0, 3 and 6.
  if (n < 2) return list;
  QVariantList out;
  for (qsizetype i = 0; i < list.size(); i += n) out.append(list[i]);
  return out;
}

QList<Range> splitArrayIntoChunksOfMinSize(const QVariantList& list, quint64 minSize,
                                           quint64 maxChunks) {
  const quint64 count = quint64(list.size());
  const quint64 m = std::max<quint64>(maxChunks, 1);
  const quint64 s = std::max<quint64>(minSize, 1);
  // The chunk size is the larger of minSize and count/maxChunks rounded, both at least 1: 10
  // elements, minSize 2, maxChunks 3 give round(3.33) = 3, so ranges {0,3}, {3,3} and then {6,4}.
  const quint64 size = std::max<quint64>(s, quint64(std::round(double(count) / double(m))));
  QList<Range> ranges;
  // An empty list yields one empty range rather than none, so splitArrayIntoArraysOfMinSize
  // returns one empty array.
  if (count == 0) return {Range{0, 0}};
  quint64 at = 0;
  while (at < count) {
    // The last chunk allowed takes every remaining element, which is why it can be longer than the
    // others.
    if (quint64(ranges.size()) + 1 == m) {
      ranges.append({qsizetype(at), qsizetype(count - at)});
      break;
    }
    const quint64 length = std::min(size, count - at);
    ranges.append({qsizetype(at), qsizetype(length)});
    at += length;
  }
  return ranges;
}

QList<QVariantList> splitArrayIntoArraysOfMinSize(const QVariantList& list, quint64 minSize,
                                                  quint64 maxArrays) {
  QList<QVariantList> arrays;
  for (const Range& r : splitArrayIntoChunksOfMinSize(list, minSize, maxArrays)) {
    arrays.append(list.mid(r.location, r.length));
  }
  return arrays;
}

// ---- Set-like tests

bool intersectArray(const QVariantList& list, const QVariantList& other) {
  return std::any_of(list.cbegin(), list.cend(),
                     [&other](const QVariant& v) { return other.contains(v); });
}

QVariantList intersectionArray(const QVariantList& list, const QVariantList& other) {
  QVariantList out;
  for (const QVariant& element : list) {
    // Keeps elements in the order of `list`, each value once, even when `list` repeats it.
    if (other.contains(element) && !out.contains(element)) out.append(element);
  }
  return out;
}

QVariantList identicalDictionaries(const QVariantList& list) {
  // Positions stand in for object identity: a value list has no shared objects.
  const auto isMap = [](const QVariant& v) {
    return v.metaType().id() == QMetaType::QVariantMap ||
           v.metaType().id() == QMetaType::QVariantHash;
  };
  QVariantList out;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (!isMap(list[i])) continue;
    // A map or hash is kept when an equal one stands at another position, and added once: [A, B,
    // A] with equal A maps gives [A].
    for (qsizetype j = 0; j < list.size(); ++j) {
      if (j == i || !isMap(list[j]) || list[j] != list[i]) continue;
      if (!out.contains(list[i])) out.append(list[i]);
      break;
    }
  }
  return out;
}

// ---- Edits in place

void addUniqueObjectsFromArray(QVariantList& list, const QVariantList& other) {
  for (const QVariant& element : other) {
    if (!list.contains(element)) list.append(element);
  }
}

void replaceLasObjectWith(QVariantList& list, const QVariant& value) {
  // The last element goes even when `value` is invalid, so an invalid value only shortens the
  // list; on an empty list a valid value is simply appended.
  if (!list.isEmpty()) list.removeLast();
  if (value.isValid()) list.append(value);
}

void addObjectIfNotNil(QVariantList& list, const QVariant& value) {
  if (value.isValid()) list.append(value);
}

}  // namespace n2::array
