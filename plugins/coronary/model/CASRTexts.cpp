/*
 * Holds the plug-in bundle in a function-local static and looks keys up in it: the report table by
 * the language stored in user defaults, and the interface table by the first system interface
 * language for which the bundle has a table.
 */
#include "CASRTexts.h"

#include <QLocale>

#include "foundation/UserDefaults.h"

namespace casr {

namespace {
n2::Bundle& bundleStorage() {
  // Created on first use, so lookups made before setPluginBundle use a default-constructed bundle.
  static n2::Bundle bundle;
  return bundle;
}
}  // namespace

const n2::Bundle& pluginBundle() {
  return bundleStorage();
}

void setPluginBundle(const n2::Bundle& bundle) {
  bundleStorage() = bundle;
}

QString reportLocalizedString(const QString& key) {
  const QString language =
      n2::UserDefaults::standard().stringForKey(QStringLiteral("TandryPreferedLanguageForReports"));
  return pluginBundle().languageBundleOrSelf(language).localizedString(key);
}

QString localizedString(const QString& key) {
  // A tag such as "de-CH" is cut to "de"; the first tag with a language bundle decides, and
  // otherwise the bundle's own table is used.
  for (const QString& tag : QLocale().uiLanguages()) {
    if (auto language = pluginBundle().languageBundle(tag.section(QLatin1Char('-'), 0, 0)))
      return language->localizedString(key);
  }
  return pluginBundle().localizedString(key);
}

}  // namespace casr
