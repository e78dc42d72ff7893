#include "kit/Strings.h"

#include <QLocale>

#include "foundation/UserDefaults.h"

namespace kit {

QString reportLanguage() {
  return n2::UserDefaults::standard().stringForKey(kReportLanguageKey);
}

n2::Bundle reportLanguageBundle(const n2::Bundle& bundle) {
  // The setting is outside input; the bundle accepts only a plain name of an existing folder.
  return bundle.languageBundleOrSelf(reportLanguage());
}

QString reportLocalizedString(const n2::Bundle& bundle, const QString& key) {
  return reportLanguageBundle(bundle).localizedString(key);
}

QString localizedString(const n2::Bundle& bundle, const QString& key) {
  for (const QString& tag : QLocale().uiLanguages()) {
    for (const QString& name : {QString(tag).replace(QLatin1Char('-'), QLatin1Char('_')),
                                tag.section(QLatin1Char('-'), 0, 0)}) {
      if (auto language = bundle.languageBundle(name)) return language->localizedString(key);
    }
  }
  return bundle.localizedString(key);
}

}  // namespace kit
