#pragma once
// The plug-in's two text lookups: the report-language table (finding texts: types, grades,
// "Stent") and the user-interface table (list names and capacity alerts). Both read the
// plug-in bundle's "<language>.lproj/Localizable.strings"; a key without entry comes back
// unchanged. Main thread only (the bundle handle is a plain global).

#include "kit/PluginBundle.h"

namespace casr {

// The plug-in bundle and its lookups, held by the kit; the plug-in entry sets the bundle at
// load, and until then every lookup yields its key.
using PluginTexts = kit::PluginBundle<struct CoronaryBundleTag>;
inline constexpr auto& pluginBundle = PluginTexts::bundle;
inline constexpr auto& setPluginBundle = PluginTexts::setBundle;
// `key` in the report-language table, read afresh at every call.
inline constexpr auto& reportLocalizedString = PluginTexts::reportLocalizedString;
// `key` in the user-interface language.
inline constexpr auto& localizedString = PluginTexts::localizedString;

}  // namespace casr
