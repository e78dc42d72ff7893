// Any bytes as JSON text: the readers never crash, and whatever they accept the writers write
// back as text that reads again to the same value.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/ArrayExtensions.h"
#include "foundation/DictionaryExtensions.h"
#include "foundation/Log.h"
#include "foundation/StringExtensions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    n2::setLogSink([](const QString&) {});
    return true;
  }();
  (void)quiet;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

  (void)n2::string::JSON(text);
  (void)n2::string::valueForJSONKey(text, QStringLiteral("k"));
  (void)n2::dict::dictionaryFromString(text);
  const std::optional<QVariant> value =
      n2::array::arrayFromJSON(text, n2::json::kReadFragmentsAllowed);
  if (!value) return 0;

  std::optional<QString> written;
  if (value->metaType().id() == QMetaType::QVariantMap) {
    written = n2::dict::dictionaryAsString(value->toMap());
  } else if (value->metaType().id() == QMetaType::QVariantList) {
    written = n2::array::arrayAsJSONwithOptions(value->toList(), n2::json::kPrettyPrinted);
  } else {
    return 0;
  }
  if (!written) std::abort();  // parsed JSON must always be writable
  const std::optional<QVariant> again = n2::array::arrayFromString(*written);
  if (!again || *again != *value) std::abort();
  return 0;
}
