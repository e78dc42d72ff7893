// Property-list reader on arbitrary bytes: it must never crash, and whatever it accepts must
// write out and read back to an equal tree. Read as a saved state (repeated keys reported), it
// accepts the same bytes and, where no key is repeated, gives the same tree; a written tree
// repeats no key.
#include "foundation/PropertyList.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  n2::PropertyListError error;
  const std::optional<QVariant> value = n2::PropertyList::fromXml(bytes, &error);
  n2::PropertyListReading reading;
  const std::optional<QVariant> reported = n2::PropertyList::fromXml(bytes, nullptr, &reading);
  if (reported.has_value() != value.has_value()) {
    std::fprintf(stderr, "accepted by one reading only\n");
    std::abort();
  }
  if (value && !reading.hasRepeatedKeys() && !n2::PropertyList::equal(*value, *reported)) {
    std::fprintf(stderr, "a reading without repeated keys gave another tree\n");
    std::abort();
  }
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
  if (!n2::PropertyList::fromXml(*xml, nullptr, &reading) || reading.hasRepeatedKeys()) {
    std::fprintf(stderr, "a written tree repeats a key:\n%s\n", xml->constData());
    std::abort();
  }
  return 0;
}
