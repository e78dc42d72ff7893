/*
 * Classifies QVariant metatype ids as numbers and takes numbers out of variants only when that is
 * exact: finiteNumber drops NaN and infinities, and wholeNumber accepts only non-negative integral
 * values up to the caller's maximum.
 */
#include "foundation/Numbers.h"

#include <cmath>

namespace n2 {

bool isNumberType(int metaTypeId, Booleans booleans) {
  switch (metaTypeId) {
    case QMetaType::Bool:
      // Booleans count as numbers only when the caller says so.
      return booleans == Booleans::AreNumbers;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
      return true;
    default:
      return false;
  }
}

bool isRealNumberType(int metaTypeId) {
  return metaTypeId == QMetaType::Double || metaTypeId == QMetaType::Float;
}

std::optional<double> finiteNumber(const QVariant& value) {
  if (!isNumber(value)) return std::nullopt;
  const double d = value.toDouble();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<quint64> wholeNumber(const QVariant& value, quint64 maximum) {
  const int type = value.metaType().id();
  if (!isNumberType(type)) return std::nullopt;
  if (isRealNumberType(type)) {
    const double d = value.toDouble();
    // 3.0 gives 3; 3.5, -1.0, NaN and values past `maximum` give nullopt.
    if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d > double(maximum))
      return std::nullopt;
    return quint64(d);
  }
  if (type == QMetaType::ULongLong || type == QMetaType::ULong || type == QMetaType::UInt ||
      type == QMetaType::UShort || type == QMetaType::UChar) {
    const qulonglong u = value.toULongLong();
    if (u > maximum) return std::nullopt;
    return quint64(u);
  }
  const qlonglong v = value.toLongLong();
  // Negatives are refused before the cast, which would otherwise turn -1 into a huge value.
  if (v < 0 || quint64(v) > maximum) return std::nullopt;
  return quint64(v);
}

}  // namespace n2
