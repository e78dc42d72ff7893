#include "kit/Strings.h"

#include <QLocale>

#include "foundation/UserDefaults.h"

namespace kit {

QString reportLanguage() {
  return n2::UserDefaults::standard().stringForKey(kReportLanguageKey);
}

QString userLanguageFolder(const n2::Bundle& bundle) {
  for (const QString& tag : QLocale().uiLanguages()) {
    for (const QString& name : {QString(tag).replace(QLatin1Char('-'), QLatin1Char('_')),
                                tag.section(QLatin1Char('-'), 0, 0)}) {
      if (bundle.languageBundle(name)) return name;
    }
  }
  return {};
}

QString effectiveReportLanguage(const n2::Bundle& bundle) {
  // The setting is outside input; the bundle accepts only a plain name of an existing folder.
  const QString chosen = reportLanguage();
  if (!chosen.isEmpty() && bundle.languageBundle(chosen)) return chosen;
  const QString user = userLanguageFolder(bundle);
  return user.isEmpty() ? QStringLiteral("en") : user;
}

n2::Bundle reportLanguageBundle(const n2::Bundle& bundle) {
  return bundle.languageBundleOrSelf(effectiveReportLanguage(bundle));
}

QString reportLocalizedString(const n2::Bundle& bundle, const QString& key) {
  return reportLanguageBundle(bundle).localizedString(key);
}

QString localizedString(const n2::Bundle& bundle, const QString& key) {
  const QString user = userLanguageFolder(bundle);
  if (!user.isEmpty()) return bundle.languageBundleOrSelf(user).localizedString(key);
  return bundle.languageBundleOrSelf(QStringLiteral("en")).localizedString(key);
}

}  // namespace kit
