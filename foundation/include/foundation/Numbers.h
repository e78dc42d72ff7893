#pragma once
// Whether a value is a number, one answer for the whole system. Values come from property lists,
// JSON, user defaults and bindings, which carry numbers in QVariants of any integer or real type
// (the width says nothing about meaning); texts that look like numbers are not numbers.
//
// Booleans: property lists and JSON keep them apart from numbers, but compare them as 0 and 1,
// and a control showing a number may be handed one. Each caller says which it means.
// Pure functions; any thread.

#include <QMetaType>
#include <QVariant>
#include <optional>

namespace n2 {

enum class Booleans { AreNotNumbers, AreNumbers };

// Any integer type (char types included) or real type; booleans as asked.
bool isNumberType(int metaTypeId, Booleans booleans = Booleans::AreNotNumbers);
inline bool isNumber(const QVariant& value, Booleans booleans = Booleans::AreNotNumbers) {
  return isNumberType(value.metaType().id(), booleans);
}
// Whether the number is of a real type (float or double).
bool isRealNumberType(int metaTypeId);

// The number as a finite double; std::nullopt for anything that is not a number (booleans
// included), and for NaN and the infinities.
std::optional<double> finiteNumber(const QVariant& value);

// The number when it is a whole number from 0 to `maximum`, whatever its type (a real must be
// integral); std::nullopt otherwise. For codes and counts read from outside input.
std::optional<quint64> wholeNumber(const QVariant& value, quint64 maximum = 1'000'000'000'000'000);

}  // namespace n2
