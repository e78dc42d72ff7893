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

// `key` in the report language: the user default "TandryPreferedLanguageForReports" names the
// language folder, read afresh at every call; the bundle's own table when that folder is
// missing or the name is not a plain folder name.
QString reportLocalizedString(const QString& key);

// `key` in the user-interface language (the first of the locale's UI languages that the bundle
// has a folder for, else the bundle's own table).
QString localizedString(const QString& key);

}  // namespace casr
