/*
 * Looks up localized strings and decides which language a report uses. While at least one
 * StringMemo lives, remembered caches lookups in a shared table keyed by kind, bundle path and
 * key, and the last StringMemo to end clears that table. A report's language comes first from the
 * open report registered for its bundle folder. After that come the user setting, the bundle's
 * user language, and finally "en".
 */
#include "kit/Strings.h"

#include <QHash>
#include <QMutex>

#include "foundation/UserDefaults.h"
#include "kit/StringMemo.h"

namespace kit {

namespace {

struct Memo {
  QMutex lock;
  int scopes = 0;
  QHash<QString, QString> answers;
};

Memo& memo() {
  static Memo m;
  return m;
}

// `lookup()`, or its answer kept by a living StringMemo.
template <class Lookup>
QString remembered(char kind, const n2::Bundle& bundle, const QString& key, Lookup lookup) {
  Memo& m = memo();
  QMutexLocker locker(&m.lock);
  // With no memo scope, the string is looked up every time and the lock is released first.
  if (m.scopes == 0) {
    locker.unlock();
    return lookup();
  }
  // The kind keeps report and user lookups apart, and QChar(0) separates the path from the key.
  const QString id = QLatin1Char(kind) + bundle.bundlePath() + QChar(0) + key;
  const auto found = m.answers.constFind(id);
  if (found != m.answers.cend()) return *found;
  // The lookup runs unlocked, so two threads may look up the same id at once; the later insert
  // wins.
  locker.unlock();
  const QString answer = lookup();
  locker.relock();
  // If the last scope ended during the lookup, the answer is not stored, so the cleared table
  // stays empty.
  if (m.scopes > 0) m.answers.insert(id, answer);
  return answer;
}

// The language of each plug-in's open report, by bundle folder. Read from painting threads.
struct OpenReports {
  QMutex lock;
  struct Entry {
    const void* owner = nullptr;
    QString language;
  };
  QHash<QString, Entry> languages;
};

OpenReports& openReports() {
  static OpenReports reports;
  return reports;
}

}  // namespace

StringMemo::StringMemo() {
  const QMutexLocker locker(&memo().lock);
  ++memo().scopes;
}

StringMemo::~StringMemo() {
  const QMutexLocker locker(&memo().lock);
  // Clearing at zero means cached answers never outlive every scope.
  if (--memo().scopes == 0) memo().answers.clear();
}

QString reportLanguage() {
  return n2::UserDefaults::standard().stringForKey(kReportLanguageKey);
}

QString userLanguageFolder(const n2::Bundle& bundle) {
  return bundle.userLanguage();
}

QString chosenReportLanguage(const n2::Bundle& bundle) {
  // The setting is outside input; the bundle accepts only a plain name of an existing folder.
  const QString chosen = reportLanguage();
  if (!chosen.isEmpty() && bundle.languageBundle(chosen)) return chosen;
  const QString user = userLanguageFolder(bundle);
  return user.isEmpty() ? QStringLiteral("en") : user;
}

void setOpenReportLanguage(const n2::Bundle& bundle, const QString& language, const void* owner) {
  OpenReports& reports = openReports();
  const QMutexLocker locker(&reports.lock);
  // A later call for the same folder replaces the earlier owner and language.
  reports.languages.insert(bundle.bundlePath(), {owner, language});
}

void clearOpenReportLanguage(const n2::Bundle& bundle, const void* owner) {
  OpenReports& reports = openReports();
  const QMutexLocker locker(&reports.lock);
  const auto found = reports.languages.find(bundle.bundlePath());
  // Only the owner that set the entry removes it, so a newer owner's entry survives an older
  // owner's clear.
  if (found != reports.languages.end() && found->owner == owner) reports.languages.erase(found);
}

QString effectiveReportLanguage(const n2::Bundle& bundle) {
  QString open;
  {
    OpenReports& reports = openReports();
    const QMutexLocker locker(&reports.lock);
    // A folder with no entry gives an empty language.
    open = reports.languages.value(bundle.bundlePath()).language;
  }
  // The open report's language is used only if the bundle has a folder for it.
  if (!open.isEmpty() && bundle.languageBundle(open)) return open;
  return chosenReportLanguage(bundle);
}

n2::Bundle reportLanguageBundle(const n2::Bundle& bundle) {
  return bundle.languageBundleOrSelf(effectiveReportLanguage(bundle));
}

QString reportLocalizedString(const n2::Bundle& bundle, const QString& key) {
  return remembered('r', bundle, key,
                    [&] { return reportLanguageBundle(bundle).localizedString(key); });
}

QString localizedString(const n2::Bundle& bundle, const QString& key) {
  return remembered('u', bundle, key, [&] { return bundle.localizedString(key); });
}

}  // namespace kit
