// Any bytes as hexadecimal, percent-escaped and entity-escaped text: no crash, and each
// encoder's text decodes back to its input.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/DataExtensions.h"
#include "foundation/StringEscaping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace n2;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString utf8 = QString::fromUtf8(bytes);

  (void)data::dataWithHex(utf8);
  (void)data::dataWithHex(QString::fromLatin1(bytes));
  if (size >= 2) (void)data::hex2char(reinterpret_cast<const char*>(data));
  if (data::dataWithHex(data::hex(bytes)) != bytes) std::abort();
  if (data::dataWithHex(data::hexStringValue(bytes)) != bytes) std::abort();

  (void)string::urlDecodedString(utf8);
  // Percent-encoding stops at a zero character, so the round trip holds for texts without one.
  if (!utf8.contains(QChar(0)) &&
      string::urlDecodedString(string::urlEncodedString(utf8)) != utf8) {
    std::abort();
  }
  (void)string::xmlUnescapedString(utf8);
  if (string::xmlUnescapedString(string::xmlEscapedString(utf8)) != utf8) std::abort();
  return 0;
}
