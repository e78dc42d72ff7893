// Property-list reader on arbitrary bytes: it must never crash, and whatever it accepts must
// write out and read back to an equal tree.
#include "foundation/PropertyList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  n2::PropertyListError error;
  const std::optional<QVariant> value = n2::PropertyList::fromXml(bytes, &error);
  if (!value) {
    if (error.message.isEmpty()) {
      std::fprintf(stderr, "refused without a reason\n");
      std::abort();
    }
    return 0;
  }
  const std::optional<QByteArray> xml = n2::PropertyList::toXml(*value, &error);
  if (!xml) {
    std::fprintf(stderr, "accepted tree does not write: %s\n", qPrintable(error.message));
    std::abort();
  }
  const std::optional<QVariant> back = n2::PropertyList::fromXml(*xml, &error);
  if (!back) {
    std::fprintf(stderr, "written tree does not read back: %s\n%s\n", qPrintable(error.message),
                 xml->constData());
    std::abort();
  }
  if (!n2::PropertyList::equal(*value, *back)) {
    std::fprintf(stderr, "round trip changed the tree:\n%s\n", xml->constData());
    std::abort();
  }
  return 0;
}
