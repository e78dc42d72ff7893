#pragma once
// The plug-in's own resources and its two text lookups (kit/Strings.h) on them: the
// user-interface table (window texts, alerts, CSV headers) and the report-language table
// (diagnostic and characteristic names). Main thread only (the bundle handle is a plain global).

#include <QString>

#include "foundation/Bundle.h"

namespace lsr {

// The plug-in bundle (the folder holding the "<language>.lproj" tables). The plug-in entry sets
// it at load; until then it is an invalid bundle and every lookup yields its key.
const n2::Bundle& pluginBundle();
void setPluginBundle(const n2::Bundle& bundle);

// `key` in the report-language table, read afresh at every call; a key without entry comes back
// unchanged.
QString reportLocalizedString(const QString& key);
// `key` in the user-interface language; a key without entry comes back unchanged.
QString localizedString(const QString& key);

}  // namespace lsr
