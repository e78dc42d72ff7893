#pragma once
// The installer's texts: looked up in the main bundle's string table with the English text as
// the key, so a missing translation shows the English text.

#include <QString>

#include "foundation/Bundle.h"

namespace quillon {

inline QString localized(const char* text) {
  return n2::Bundle::main().localizedString(QString::fromUtf8(text));
}

}  // namespace quillon
