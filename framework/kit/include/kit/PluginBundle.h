#pragma once
// One plug-in's bundle handle (the folder holding its "<language>.lproj" tables) and the two
// text lookups of kit/Strings.h on it. Each plug-in names its own instantiation with a tag type
// of its own, so two plug-ins in one process never share a handle:
//
//   namespace psr {
//   using Texts = kit::PluginBundle<struct ProstateBundleTag>;
//   inline constexpr auto& localizedString = Texts::localizedString;
//   }
//
// The plug-in entry sets the bundle at load; until then it is an invalid bundle and every lookup
// yields its key. Main thread only (the handle is a plain global).

#include <QLocale>
#include <QString>

#include "foundation/Bundle.h"
#include "kit/Strings.h"

namespace kit {

template <class Tag>
class PluginBundle {
 public:
  static const n2::Bundle& bundle() { return storage(); }
  static void setBundle(const n2::Bundle& bundle) { storage() = bundle; }

  // The table of the report language (see kit::reportLanguageBundle), read at every call.
  static n2::Bundle reportLanguageBundle() { return kit::reportLanguageBundle(storage()); }
  // `key` in the report-language table; a key without entry comes back unchanged.
  static QString reportLocalizedString(const QString& key) {
    return kit::reportLocalizedString(storage(), key);
  }
  // The locale of the report language: how a report's numbers read (its decimal separator).
  static QLocale reportLocale() { return QLocale(kit::effectiveReportLanguage(storage())); }
  // `key` in the user-interface language; a key without entry comes back unchanged.
  static QString localizedString(const QString& key) {
    return kit::localizedString(storage(), key);
  }

 private:
  static n2::Bundle& storage() {
    static n2::Bundle handle;
    return handle;
  }
};

}  // namespace kit
