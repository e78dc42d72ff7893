#pragma once
// Small helpers shared by the data, string, array and dictionary extensions. Private to the
// library.

#include <QString>
#include <QStringDecoder>
#include <QVariant>
#include <optional>

#include <QMetaType>

#include "foundation/Numbers.h"

namespace n2::detail {

// The bytes as UTF-8 text, or std::nullopt when they are not valid UTF-8. A leading byte-order
// mark is kept as a character, so the text always holds every byte.
inline std::optional<QString> strictUtf8(const char* bytes, qsizetype length) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                     QStringConverter::Flag::Stateless);
  QString text = decoder.decode(QByteArrayView(bytes, length));
  if (decoder.hasError()) return std::nullopt;
  return text;
}

inline std::optional<QString> strictUtf8(const QByteArray& bytes) {
  return strictUtf8(bytes.constData(), bytes.size());
}

// A copy in which every nested QVariantList, QVariantMap and QVariantHash is rebuilt, so no
// change at any level of the copy can reach the original. Defined in ArrayExtensions.cpp.
QVariant deepCopy(const QVariant& value);

// Every numeric type (booleans included): numbers of the platform's property lists and JSON are
// one kind whatever their width.
inline bool isNumberType(int metaTypeId) {
  return n2::isNumberType(metaTypeId, Booleans::AreNumbers);
}

}  // namespace n2::detail
