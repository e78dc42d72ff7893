#pragma once
// Bundles: a folder of resources with per-language string tables.
//
// Layout: <bundle>/<language>.lproj/<Table>.strings in the platform's `"key" = "value";`
// syntax (UTF-8, or UTF-16 with BOM), with /* */ and // comments and \" \\ \n \t \U escapes.
// Resources outside a language folder sit at the bundle's top level (or under `Resources/`).
//
// A Bundle is cheap to copy (shared, immutable data); string tables are parsed on first use and
// cached per table. Thread-safe.

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace n2 {

// Parses the text of a .strings file. std::nullopt on a syntax error (with a reason).
std::optional<QHash<QString, QString>> parseStringsFile(const QByteArray& bytes,
                                                        QString* error = nullptr);

class Bundle {
 public:
  Bundle() = default;                          // invalid bundle: every lookup yields the key
  explicit Bundle(const QString& folderPath);  // need not exist; then like an invalid bundle

  bool isValid() const;
  QString bundlePath() const;

  // The main bundle of the running program (the host application's resources). Set once at
  // start-up by the program; tests may set it.
  static Bundle main();
  static void setMain(const Bundle& bundle);

  // Resource lookup: "<name>.<type>" in the bundle (top level, then Resources/), optionally in
  // a sub-folder. Empty string when missing.
  QString pathForResource(const QString& name, const QString& type,
                          const QString& subdir = {}) const;

  // The names of the bundle's language folders ("en", "fr", ...), sorted.
  QStringList localizations() const;

  // The bundle opened on "<language>.lproj", or std::nullopt when the language is not a plain
  // folder name (no '/', not "." or "..", not empty) or no such folder exists.
  std::optional<Bundle> languageBundle(const QString& language) const;
  // languageBundle(language), else the development language's folder ("en"), else this bundle
  // itself (unset, unknown or unsafe language names all fall back to English, never to the
  // user's language).
  Bundle languageBundleOrSelf(const QString& language) const;

  // The first of the default locale's user-interface languages (QLocale().uiLanguages()) the
  // bundle has a folder for ("fr-CA" as "fr_CA"), else the first of their plain languages it has
  // ("fr"). Empty when it has none of them.
  QString userLanguage() const;

  // Text of `key` in `table` (default "Localizable"), in the user's language. A language folder
  // looks in its own table alone. Any other bundle looks in the table of its userLanguage(),
  // then in its own, then in the development language's folder ("en"), so that every text is
  // in the user's language wherever the bundle has it. A missing key yields `value` when it is
  // non-empty, else the key itself. A text in a given language: languageBundle(language).
  QString localizedString(const QString& key, const QString& value = {},
                          const QString& table = {}) const;

  // True when `key` has an entry in `table` of this bundle (used by callers that must tell
  // "absent" from "translated to the same text").
  bool hasLocalizedString(const QString& key, const QString& table = {}) const;

 private:
  struct Data;
  std::shared_ptr<const Data> d;
};

}  // namespace n2
