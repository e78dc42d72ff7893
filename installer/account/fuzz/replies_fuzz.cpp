// Reply bodies from the network: decoding to parts, the answer and its JSON must never crash.

#include "account/Registration.h"

#include "foundation/DictionaryExtensions.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto parts = quillon::Registration::decodeReply(body);
  const auto answer = quillon::Registration::stringFromEncodedArray(parts);
  if (answer) n2::dict::dictionaryFromString(*answer);
  // The same bytes as the text a server scrambled.
  const auto wrapped = quillon::Registration::decodeReply(
      quillon::Registration::encodeReply(QString::fromUtf8(body)));
  quillon::Registration::stringFromEncodedArray(wrapped);
  return 0;
}
