#include "account/PreferenceSync.h"

#include "account/AccountContext.h"

#include "foundation/DictionaryExtensions.h"

#include <QDateTime>

namespace quillon {
namespace {

bool isArchivable(const QVariant& value, int depth = 0) {
  if (depth > 31) return false;
  switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QDateTime:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
      return true;
    case QMetaType::QStringList:
      return true;
    case QMetaType::QVariantList:
      for (const QVariant& item : value.toList()) {
        if (!isArchivable(item, depth + 1)) return false;
      }
      return true;
    case QMetaType::QVariantMap: {
      const QVariantMap map = value.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!isArchivable(it.value(), depth + 1)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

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
    if (!isArchivable(it.value()))
      it = map.erase(it);
    else
      ++it;
  }
  return map;
}

QVariantMap preferencesFromDownload(const QVariantMap& blob) {
  return n2::dict::dictionaryByRemovingKey(withoutLayoutsAndClientKeys(blob),
                                           QStringLiteral("subscriptionUsername"));
}

}  // namespace quillon
