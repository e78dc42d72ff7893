#include "foundation/LocalizedMarkers.h"

#include "foundation/Log.h"
#include "foundation/StringExtensions.h"
#include "foundation/UserDefaults.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <vector>

namespace n2 {
namespace {

constexpr const char* kResolverName =
    "QString n2::resolveNSLocalizedStringsForLanguage(const QString&, const QString&, const "
    "Bundle*, bool)";
const QString kFallbackLanguage = QStringLiteral("en");

// Language bundles of the main bundle, kept for the life of the process: one cache for the
// resolver (stored under the language whose folder was opened) and one for single strings
// (stored under the language asked for). Both belong to one main bundle; setting another main
// bundle starts them afresh.
struct Caches {
  QMutex mutex;
  QString mainPath;
  QHash<QString, Bundle> localizedCache;
  QHash<QString, Bundle> bundlesCache;
  QString patternText;
  QRegularExpression pattern;
};

Caches& caches() {
  static Caches c;
  return c;
}

// Caller holds the lock.
void matchMainBundle(Caches& c, const Bundle& main) {
  if (c.mainPath != main.bundlePath()) {
    c.mainPath = main.bundlePath();
    c.localizedCache.clear();
    c.bundlesCache.clear();
  }
}

// The first of the user's preferred languages: the default locale's (the system's unless the
// program chose another), as a bare language code ("fr" for "fr-CA").
QString preferredLanguage() {
  const QLocale locale;
  const QStringList languages = locale.uiLanguages();
  const QLocale first(languages.isEmpty() ? locale.name() : languages.first());
  return QLocale::languageToCode(first.language());
}

QString webPortalLanguage() {
  return UserDefaults::standard().stringForKey(QStringLiteral("webPortalLanguage"));
}

std::optional<Bundle> openLanguage(const Bundle& in, QString& language) {
  std::optional<Bundle> bundle = in.languageBundle(language);
  if (!bundle) {
    bundle = in.languageBundle(kFallbackLanguage);
    language = kFallbackLanguage;
  }
  return bundle;
}

// The marker pattern, read from the main bundle on every call so an edited resource takes
// effect at once; the compiled form is reused while the text stays the same.
std::optional<QRegularExpression> markerPattern(const Bundle& main) {
  const QString path = main.pathForResource(QStringLiteral("RegExPattern"), QStringLiteral("txt"));
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
    throw Exception(QStringLiteral("NSInvalidArgumentException"),
                    QStringLiteral("The marker pattern resource RegExPattern.txt is missing from "
                                   "the main bundle %1")
                        .arg(main.bundlePath()));
  }
  const QString text = QString::fromUtf8(file.readAll()).trimmed();
  if (text.isEmpty()) return std::nullopt;
  Caches& c = caches();
  QMutexLocker lock(&c.mutex);
  if (c.patternText != text || !c.pattern.isValid()) {
    c.patternText = text;
    c.pattern = QRegularExpression(text);
  }
  if (!c.pattern.isValid()) {
    throw Exception(
        QStringLiteral("NSInvalidArgumentException"),
        QStringLiteral("The marker pattern does not compile: %1").arg(c.pattern.errorString()));
  }
  return c.pattern;
}

QString rewritePlaceholders(QString text) {
  for (const char* numbered : {"%1$", "%2$", "%3$", "%4$"}) {
    text.replace(QLatin1String(numbered), QLatin1String("%"));
  }
  text.replace(QLatin1String("%X: "), QLatin1String("%X:"));
  return text;
}

QString escapeForScript(QString text) {
  text.replace(u'\'', QLatin1String("\\'"));
  text.replace(u'"', QLatin1String("\\\""));
  text.replace(u'\r', QLatin1String("\\r"));
  text.replace(u'\n', QLatin1String("\\n"));
  return text;
}

}  // namespace

QString resolveNSLocalizedStringsForLanguage(const QString& text, const QString& language,
                                             const Bundle* bundle, bool escapeQuotationMarks) {
  QString result = text;
  try {
    QString lang = language.isEmpty() ? preferredLanguage() : language;
    const Bundle main = Bundle::main();
    std::optional<Bundle> languageBundle;
    if (bundle) {
      languageBundle = openLanguage(*bundle, lang);  // a caller's bundle is not cached
    } else {
      Caches& c = caches();
      QMutexLocker lock(&c.mutex);
      matchMainBundle(c, main);
      auto it = c.localizedCache.constFind(lang);
      if (it != c.localizedCache.cend()) {
        languageBundle = *it;
      } else {
        languageBundle = openLanguage(main, lang);
        if (languageBundle) c.localizedCache.insert(lang, *languageBundle);
      }
    }

    const std::optional<QRegularExpression> pattern = markerPattern(main);
    if (!pattern) return result;

    struct Marker {
      qsizetype start, end, keyStart, keyLength;
    };
    std::vector<Marker> markers;
    QRegularExpressionMatchIterator it = pattern->globalMatch(text);
    while (it.hasNext()) {
      const QRegularExpressionMatch match = it.next();
      // A pattern without a capture group, or whose group took no part, marks nothing.
      if (match.lastCapturedIndex() < 1 || match.capturedStart(1) < 0) continue;
      markers.push_back({match.capturedStart(0), match.capturedEnd(0), match.capturedStart(1),
                         match.capturedLength(1)});
    }

    // Last to first, so each replacement leaves the earlier positions valid.
    for (auto m = markers.rbegin(); m != markers.rend(); ++m) {
      qsizetype start = m->start;
      bool escape = escapeQuotationMarks;
      // The prefix may only be taken when it lies wholly after the previous marker.
      const qsizetype previousEnd = std::next(m) != markers.rend() ? std::next(m)->end : 0;
      if (!escapeQuotationMarks && start >= 3 && start - 3 >= previousEnd &&
          QStringView(text).mid(start - 3, 3) == u"JS:") {
        escape = true;
        start -= 3;
      }
      const QString key = text.mid(m->keyStart, m->keyLength);
      const QString translated =
          languageBundle ? languageBundle->localizedString(key, key) : QString();
      QString replacement;
      if (translated.isEmpty()) {
        replacement = key;
      } else {
        // Set as the language sets its text; a colon the template puts after the marker takes
        // the space the language writes before it ("Date du compte rendu :" in French).
        replacement = string::typesetForLanguage(rewritePlaceholders(translated), lang);
        if (m->end < text.size() && text.at(m->end) == u':')
          replacement += string::withColon(QString(), lang).chopped(1);
        if (escape) replacement = escapeForScript(replacement);
      }
      result.replace(start, m->end - start, replacement);
    }
  } catch (const std::exception& e) {
    N2LogExceptionImpl(e, false, kResolverName);
  }
  return result;
}

QString resolveNSLocalizedStringsForLanguage(const QString& text, const QString& language,
                                             const Bundle* bundle) {
  return resolveNSLocalizedStringsForLanguage(text, language, bundle, true);
}

QString resolveNSLocalizedStringsForLanguage(const QString& text, const QString& language) {
  return resolveNSLocalizedStringsForLanguage(text, language, nullptr, true);
}

QString resolveNSLocalizedStrings(const QString& text) {
  return resolveNSLocalizedStringsForLanguage(text, webPortalLanguage(), nullptr, true);
}

QString resolveNSLocalizedStringsEscapeQuotationMarks(const QString& text,
                                                      bool escapeQuotationMarks) {
  return resolveNSLocalizedStringsForLanguage(text, webPortalLanguage(), nullptr,
                                              escapeQuotationMarks);
}

QString localizedForLanguage(const QString& text, const QString& language) {
  if (language.isEmpty()) return QStringLiteral("");
  const Bundle main = Bundle::main();
  std::optional<Bundle> bundle;
  {
    Caches& c = caches();
    QMutexLocker lock(&c.mutex);
    matchMainBundle(c, main);
    auto it = c.bundlesCache.constFind(language);
    if (it != c.bundlesCache.cend()) {
      bundle = *it;
    } else {
      QString opened = language;
      bundle = openLanguage(main, opened);
      if (bundle) c.bundlesCache.insert(language, *bundle);
    }
  }
  if (!bundle) return QStringLiteral("");
  return bundle->localizedString(text, text);
}

QString localizedForWebPortal(const QString& text) {
  return localizedForLanguage(text, webPortalLanguage());
}

}  // namespace n2
