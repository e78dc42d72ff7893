/*
 * Installs Qt's own translation for the main bundle's user language, removing the one a previous
 * call installed; when no translation file loads, Qt's texts stay in English.
 */
#include "foundation/widgets/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "foundation/Bundle.h"
#include "foundation/Log.h"

namespace n2 {

void installToolkitTranslations() {
  // Remembers the last installed translator; the QPointer turns null if the application object,
  // its parent, deletes it.
  static QPointer<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
  }
  QString language = Bundle::main().userLanguage();
  if (language.isEmpty()) language = QStringLiteral("en");
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto* translator = new QTranslator(QCoreApplication::instance());
  // "qtbase_fr_CA" falls back to "qtbase_fr".
  if (!translator->load(QStringLiteral("qtbase_") + language, folder)) {
    logLine(QStringLiteral("Qt's own texts stay in English: no translation \"qtbase_%1\" in \"%2\"")
                .arg(language, folder));
    // After a failed load no translator is left installed, the earlier one having already been
    // removed.
    delete translator;
    return;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
}

}  // namespace n2
