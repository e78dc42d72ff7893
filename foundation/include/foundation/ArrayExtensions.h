#pragma once
// Operations on lists of values (QVariantList): statistics over numbers, shuffling, JSON text,
// copies with elements removed, deep copies, decimation and chunks, set-like tests, and three
// edits in place.
//
// Numbers are read as doubles. "Equal" is QVariant equality (numbers compare by value across
// integer and real types, containers element by element). Results are new lists; "no result"
// is std::nullopt or an invalid QVariant as each function says. Reentrant; no function throws.

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

#include "foundation/JsonOptions.h"
#include "foundation/Range.h"

namespace n2::array {

// ---- Statistics

// Averages of consecutive blocks of `period` elements; a last shorter block is still divided by
// `period` ([1, 2, 3, 4, 5] with 2 gives [1.5, 3.5, 2.5]). std::nullopt when period < 1 or the
// list has fewer than `period` elements.
std::optional<QVariantList> reduceArrayByMovingAverageOfPeriod(const QVariantList& list,
                                                               int period);
// The element at index count / 2 of the elements sorted in descending order (so the lower of
// the two middle values of an even count); invalid QVariant for an empty list.
QVariant medianNumberFromNumbersArray(const QVariantList& list);
// Index of the first smallest value; 0 for an empty list.
qsizetype indexOfSmallestValue(const QVariantList& list);

// ---- Random

// The elements in random order (each permutation equally likely).
QVariantList randomizedArray(const QVariantList& list);
// An element chosen uniformly; invalid QVariant for an empty list.
QVariant randomObject(const QVariantList& list);

// ---- JSON (options in foundation/JsonOptions.h)

// std::nullopt, with a log line, when the list holds a value JSON cannot carry (a date, data,
// NaN, an infinity or any other non-JSON type).
std::optional<QString> arrayAsJSONwithOptions(const QVariantList& list, unsigned options);
std::optional<QString> arrayAsString(const QVariantList& list);  // options 0
// The parsed value whatever its kind (an object gives a QVariantMap); std::nullopt for text that
// is no JSON. A top-level scalar needs json::kReadFragmentsAllowed.
std::optional<QVariant> arrayFromJSON(const QString& text, unsigned options);
std::optional<QVariant> arrayFromString(const QString& text);  // options kMutableContainers

// ---- Copies

QVariantList reversedArray(const QVariantList& list);
// Without every element equal to `value`; an invalid `value` removes nothing.
QVariantList arrayByRemovingObject(const QVariantList& list, const QVariant& value);
// Without the first element equal to `value`; an invalid `value` removes nothing.
QVariantList arrayByRemovingObjectFirstOccurenceOf(const QVariantList& list, const QVariant& value);
// Without the element at `index`; an index outside the list removes nothing.
QVariantList arrayByRemovingObjectAtIndex(const QVariantList& list, qsizetype index);
QVariantList arrayByRemovingObjectsFromArray(const QVariantList& list, const QVariantList& other);
// First occurrences in their order.
QVariantList arrayByRemovingDuplicates(const QVariantList& list);
// A copy in which every nested list and map is a copy of its own, so no change to any level of
// the result can reach `list`.
QVariantList deepMutableCopy(const QVariantList& list);

// ---- Decimation and chunks

// The list itself for n < 2, else the elements at 0, n, 2n, ...
QVariantList divideArraySizeBy(const QVariantList& list, int n);
// Consecutive ranges covering the list: size max(minSize, round(count / maxChunks)), the
// last of `maxChunks` ranges taking all that is left (0 counts as 1 for both arguments). An
// empty list gives one empty range at 0.
QList<Range> splitArrayIntoChunksOfMinSize(const QVariantList& list, quint64 minSize,
                                           quint64 maxChunks);
QList<QVariantList> splitArrayIntoArraysOfMinSize(const QVariantList& list, quint64 minSize,
                                                  quint64 maxArrays);

// ---- Set-like tests

bool intersectArray(const QVariantList& list, const QVariantList& other);
// Elements of `list` equal to an element of `other`, each once, in the order of `list`.
QVariantList intersectionArray(const QVariantList& list, const QVariantList& other);
// For every group of at least two equal maps at different positions, the first member (in list
// order) once. Elements that are not maps never match.
QVariantList identicalDictionaries(const QVariantList& list);

// ---- Edits in place

// Appends, in order, each element of `other` not yet in `list` (repeats appended once).
void addUniqueObjectsFromArray(QVariantList& list, const QVariantList& other);
// Removes the last element (if any), then appends `value` when it is valid.
void replaceLasObjectWith(QVariantList& list, const QVariant& value);
// Appends `value` when it is valid.
void addObjectIfNotNil(QVariantList& list, const QVariant& value);

}  // namespace n2::array
