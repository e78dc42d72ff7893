#pragma once
// The plug-in's own resources and its two text lookups (kit/Strings.h) on them: the
// user-interface table (window texts, alerts, CSV headers) and the report-language table
// (diagnostic and characteristic names). Main thread only (the bundle handle is a plain global).

#include "kit/PluginBundle.h"

namespace lsr {

// The plug-in bundle and its lookups, held by the kit; the plug-in entry sets the bundle at
// load, and until then every lookup yields its key.
using PluginTexts = kit::PluginBundle<struct LiverBundleTag>;
inline constexpr auto& pluginBundle = PluginTexts::bundle;
inline constexpr auto& setPluginBundle = PluginTexts::setBundle;
// `key` in the report-language table, read afresh at every call.
inline constexpr auto& reportLocalizedString = PluginTexts::reportLocalizedString;
// `key` in the user-interface language.
inline constexpr auto& localizedString = PluginTexts::localizedString;

}  // namespace lsr
