// Downloaded blobs before they are unarchived: gunzip must stop at its cap and at bad input.

#include "account/Gzip.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto out = quillon::gunzip(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                   1024 * 1024);
  if (out && out->size() > 1024 * 1024) __builtin_trap();
  return 0;
}
