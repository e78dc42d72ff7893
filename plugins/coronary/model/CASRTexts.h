#pragma once
// The plug-in's two text lookups: the report-language table (finding texts: types, grades,
// "Stent") and the user-interface table (list names and capacity alerts). Both read the
// plug-in bundle's "<language>.lproj/Localizable.strings"; a key without entry comes back
// unchanged. Main thread only (the bundle handle is a plain global).

#include <QString>

#include "foundation/Bundle.h"

namespace casr {

// The plug-in bundle; the plug-in entry sets it at load. Until then every lookup yields its key.
const n2::Bundle& pluginBundle();
void setPluginBundle(const n2::Bundle& bundle);

// The kit's two lookups (kit/Strings.h) in the plug-in bundle: `key` in the report language
// (read afresh at every call) and in the user-interface language.
QString reportLocalizedString(const QString& key);
QString localizedString(const QString& key);

}  // namespace casr
