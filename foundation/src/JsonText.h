#pragma once
// JSON text to and from QVariant trees, with the failure rules of the extensions: values JSON
// cannot hold (dates, data, NaN, infinities, other types) make the writer fail with a log line
// naming `where`; text that is no JSON makes the reader fail quietly. Private to the library.

#include <QString>
#include <QVariant>
#include <optional>

namespace n2::detail {

// Options as in foundation/JsonOptions.h.
std::optional<QString> writeJson(const QVariant& value, unsigned options, const char* where);
std::optional<QVariant> readJson(const QString& text, unsigned options);

}  // namespace n2::detail
