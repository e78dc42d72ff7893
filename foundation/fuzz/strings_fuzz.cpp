// String-table parser on arbitrary bytes: it must never crash, and a table it accepts must
// hold the same entries when written back in the quoted syntax and parsed again.
#include "foundation/Bundle.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString quoted(const QString& text) {
  QString out = QStringLiteral("\"");
  for (QChar c : text) {
    if (c == u'"' || c == u'\\') {
      out += u'\\';
      out += c;
    } else if (c.unicode() < 0x20 || c.unicode() >= 0x7f) {
      out += QStringLiteral("\\U%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    } else {
      out += c;
    }
  }
  return out + u'"';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QString error;
  const auto table = n2::parseStringsFile(bytes, &error);
  if (!table) {
    if (error.isEmpty()) {
      std::fprintf(stderr, "refused without a reason\n");
      std::abort();
    }
    return 0;
  }
  QString text;
  for (auto it = table->cbegin(); it != table->cend(); ++it) {
    text += quoted(it.key()) + QStringLiteral(" = ") + quoted(it.value()) + QStringLiteral(";\n");
  }
  const auto back = n2::parseStringsFile(text.toUtf8(), &error);
  if (!back || *back != *table) {
    std::fprintf(stderr, "written table does not read back: %s\n", qPrintable(error));
    std::abort();
  }
  return 0;
}
