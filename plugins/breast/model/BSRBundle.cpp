/*
 * Holds the plug-in's bundle in one function-local static and finds texts in it two ways: by the
 * report language saved in user defaults, or by the system's user-interface languages in order of
 * preference. Both lookups go through pluginBundle(), so they read whatever bundle setPluginBundle
 * last copied in.
 */
#include "BSRBundle.h"

#include <QLocale>

#include "foundation/UserDefaults.h"

namespace bsr {

namespace {
// Built on first use, so a lookup made before setPluginBundle reads a default-constructed bundle;
// setPluginBundle copies over this one object.
n2::Bundle& bundleStorage() {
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

// Reads the setting again at every call, so a change of report language applies to the very next
// lookup; the language's table is the one languageBundleOrSelf picks for that name.
QString reportLocalizedString(const QString& key) {
  const QString language =
      n2::UserDefaults::standard().stringForKey(QStringLiteral("TandryPreferedLanguageForReports"));
  return pluginBundle().languageBundleOrSelf(language).localizedString(key);
}

QString localizedString(const QString& key) {
  const n2::Bundle& bundle = pluginBundle();
  // Languages are tried in preference order, each first as its full tag with '_' and then as its
  // primary subtag: "fr-CA" tries "fr_CA", then "fr". The first language table found answers, even
  // if it lacks the key; with none found, the bundle's own table answers.
  for (const QString& tag : QLocale().uiLanguages()) {
    for (const QString& name : {QString(tag).replace(QLatin1Char('-'), QLatin1Char('_')),
                                tag.section(QLatin1Char('-'), 0, 0)}) {
      if (auto language = bundle.languageBundle(name)) return language->localizedString(key);
    }
  }
  return bundle.localizedString(key);
}

}  // namespace bsr
