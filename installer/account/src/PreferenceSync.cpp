#include "account/PreferenceSync.h"

#include "account/AccountContext.h"
#include "account/KeyedArchive.h"

#include "foundation/DictionaryExtensions.h"

#include <QRegularExpression>
#include <QSet>

namespace quillon {
namespace {

QVariantMap withoutLayoutsAndClientKeys(QVariantMap map) {
  for (const QString& prefix : layoutKeyPrefixes())
    map = n2::dict::dictionaryByRemovingKeysWithPrefix(map, prefix);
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

bool isSyncedPreferenceKey(const QString& key) {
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
  // One draw mode per spine region: "VertalignDrawMode-" and the region's number.
  static const QRegularExpression kDrawMode(QStringLiteral("^VertalignDrawMode--?[0-9]{1,3}$"));
  return kDrawMode.match(key).hasMatch();
}

QVariantMap preferencesFromDownload(const QVariantMap& blob) {
  QVariantMap map;
  for (auto it = blob.cbegin(); it != blob.cend(); ++it) {
    if (isSyncedPreferenceKey(it.key())) map.insert(it.key(), it.value());
  }
  return map;
}

}  // namespace quillon
