// The account's subscriptions: the list and its refresh, the look-ups, local values, and the
// cloud-storage tokens (g-token from the identity service, f-token from the account service,
// c-token from the partner) with the partner sign-in.

#include "account/AccountContext.h"
#include "account/HttpExchange.h"
#include "account/Registration.h"
#include "account/Subscriptions.h"

#include "foundation/DictionaryExtensions.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QUrlQuery>

namespace quillon {
namespace {

// Web-service path used by both the list download and the f-token action.
const QString kListWsPath = QStringLiteral("ws/ws.php");
// Defaults key for a map from subscription uuid to that subscription's local key-value map.
const QString kLocalPreferencesKey = QStringLiteral("localSubscriptionsPreferences");
// A cached list older than 30 minutes is still returned, but it starts a background download.
constexpr double kListRefreshSeconds = 1800.0;
// The entry's semaphore stays taken this long after each background sign-in attempt, so
// isSignedInForUUID starts at most one attempt per entry every 20 seconds.
constexpr double kSignInAttemptSpacingSeconds = 20.0;

// Kept from one download to the next for each cloud-storage entry ("lock" travels apart).
const QStringList& carriedKeys() {
  static const QStringList kKeys = {QStringLiteral("gRefreshToken"), QStringLiteral("gToken"),
                                    QStringLiteral("gTokenExpirationDate"),
                                    QStringLiteral("cToken"), QStringLiteral("signedIn")};
  return kKeys;
}

QByteArray prettyJSON(const QVariantMap& object) {
  // Indented JSON used as the request body of the token calls.
  return QJsonDocument::fromVariant(object).toJson(QJsonDocument::Indented);
}

// A value that may go into an HTTP header as it stands: no field separator, no line break.
bool isSafeHeaderValue(const QString& value) {
  return !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('\r')) &&
         !value.contains(QLatin1Char('\n'));
}

bool isHttps(const QUrl& url) {
  // Needs a valid URL with a non-empty host, and the scheme is compared without regard to case, so
  // "HTTPS" passes too.
  return url.isValid() && !url.host().isEmpty() &&
         url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QUrl withPath(const QString& base, const QString& path) {
  QUrl url(base);
  url.setPath(path);
  url.setQuery(QString());
  url.setFragment(QString());
  return url;
}

}  // namespace

bool Subscriptions::isTokenKey(const QString& key) {
  static const QStringList kTokenKeys = {QStringLiteral("gRefreshToken"),
                                         QStringLiteral("gToken"),
                                         QStringLiteral("gTokenExpirationDate"),
                                         QStringLiteral("cToken"),
                                         QStringLiteral("ftoken"),
                                         QStringLiteral("lock")};
  // setLocalPrefTo refuses these keys, and downloadSubcriptions skips them when applying local
  // values, so they never come from the defaults.
  return kTokenKeys.contains(key);
}

QString Subscriptions::partnerKey() const {
  return m_context.endpoints().partnerKey;
}

QStringList Subscriptions::partnerPath(const QString& key) const {
  QStringList path{QStringLiteral("cloud_storage"), QStringLiteral("service_provider"),
                   partnerKey()};
  // An empty key gives the path of the partner's own map.
  if (!key.isEmpty()) path << key;
  return path;
}

// ---- Background work

void Subscriptions::runInBackground(std::function<void()> work) {
  {
    // The task is counted under the mutex before it is queued, so closing can wait for it; once
    // m_closing is set, new work is dropped. Each task captures this.
    QMutexLocker lock(&m_tasksMutex);
    if (m_closing) return;
    ++m_tasks;
  }
  m_context.pool().start([this, work = std::move(work)] {
    // The work runs outside the mutex. Afterwards the count drops and waiters on m_tasksChanged,
    // including sleepUnlessClosing, are woken.
    work();
    QMutexLocker lock(&m_tasksMutex);
    --m_tasks;
    m_tasksChanged.wakeAll();
  });
}

void Subscriptions::sleepUnlessClosing(double seconds) {
  if (m_context.hasCustomSleeper()) {
    // A custom sleeper is used as it is and is not cut short by closing.
    m_context.sleep(seconds);
    return;
  }
  // Cut short by the end of the instance or of the context.
  const QDeadlineTimer deadline(qint64(seconds * 1000));
  QMutexLocker lock(&m_tasksMutex);
  while (!m_closing && !m_context.isShuttingDown() && !deadline.hasExpired())
    m_tasksChanged.wait(&m_tasksMutex, QDeadlineTimer(qMin<qint64>(100, deadline.remainingTime())));
}

// ---- The list

std::optional<SubscriptionList> Subscriptions::subscriptions() {
  QMutexLocker lock(&m_lock);
  // A cached list is returned at once. Without one, the list is downloaded synchronously under
  // m_lock, and the result may be nullopt.
  if (m_subscriptions) {
    if (m_context.now() - m_lastSubscriptionsDownload >= kListRefreshSeconds)
      runInBackground([this] { downloadSubcriptions(); });
    return *m_subscriptions;
  }
  downloadSubcriptions();
  return m_subscriptions;
}

void Subscriptions::setSubscriptions(const std::optional<SubscriptionList>& list) {
  QMutexLocker lock(&m_lock);
  m_subscriptions = list;
}

void Subscriptions::downloadSubcriptions() {
  auto fail = [this] {
    // Failure clears m_logged, so the next subscriptionsAndTryLogin signs in again, and it leaves
    // no cached list.
    m_logged = false;
    QMutexLocker lock(&m_lock);
    m_subscriptions.reset();
  };
  const QString session = session_uuid();
  if (session.isEmpty()) return fail();

  std::optional<SubscriptionList> previous;
  {
    QMutexLocker lock(&m_lock);
    previous = m_subscriptions;
    // During the download the cache is an empty but present list. Callers of subscriptions()
    // therefore get an empty list instead of starting a synchronous download of their own.
    m_subscriptions = SubscriptionList();
  }
  const QVariantMap parameters{{QStringLiteral("action"), QStringLiteral("get_subscriptions")},
                               {QStringLiteral("session_uuid"), session},
                               {QStringLiteral("ov"), Registration::null()}};
  const double start = m_context.now();
  // The session is checked again just before the request, since it may have been cleared while the
  // previous list was swapped out.
  if (session_uuid().isEmpty()) return fail();
  const std::optional<QVariant> reply =
      m_context.registration().dictionaryOrArrayFromEncodedURL(kListWsPath, parameters);
  if (!reply) return fail();
  // Any reply that is not a list, such as an error dictionary, is logged as compact JSON and
  // treated as a failure.
  if (reply->typeId() != QMetaType::QVariantList) {
    n2::logLine(QStringLiteral("downloadSubscriptions error: %1")
                    .arg(QString::fromUtf8(
                        QJsonDocument::fromVariant(*reply).toJson(QJsonDocument::Compact))));
    return fail();
  }
  m_logged = true;

  SubscriptionList list;
  for (const QVariant& item : reply->toList()) {
    // Entries of another kind than a dictionary are not subscriptions this client can use.
    if (item.typeId() != QMetaType::QVariantMap) continue;
    // The deep copy keeps each entry's nested maps apart from the reply's.
    list << std::make_shared<SubscriptionEntry>(n2::dict::deepMutableCopy(item.toMap()));
  }

  // Tokens, the sign-in flag and the lock of each cloud-storage entry survive the download.
  for (const SubscriptionEntryRef& entry : list) {
    const QString uuid = entry->string(QStringLiteral("uuid"));
    if (entry->string(QStringLiteral("type")) != QLatin1String("cloud-storage") || uuid.isEmpty())
      continue;
    // On the first download there is no previous list, so nothing is carried.
    if (!previous) continue;
    SubscriptionEntryRef old;
    for (const SubscriptionEntryRef& candidate : *previous) {
      if (candidate->string(QStringLiteral("uuid")) == uuid) {
        old = candidate;
        break;
      }
    }
    if (!old) continue;
    // The old entry gets a lock if it had none, and the new entry shares it. An attempt still
    // running on the old entry therefore blocks a new attempt here.
    entry->setLock(old->ensureLock());
    // A key the old entry lacks reads as invalid, and setValue removes it, so absent keys stay
    // absent.
    for (const QString& key : carriedKeys()) entry->setValue(key, old->value(key));
  }

  // Local values win over the service's and the carried ones.
  const QVariantMap local = m_context.defaults().value(kLocalPreferencesKey).toMap();
  for (auto it = local.cbegin(); it != local.cend(); ++it) {
    // Each uuid is applied on its own. An exception skips only that uuid, and a value that is not
    // a map applies nothing.
    try {
      const QVariantMap values = it.value().toMap();
      for (const SubscriptionEntryRef& entry : list) {
        if (entry->string(QStringLiteral("uuid")) != it.key()) continue;
        for (auto value = values.cbegin(); value != values.cend(); ++value) {
          if (isTokenKey(value.key())) continue;  // tokens never come from the defaults
          entry->setValue(value.key(), value.value());
        }
      }
    } catch (const std::exception& e) {
      n2::N2LogExceptionImpl(e, false, "-[Subscriptions downloadSubcriptions]");
    }
  }

  {
    QMutexLocker lock(&m_lock);
    m_subscriptions = list;
  }
  // The timestamp is set only after a successful download, so failures leave the list counted as
  // stale.
  m_lastSubscriptionsDownload = m_context.now();
  const double elapsed = m_context.now() - start;
  if (elapsed > 1.0)
    n2::logLine(QStringLiteral("---- downloadSubcriptions: %1 [s]").arg(elapsed, 0, 'f', 2));
}

std::optional<SubscriptionList> Subscriptions::subscriptionsAndTryLogin() {
  QMutexLocker lock(&m_lock);
  // Signs in when m_logged is false, as after a failed download, and then returns whatever list is
  // cached, possibly nullopt.
  if (!m_logged) login();
  return m_subscriptions;
}

SubscriptionEntryRef Subscriptions::subscriptionForUUID(const QString& uuid) {
  QMutexLocker lock(&m_lock);
  // An empty uuid returns null before any download. Otherwise subscriptions() may download the
  // list first.
  if (uuid.isEmpty()) return nullptr;
  for (const SubscriptionEntryRef& entry : subscriptions().value_or(SubscriptionList())) {
    if (entry->string(QStringLiteral("uuid")) == uuid) {
      // Matching is on the top-level "uuid". The found entry always has a lock, so callers can use
      // lock() on it.
      entry->ensureLock();
      return entry;
    }
  }
  return nullptr;
}

SubscriptionEntryRef Subscriptions::subscriptionForCloudStorageUUID(const QString& uuid) {
  QMutexLocker lock(&m_lock);
  if (uuid.isEmpty()) return nullptr;
  for (const SubscriptionEntryRef& entry : subscriptions().value_or(SubscriptionList())) {
    // Matching is on cloud_storage.uuid, which differs from the subscription's own top-level uuid.
    if (entry->stringAtPath({QStringLiteral("cloud_storage"), QStringLiteral("uuid")}) == uuid) {
      entry->ensureLock();
      return entry;
    }
  }
  return nullptr;
}

SubscriptionEntryRef Subscriptions::subscriptionForCloudShareTokens() {
  for (const SubscriptionEntryRef& entry : subscriptions().value_or(SubscriptionList())) {
    // Returns the first entry of that type and, unlike the uuid look-ups, does not create its
    // lock.
    if (entry->string(QStringLiteral("type")) == QLatin1String("cloud-share-tokens")) return entry;
  }
  return nullptr;
}

void Subscriptions::setLocalPrefTo(const QVariant& value, const QString& key, const QString& uuid) {
  // Token keys are refused, so the defaults never hold tokens.
  if (isTokenKey(key)) {
    n2::logLine(QStringLiteral("******* setLocalPrefTo: refused a local value for the token key %1")
                    .arg(key));
    return;
  }
  n2::UserDefaults& defaults = m_context.defaults();
  QVariantMap all = n2::dict::deepMutableCopy(defaults.value(kLocalPreferencesKey).toMap());
  QVariantMap mine = all.value(uuid).toMap();
  // An invalid value removes the key from the stored map instead of storing it.
  if (value.isValid())
    mine.insert(key, value);
  else
    mine.remove(key);
  all.insert(uuid, mine);
  if (Subscriptions* shared = m_context.sharedSubscriptions()) {
    // The live entry is updated too, so the change is seen before the next download; the defaults
    // are written afterwards.
    if (const SubscriptionEntryRef entry = shared->subscriptionForUUID(uuid))
      entry->setValue(key, value);
  }
  defaults.setValue(kLocalPreferencesKey, all);
}

// ---- Tokens

std::optional<QString> Subscriptions::refreshgTokenForUUID(const QString& uuid, bool) {
  QMutexLocker lock(&m_lock);
  try {
    if (uuid.isEmpty()) return std::nullopt;
    // The second argument is ignored. The API key comes from the partner's firebase_api_key.
    const SubscriptionEntryRef entry = subscriptionForCloudStorageUUID(uuid);
    const QString apiKey =
        entry ? entry->stringAtPath(partnerPath(QStringLiteral("firebase_api_key"))) : QString();
    if (apiKey.isEmpty()) {
      n2::logLine(QStringLiteral("******* refreshgTokenForUUID : apiKey == nil"));
      return std::nullopt;
    }
    QUrl url =
        QUrl(m_context.endpoints().identityServiceURL).resolved(QUrl(QStringLiteral("/v1/token")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(apiKey)));
    url.setQuery(query);
    QVariantMap body{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
    const QVariant refreshToken = entry->value(QStringLiteral("gRefreshToken"));
    // Without a stored refresh token, the body carries only grant_type.
    if (refreshToken.isValid()) body.insert(QStringLiteral("refresh_token"), refreshToken);

    HttpResult result;
    result.url = url;
    if (isHttps(url)) {
      HttpRequest request;
      request.method = "POST";
      request.url = url;
      request.body = prettyJSON(body);
      request.timeOutSeconds = m_context.timeOuts().token;
      request.headers = {{"Content-Type", "application/json"},
                         {"Content-Length", QByteArray::number(request.body.size())}};
      result = httpExchange(m_context, request);
    } else {
      // A refresh token travels over https only.
      n2::logLine(
          QStringLiteral("******* refreshgTokenForUUID: not sent to %1").arg(redactedUrl(url)));
      // A refused address builds a failed result, so the usual failure path below drops the
      // g-token and records the error without showing it.
      result.failed = true;
      result.errorCode = -1;
      result.errorText = QStringLiteral("Refused address: %1").arg(redactedUrl(url));
    }
    if (!result.succeeded()) {
      entry->remove(QStringLiteral("gToken"));
      handleError(m_context, result, uuid, false);
      return std::nullopt;
    }
    const QVariantMap reply = QJsonDocument::fromJson(result.body).toVariant().toMap();
    const QString gToken = reply.value(QStringLiteral("id_token")).toString();
    entry->setValue(QStringLiteral("gToken"), gToken);
    entry->setValue(QStringLiteral("gTokenExpirationDate"),
                    m_context.now() + reply.value(QStringLiteral("expires_in")).toDouble());
    // A reply without refresh_token gives an invalid value, which removes the stored refresh
    // token.
    entry->setValue(QStringLiteral("gRefreshToken"), reply.value(QStringLiteral("refresh_token")));
    return gToken;
  } catch (const std::exception& e) {
    n2::N2LogExceptionImpl(e, false, "-[Subscriptions refreshgTokenForUUID:showError:]");
    return std::nullopt;
  }
}

std::optional<QString> Subscriptions::gTokenForUUID(const QString&, bool) {
  return std::nullopt;
}

bool Subscriptions::isSignedInForUUID(const QString& uuid) {
  QMutexLocker lock(&m_lock);
  const SubscriptionEntryRef entry = subscriptionForCloudStorageUUID(uuid);
  // Returns the signedIn flag at once. Otherwise it may start a background attempt but never waits
  // for it, and still returns false.
  if (!entry) return false;
  if (entry->value(QStringLiteral("signedIn")).toBool()) return true;
  const std::shared_ptr<QSemaphore> attempt = entry->ensureLock();
  // tryAcquire on the one-permit semaphore lets only one attempt per entry run. The permit is held
  // through the attempt and the 20-second pause.
  if (attempt->tryAcquire()) {
    runInBackground([this, uuid, attempt] {
      gTokenForUUID(uuid, false);
      sleepUnlessClosing(kSignInAttemptSpacingSeconds);
      attempt->release();
    });
  }
  return false;
}

void Subscriptions::refreshfTokenForUUID(const QString& uuid) {
  try {
    Subscriptions* shared = m_context.sharedSubscriptions();
    // The shared instance's session is preferred when there is one.
    const QString session = shared ? shared->session_uuid() : session_uuid();
    if (session.isEmpty()) return;
    const SubscriptionEntryRef entry = subscriptionForCloudStorageUUID(uuid);
    const QString subscriptionUUID = entry ? entry->string(QStringLiteral("uuid")) : QString();
    // The action name is built from partnerKey: a partner key "acme" gives "acme_ftoken".
    const QString action = partnerKey() + QStringLiteral("_ftoken");
    // The request sends the subscription's top-level uuid, while the look-up used the
    // cloud-storage uuid.
    if (subscriptionUUID.isEmpty()) {
      n2::logLine(
          QStringLiteral("******* action = %1 -> no uuid for this subscription").arg(action));
      return;
    }
    const QVariantMap parameters{{QStringLiteral("action"), action},
                                 {QStringLiteral("session_uuid"), session},
                                 {QStringLiteral("subscription_uuid"), subscriptionUUID},
                                 {QStringLiteral("ov"), Registration::null()}};
    const std::optional<QVariant> reply =
        m_context.registration().dictionaryOrArrayFromEncodedURL(kListWsPath, parameters);
    // A missing or non-map reply reads as an empty map, so it logs the reply but shows no alert.
    const QVariantMap answer = reply ? reply->toMap() : QVariantMap();
    const QVariant ftoken = answer.value(QStringLiteral("ftoken"));
    if (ftoken.typeId() == QMetaType::QString && !ftoken.toString().isEmpty()) {
      // Only a non-empty string is stored, under the partner's map as "ftoken".
      entry->setValueAtPath(partnerPath(QStringLiteral("ftoken")), ftoken);
      return;
    }
    n2::logLine(QStringLiteral("******* action = %1 -> %2")
                    .arg(action, reply
                                     ? QString::fromUtf8(QJsonDocument::fromVariant(*reply).toJson(
                                           QJsonDocument::Compact))
                                     : QStringLiteral("(null)")));
    const QString error = answer.value(QStringLiteral("error")).toString();
    // An alert is shown only when the service sent an "error" text; its title falls back to "Cloud
    // Storage Error".
    if (!error.isEmpty()) {
      const QString title = answer.value(QStringLiteral("error_title")).toString();
      displayErrorOnMainThread(
          m_context, {{QStringLiteral("title"),
                       title.isEmpty() ? QStringLiteral("Cloud Storage Error") : title},
                      {QStringLiteral("message"), error},
                      {QStringLiteral("uuid"), uuid.isEmpty() ? QStringLiteral("0") : uuid},
                      {QStringLiteral("resolution_url"),
                       answer.value(QStringLiteral("resolution_url")).toString()},
                      {QStringLiteral("resolution_button_title"),
                       answer.value(QStringLiteral("resolution_button_title")).toString()}});
    }
  } catch (const std::exception& e) {
    n2::N2LogExceptionImpl(e, false, "-[Subscriptions refreshfTokenForUUID:]");
  }
}

bool Subscriptions::signinWithgToken(AccountContext& context, const QString& gToken,
                                     const QString& uuid, const QString& baseURL, bool showError) {
  // Static: it serializes on the context's classLock rather than on an instance lock.
  QMutexLocker lock(&context.classLock);
  Subscriptions* shared = context.sharedSubscriptions();
  const SubscriptionEntryRef entry =
      shared ? shared->subscriptionForCloudStorageUUID(uuid) : nullptr;
  // A cloud storage that still needs activation is reported as signed in without any request.
  if (entry &&
      entry->valueAtPath({QStringLiteral("cloud_storage"), QStringLiteral("needs_activation")})
          .toBool())
    return true;
  const QString endpoint =
      entry ? entry->stringAtPath(shared->partnerPath(QStringLiteral("api_endpoint_sign_in")))
            : QString();
  // The partner's sign-in path is put onto baseURL, which drops any query or fragment of baseURL.
  const QUrl url = withPath(baseURL, endpoint);
  // The g-token goes as a cookie over https only, and only as one clean value.
  if (!isHttps(url) || !isSafeHeaderValue(gToken)) {
    n2::logLine(QStringLiteral("******* failed to login in (%1) : the g-token was not sent")
                    .arg(redactedUrl(url)));
    return false;
  }
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.timeOutSeconds = context.timeOuts().token;
  // The g-token is sent as the cookie "gtoken=<value>", which is why it was checked for ';', CR
  // and LF above.
  request.headers = {{"Cookie", QStringLiteral("gtoken=%1").arg(gToken).toUtf8()}};
  const HttpResult result = httpExchange(context, request);
  if (result.succeeded()) return true;
  n2::logLine(QStringLiteral("******* failed to login in (%1) : %2")
                  .arg(redactedUrl(url), entry
                                             ? entry->stringAtPath({QStringLiteral("cloud_storage"),
                                                                    QStringLiteral("name")})
                                             : QString()));
  n2::logLine(QStringLiteral("******* http status code: %1, %2")
                  .arg(result.status)
                  .arg(localizedStringForStatusCode(result.status)));
  // Without showError the failure is only logged.
  if (showError) handleError(context, result, uuid, true);
  return false;
}

std::optional<QString> Subscriptions::cTokenForUUID(const QString& uuid, bool showError) {
  QMutexLocker lock(&m_lock);
  if (uuid.isEmpty()) return std::nullopt;
  const SubscriptionEntryRef entry = subscriptionForCloudStorageUUID(uuid);
  const QString dicomWebURL = entry ? entry->stringAtPath({QStringLiteral("cloud_storage"),
                                                           QStringLiteral("service_provider"),
                                                           QStringLiteral("dicom_web_url")})
                                    : QString();
  if (dicomWebURL.isEmpty()) return std::nullopt;
  // The partner login path replaces any path on the DICOMweb URL.
  const QUrl url = withPath(dicomWebURL, QStringLiteral("/partnerlogin"));
  if (!isHttps(url)) {
    // The f-token is a credential: it goes to the partner over https only.
    n2::logLine(QStringLiteral("******* failed to generate cToken in (%1): not an https address")
                    .arg(redactedUrl(url)));
    return std::nullopt;
  }
  // The f-token is refreshed first so the body carries the current one; a failed refresh leaves
  // the old stored value, or an empty string.
  refreshfTokenForUUID(uuid);
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.body = prettyJSON(
      {{QStringLiteral("ftoken"), entry->stringAtPath(partnerPath(QStringLiteral("ftoken")))}});
  request.timeOutSeconds = m_context.timeOuts().token;
  request.headers = {{"Content-Type", "application/json"},
                     {"Content-Length", QByteArray::number(request.body.size())}};
  const HttpResult result = httpExchange(m_context, request);
  if (result.succeeded()) {
    const QVariant ctoken =
        QJsonDocument::fromJson(result.body).toVariant().toMap().value(QStringLiteral("ctoken"));
    // A successful status still fails unless the reply holds a non-empty string "ctoken".
    if (ctoken.typeId() == QMetaType::QString && !ctoken.toString().isEmpty()) {
      entry->setValue(QStringLiteral("cToken"), ctoken);
      return ctoken.toString();
    }
  }
  n2::logLine(QStringLiteral("******* failed to generate cToken in (%1) - %2 (%3)")
                  .arg(redactedUrl(url), QString::number(result.status),
                       localizedStringForStatusCode(result.status)));
  // Every failure drops both the c-token and the g-token, so the next use has to obtain them anew.
  entry->remove(QStringLiteral("cToken"));
  entry->remove(QStringLiteral("gToken"));
  if (showError) handleError(m_context, result, uuid, true);
  return std::nullopt;
}

bool Subscriptions::checkSessionForUUID(const QString& uuid) {
  QMutexLocker lock(&m_lock);
  // An empty uuid is logged as an error and refreshes nothing.
  if (uuid.isEmpty()) {
    n2::N2LogErrorImpl("-[Subscriptions checkSessionForUUID:]", "Subscriptions", __LINE__,
                       QStringLiteral("Check with uuid.length == 0"));
    return false;
  }
  refreshfTokenForUUID(uuid);
  refreshgTokenForUUID(uuid);
  m_hideError = false;
  // Returns true whatever the two refreshes did. Clearing m_hideError lets errors show again.
  return true;
}

}  // namespace quillon
