/*
 * Decides which user preferences travel to and from the cloud copy. Uploads keep everything except
 * window and view layout keys, keys this client owns (session, endpoints, learnt server addresses,
 * host facts, messages) and values a keyed archive cannot encode. Downloads work the other way and
 * are much stricter: only a fixed set of report, conclusion, measurement and draw-mode keys is
 * accepted. Each of their values must have the expected type and size, and anything else is
 * dropped, with a reason noted when the caller asks for one.
 */
#include "account/PreferenceSync.h"

#include "account/AccountContext.h"
#include "account/KeyedArchive.h"

#include "foundation/DictionaryExtensions.h"

#include <QRegularExpression>
#include <QSet>

namespace quillon {
namespace {

// Takes the map by value and returns the filtered copy. Layout prefixes are removed first, then
// each remaining key is tested against the client-owned list.
QVariantMap withoutLayoutsAndClientKeys(QVariantMap map) {
  for (const QString& prefix : layoutKeyPrefixes())
    map = n2::dict::dictionaryByRemovingKeysWithPrefix(map, prefix);
  // erase returns the next iterator, so the loop advances by hand only when nothing was removed.
  for (auto it = map.begin(); it != map.end();) {
    if (isClientOwnedPreferenceKey(it.key()))
      it = map.erase(it);
    else
      ++it;
  }
  return map;
}

}  // namespace

const QStringList& layoutKeyPrefixes() {
  // These are prefixes, not whole keys: any key that starts with one of them is treated as layout
  // state and stays local.
  static const QStringList kPrefixes = {
      QStringLiteral("NSWindow Frame"),    QStringLiteral("NSTableView"),
      QStringLiteral("NSSplitView"),       QStringLiteral("DBWindowFrame"),
      QStringLiteral("QRAutoWindowFrame"), QStringLiteral("QRWindowFrame")};
  return kPrefixes;
}

bool isClientOwnedPreferenceKey(const QString& key) {
  namespace S = AccountSettings;
  static const QStringList kKeys = {
      // the session
      QStringLiteral("session_uuid"), QStringLiteral("session_uuid_loginDictionary"),
      // the endpoints and the switches
      QString::fromLatin1(S::kAccountServiceURL), QString::fromLatin1(S::kFallbackServiceURL),
      QString::fromLatin1(S::kAccountWebURL), QString::fromLatin1(S::kIdentityServiceURL),
      QString::fromLatin1(S::kAllowedServiceHosts), QString::fromLatin1(S::kPartnerKey),
      QStringLiteral("RegistrationAllowAnyHTTPSCertificate"),
      QStringLiteral("savePasswordIntoKeychain"), QStringLiteral("syncPreferencesToCloud2"),
      // local subscription values and the machine's addresses
      QStringLiteral("localSubscriptionsPreferences"), QStringLiteral("CurrentHostNames"),
      QStringLiteral("CurrentHostAddresses"),
      // the server messages' memory
      QStringLiteral("message"), QStringLiteral("didQuitNormally")};
  // These prefixed families take in the learnt server addresses, stored as baseURL- followed by an
  // index, so those addresses are never uploaded.
  static const QStringList kPrefixes = {QStringLiteral("baseURL-"),
                                        QStringLiteral("WebViewAlert-")};
  if (kKeys.contains(key)) return true;
  for (const QString& prefix : kPrefixes) {
    if (key.startsWith(prefix)) return true;
  }
  return false;
}

QVariantMap preferencesForUpload(const QVariantMap& defaults) {
  QVariantMap map = withoutLayoutsAndClientKeys(defaults);
  for (auto it = map.begin(); it != map.end();) {
    // A value of a kind a keyed archive cannot carry stays on this machine.
    if (!KeyedArchive::archivedDataWithRootObject(it.value()))
      it = map.erase(it);
    else
      ++it;
  }
  return map;
}

namespace {

// Bounds on downloaded values. The language name and each conclusion text are limited in QString
// units, and the learnt terms by total text, visited values and nesting depth.
constexpr qsizetype kMaxLanguageName = 64;
constexpr qsizetype kMaxConclusion = 64 * 1024;
constexpr qsizetype kMaxLearnedTermsText = 64 * 1024;
constexpr int kMaxLearnedTermsItems = 4096;
constexpr int kMaxLearnedTermsDepth = 4;

// Only integer meta types count. A double holding a whole number, a bool, or a number sent as text
// is refused.
bool isInteger(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

bool isFlag(const QVariant& value) {
  return value.typeId() == QMetaType::Bool || isInteger(value);
}

// The length is QString::size, counted in UTF-16 units, so a character outside the basic plane
// takes two.
bool isTextOfAtMost(const QVariant& value, qsizetype characters) {
  return value.typeId() == QMetaType::QString && value.toString().size() <= characters;
}

// The learnt terms: a list of entries (dictionaries of a region and its terms, as the spine
// plug-in writes them, or anything it skips itself), within a bound on the items and text.
bool fitsLearnedTerms(const QVariant& value, int depth, int* items, qsizetype* text) {
  // items counts every value visited, containers included, and depth is 0 for the outer list, so a
  // value nested five levels below it fails. Example: a list of two maps, each with one key
  // "region" and a text "abc", visits 5 values and counts 18 characters (two keys of 6, two texts
  // of 3).
  if (++*items > kMaxLearnedTermsItems || depth > kMaxLearnedTermsDepth) return false;
  switch (value.typeId()) {
    case QMetaType::QString:
      *text += value.toString().size();
      // A text fails as soon as the running total passes the bound. For a map, the total is
      // checked after its keys and entries have been added.
      return *text <= kMaxLearnedTermsText;
    case QMetaType::QVariantList:
      for (const QVariant& item : value.toList())
        if (!fitsLearnedTerms(item, depth + 1, items, text)) return false;
      return true;
    case QMetaType::QVariantMap: {
      const QVariantMap map = value.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        *text += it.key().size();
        if (!fitsLearnedTerms(it.value(), depth + 1, items, text)) return false;
      }
      return *text <= kMaxLearnedTermsText;
    }
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::Float:
      return true;
    // Dates, byte arrays, invalid values and any other unlisted type make the whole value fail.
    default:
      return isInteger(value);
  }
}

// Why a downloaded value does not fit its key (one the sync owns); empty when it does.
QString whyValueDoesNotFit(const QString& key, const QVariant& value) {
  // The checks run in this order, so any key ending in DefaultConclusion is measured as text. Only
  // the draw-mode keys admitted by isSyncedPreferenceKey reach the final 0-or-1 test.
  if (key == QLatin1String("TandryPreferedTypeForReports"))
    return isInteger(value) ? QString() : QStringLiteral("not an integer");
  if (key == QLatin1String("TandryPreferedLanguageForReports"))
    return isTextOfAtMost(value, kMaxLanguageName)
               ? QString()
               : QStringLiteral("not a text of at most %1 characters").arg(kMaxLanguageName);
  if (key.endsWith(QLatin1String("DefaultConclusion")))
    return isTextOfAtMost(value, kMaxConclusion)
               ? QString()
               : QStringLiteral("not a text of at most %1 characters").arg(kMaxConclusion);
  if (key == QLatin1String("PSRAutoComputePIRADSScore") || key == QLatin1String("ROIPreferMM"))
    return isFlag(value) ? QString() : QStringLiteral("not a flag");
  // The top level must be a list, even though fitsLearnedTerms alone would accept a lone map or
  // text there. The counters start at zero for each downloaded value.
  if (key == QLatin1String("kVertalignCustomStudyDescriptionSearchTerms")) {
    int items = 0;
    qsizetype text = 0;
    return value.typeId() == QMetaType::QVariantList && fitsLearnedTerms(value, 0, &items, &text)
               ? QString()
               : QStringLiteral("not a list of learnt terms within %1 characters")
                     .arg(kMaxLearnedTermsText);
  }
  // A draw mode: 0 (length line) or 1 (open polygon).
  return isInteger(value) && (value.toLongLong() == 0 || value.toLongLong() == 1)
             ? QString()
             : QStringLiteral("not a draw mode (0 or 1)");
}

// A key as a log line shows it: at most 80 characters, line breaks and other controls
// written out.
QString loggedKey(const QString& key) {
  QString shown;
  for (const QChar c : key.left(80)) {
    // Characters below 0x20 and DEL become \x with two lowercase hex digits, so a line feed shows
    // as \x0a and a downloaded key always stays on one log line.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      shown += c;
  }
  // Only the first 80 characters are shown, and a longer key gets a trailing ellipsis.
  if (key.size() > 80) shown += QChar(0x2026);
  return QLatin1Char('"') + shown + QLatin1Char('"');
}

}  // namespace

bool isSyncedPreferenceKey(const QString& key) {
  // These are matched as whole keys. Any other key in a download is dropped without a note in
  // refused.
  static const QSet<QString> kKeys = {QStringLiteral("TandryPreferedTypeForReports"),
                                      QStringLiteral("TandryPreferedLanguageForReports"),
                                      QStringLiteral("PSRWindowControllerDefaultConclusion"),
                                      QStringLiteral("TAVISRWindowControllerDefaultConclusion"),
                                      QStringLiteral("BSRWindowControllerDefaultConclusion"),
                                      QStringLiteral("CASRWindowControllerDefaultConclusion"),
                                      QStringLiteral("LSRWindowControllerDefaultConclusion"),
                                      QStringLiteral("PSRAutoComputePIRADSScore"),
                                      QStringLiteral("kVertalignCustomStudyDescriptionSearchTerms"),
                                      QStringLiteral("ROIPreferMM")};
  if (kKeys.contains(key)) return true;
  // One draw mode per spine region: "VertalignDrawMode-" and the region's number, the whole
  // key ("$" alone would also match before a final line feed).
  static const QRegularExpression kDrawMode(
      QRegularExpression::anchoredPattern(QStringLiteral("VertalignDrawMode--?[0-9]{1,3}")));
  // Examples: the draw-mode prefix followed by 3 or by -12 matches, while one followed by 1234
  // (four digits) does not.
  return kDrawMode.match(key).hasMatch();
}

QVariantMap preferencesFromDownload(const QVariantMap& blob, QStringList* refused) {
  // Builds a new map of only the accepted entries and leaves the blob alone. refused may be null
  // when no report is wanted.
  QVariantMap map;
  for (auto it = blob.cbegin(); it != blob.cend(); ++it) {
    if (!isSyncedPreferenceKey(it.key())) continue;
    // Each refusal is added as key: reason (type name). For example, the text "yes" under
    // ROIPreferMM gives "ROIPreferMM": not a flag (QString). An invalid QVariant has no type name
    // and shows as no value.
    const QString why = whyValueDoesNotFit(it.key(), it.value());
    if (why.isEmpty()) {
      map.insert(it.key(), it.value());
    } else if (refused) {
      *refused << QStringLiteral("%1: %2 (%3)")
                      .arg(loggedKey(it.key()), why,
                           QString::fromLatin1(it.value().typeName() ? it.value().typeName()
                                                                     : "no value"));
    }
  }
  return map;
}

}  // namespace quillon
