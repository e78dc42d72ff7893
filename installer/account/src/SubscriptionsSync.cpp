// Data blobs through the account and the preferences that travel with it.

#include "account/AccountContext.h"
#include "account/Gzip.h"
#include "account/KeyedArchive.h"
#include "account/PreferenceSync.h"
#include "account/Registration.h"
#include "account/Subscriptions.h"

#include "foundation/Log.h"
#include "foundation/StringExtensions.h"
#include "foundation/UserDefaults.h"

namespace quillon {
namespace {

// Endpoint for every blob request in this file: upload, the availability check and the download
// all send their action here.
const QString kSyncWsPath = QStringLiteral("ws/ws.php");
// Gates both sync directions: when this default's bool is false, uploadPreferences and
// downloadPreferences return before any request is made.
const QString kSyncKey = QStringLiteral("syncPreferencesToCloud2");
// Blob key under which the gzipped preference archive is stored and fetched.
const QString kPreferencesBlob = QStringLiteral("preferences");

}  // namespace

Subscriptions* Subscriptions::blobClient() {
  // The shared instance as it stands: asking sharedInstance here could re-set the user of a
  // client that is in the middle of signing in.
  Subscriptions* shared = m_context.sharedSubscriptions();
  // Falls back to this object when the context has no shared instance, so callers always get a
  // non-null client.
  return shared ? shared : this;
}

bool Subscriptions::uploadData(const QByteArray& data, const QString& key) {
  const QString session = session_uuid();
  // Without a session no request is sent, and the caller gets the same false as for a failed
  // upload.
  if (session.isEmpty()) return false;
  const std::optional<QString> answer = m_context.registration().stringFromPOSTData(
      data, kSyncWsPath,
      {{QStringLiteral("action"), QStringLiteral("blob_upload")},
       {QStringLiteral("blob_key"), key},
       {QStringLiteral("session_uuid"), session}});
  // Succeeds only when a reply arrived and Registration::boolValueOfText reads it as true; a
  // missing reply is logged as "(null)".
  if (answer && Registration::boolValueOfText(*answer)) return true;
  n2::logLine(QStringLiteral("****** Subscription uploadData FAILED: %1 for key: %2")
                  .arg(answer.value_or(QStringLiteral("(null)")), key));
  return false;
}

std::optional<QByteArray> Subscriptions::downloadDataForKey(const QString& key) {
  const QString session = session_uuid();
  if (session.isEmpty()) return std::nullopt;
  const std::optional<QString> available = m_context.registration().stringFromEncodedURL(
      kSyncWsPath, {{QStringLiteral("action"), QStringLiteral("blob_upload_download_available")},
                    {QStringLiteral("session_uuid"), session},
                    {QStringLiteral("blob_key"), key},
                    {QStringLiteral("pb"), Registration::null()},
                    {QStringLiteral("bundleid"), Registration::null()}});
  // The reply is lower-cased before the comparison, so "YES" or "Yes" goes on to the download; any
  // other text, or no reply, returns nullopt without downloading.
  if (!available || available->toLower() != QLatin1String("yes")) return std::nullopt;
  // kMaxBlobBytes is passed as the last argument, the byte limit of this download.
  const std::optional<QByteArray> data = m_context.registration().dataFromEncodedURL(
      kSyncWsPath,
      {{QStringLiteral("action"), QStringLiteral("blob_download")},
       {QStringLiteral("session_uuid"), session},
       {QStringLiteral("blob_key"), key}},
      {}, nullptr, kMaxBlobBytes);
  // An empty body is treated like a failed download, so callers never get a zero-length blob.
  if (!data || data->isEmpty()) {
    n2::logLine(QStringLiteral("***** download_data: empty response for key: %1").arg(key));
    return std::nullopt;
  }
  return data;
}

void Subscriptions::uploadPreferences() {
  if (!m_context.defaults().boolForKey(kSyncKey)) return;
  // Start time for the elapsed seconds in the success log, printed with two decimals (0.5 gives
  // "0.50").
  const double start = m_context.now();
  const QVariantMap preferences =
      preferencesForUpload(m_context.defaults().dictionaryRepresentation());
  const std::optional<QByteArray> archive = KeyedArchive::archivedDataWithRootObject(preferences);
  // Compression runs only when archiving worked; either failure leaves compressed empty, and one
  // log line covers both.
  const std::optional<QByteArray> compressed = archive ? gzipCompress(*archive) : std::nullopt;
  if (!compressed) {
    n2::logLine(QStringLiteral("****** sync (upload) preferences: could not archive them"));
    return;
  }
  // Upload failures are logged inside uploadData; only success is logged here.
  if (blobClient()->uploadData(*compressed, kPreferencesBlob)) {
    n2::logLine(QStringLiteral("--- sync (upload) preferences to Corvia web account: %1 items (%2) "
                               "in %3 [s]")
                    .arg(preferences.size())
                    .arg(n2::string::sizeString(quint64(compressed->size())))
                    .arg(m_context.now() - start, 0, 'f', 2));
  }
}

void Subscriptions::downloadPreferences() {
  if (!m_context.defaults().boolForKey(kSyncKey)) return;
  const double start = m_context.now();
  const std::optional<QByteArray> blob = blobClient()->downloadDataForKey(kPreferencesBlob);
  if (!blob) return;
  // The size is taken from the compressed blob before gunzip, so the log reports the downloaded
  // size.
  const QString size = n2::string::sizeString(quint64(blob->size()));
  const std::optional<QByteArray> archive = gunzip(*blob);
  // The log names kMaxGunzipBytes as the limit of the gzip data this accepts.
  if (!archive) {
    n2::logLine(QStringLiteral("****** sync (download) preferences: not a gzip member of at most "
                               "%1 bytes")
                    .arg(kMaxGunzipBytes));
    return;
  }
  QString why;
  const std::optional<QVariant> root = KeyedArchive::unarchiveObjectWithData(*archive, &why);
  if (!root) {
    n2::logLine(
        QStringLiteral("****** sync (download) preferences: unreadable archive: %1").arg(why));
    return;
  }
  // A root that is not a map, or an empty map, ends quietly: nothing is logged and no default
  // changes.
  if (root->typeId() != QMetaType::QVariantMap || root->toMap().isEmpty()) return;
  QStringList refused;
  // Only the accepted entries come back; each refused one leaves a reason in refused, which is
  // logged one line per reason.
  const QVariantMap preferences = preferencesFromDownload(root->toMap(), &refused);
  for (const QString& why : refused)
    n2::logLine(QStringLiteral("****** sync (download) preferences: refused %1").arg(why));
  n2::logLine(QStringLiteral("--- sync (download) preferences from Corvia web account: %1 items "
                             "(%2) in %3 [s]")
                  .arg(preferences.size())
                  .arg(size)
                  .arg(m_context.now() - start, 0, 'f', 2));
  // Values are written after the summary log; keys absent from the download keep their current
  // values.
  for (auto it = preferences.cbegin(); it != preferences.cend(); ++it)
    m_context.defaults().setValue(it.key(), it.value());
}

}  // namespace quillon
