// Any bytes through the three base64 decoders: no crash, and every encoder's text decodes back
// to the bytes it was made from.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/DataExtensions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace n2::data;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString latin1 = QString::fromLatin1(bytes);
  const QString utf8 = QString::fromUtf8(bytes);

  (void)dataWithBase64(latin1);
  (void)dataWithBase64(utf8);
  (void)dataWithBase64EncodedString(latin1);
  (void)dataWithBase64EncodedString(utf8);
  (void)base64Decoded(bytes);

  if (dataWithBase64(base64(bytes)).value_or(QByteArray()) != bytes && !bytes.isEmpty()) {
    std::abort();
  }
  const uint lineLength = size > 0 ? data[0] : 0;
  if (dataWithBase64EncodedString(base64EncodingWithLineLength(bytes, lineLength)) != bytes) {
    std::abort();
  }
  if (base64Decoded(base64Encoded(bytes).toLatin1()) != bytes) std::abort();
  return 0;
}
