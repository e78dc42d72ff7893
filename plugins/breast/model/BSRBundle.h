#pragma once
// The plug-in's own resources and its two text lookups: the user-interface table and the
// report-language table. Main thread only (the bundle handle is a plain global).

#include <QString>

#include "foundation/Bundle.h"

namespace bsr {

// The plug-in bundle (the folder holding the "<language>.lproj" tables). The plug-in entry sets
// it at load; until then every lookup yields its key.
const n2::Bundle& pluginBundle();
void setPluginBundle(const n2::Bundle& bundle);

// `key` in the table of the report language (the user default
// "TandryPreferedLanguageForReports"), else in the plug-in's own table; read at every call, so a
// change of report language shows at once. A key without entry comes back unchanged.
QString reportLocalizedString(const QString& key);

// `key` in the user-interface language of the plug-in bundle; a key without entry comes back
// unchanged.
QString localizedString(const QString& key);

}  // namespace bsr
