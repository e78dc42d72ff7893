#pragma once
// Filling the placeholders of a translated text. Formats come from string tables, which
// translators edit, so they are never handed to printf or QString::arg: a format with fewer,
// more or other placeholders than expected gives a readable text and nothing else.
//
//   %@  %d  %i  %u  (also with the length modifiers l, ll, h)   the next value, in order
//   %1$@  %2$d ...                                               value n (1-based), by position,
//                                                                so a translation may reorder
//   %%                                                           a percent sign
// A placeholder without a value becomes empty; anything else after '%' stays as written.
// Values are inserted as they are: a value that itself holds "%@" is not filled again.
// Pure function; any thread.

#include <QString>
#include <QStringList>

namespace kit {

QString fillFormat(const QString& format, const QStringList& values);

// The same with whole numbers (written in the C locale, as "%d" does).
QString fillFormat(const QString& format, std::initializer_list<qint64> values);

}  // namespace kit
