// Preference archives downloaded from the account: the strict reader must refuse without
// crashing, looping or growing without bound.

#include "account/KeyedArchive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QString error;
  quillon::KeyedArchive::unarchiveObjectWithData(
      QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
  return 0;
}
