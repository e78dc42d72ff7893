#pragma once
// The plug-in's own resources and its two text lookups: the user-interface table and the
// report-language table. Main thread only (the bundle handle is a plain global).

#include "kit/PluginBundle.h"

namespace bsr {

// The plug-in bundle and its lookups, held by the kit; the plug-in entry sets the bundle at
// load, and until then every lookup yields its key.
using PluginTexts = kit::PluginBundle<struct BreastBundleTag>;
inline constexpr auto& pluginBundle = PluginTexts::bundle;
inline constexpr auto& setPluginBundle = PluginTexts::setBundle;
// `key` in the report-language table, read afresh at every call.
inline constexpr auto& reportLocalizedString = PluginTexts::reportLocalizedString;
// `key` in the user-interface language.
inline constexpr auto& localizedString = PluginTexts::localizedString;

}  // namespace bsr
