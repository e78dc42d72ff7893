#pragma once
// The plug-in's own resources and its two text lookups (kit/Strings.h) on them: the
// user-interface table and the report-language table. Main thread only (the bundle handle is a
// plain global).

#include <QString>

#include "foundation/Bundle.h"

namespace psr {

// The plug-in bundle (the folder holding the "<language>.lproj" tables). The plug-in entry sets
// it at load; until then it is an invalid bundle and every lookup yields its key.
const n2::Bundle& pluginBundle();
void setPluginBundle(const n2::Bundle& bundle);

// The table of the report language: the plug-in's "<language>.lproj" named by the user default
// kit::kReportLanguageKey when that is a plain name of an existing language folder, otherwise the
// plug-in bundle's own table. Read at every call, so a change of report language shows at once.
n2::Bundle reportLanguageBundle();
// `key` in the report-language table; a key without entry comes back unchanged.
QString reportLocalizedString(const QString& key);

// `key` in the user-interface language: the first of the default locale's UI languages that the
// plug-in has a folder for, else the bundle's own table; a key without entry comes back unchanged.
QString localizedString(const QString& key);

}  // namespace psr
