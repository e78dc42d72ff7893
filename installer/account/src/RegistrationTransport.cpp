// The exchanges with the two servers: GET with retry and fallback, POST with fallback, reply
// decoding, base address discovery and the liveness of the account service.

#include "account/AccountContext.h"
#include "account/HttpExchange.h"
#include "account/Registration.h"

#include "foundation/DictionaryExtensions.h"
#include "foundation/JsonOptions.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

#include <QJsonDocument>
#include <QMutexLocker>
#include <QStringDecoder>

namespace quillon {
namespace {

// An exchange that takes longer than this is logged with its duration.
constexpr double kSlowExchangeSeconds = 3.0;
// How long a known liveness state stays valid before it turns undetermined.
constexpr double kLivenessWindowSeconds = 600.0;

QString seconds(double value) {
  return QString::number(value, 'f', 2);
}

// The calling thread's note of its last exchange's oversize reply (lastOversizeReply()).
thread_local QString t_oversizeReply;

// A reply larger than the client takes: logged and noted for the caller. The service did answer,
// so the request (and the secret it may carry) is neither sent again nor to the fallback.
void noteOversizeReply(const QString& action, const HttpResult& result, qint64 limit) {
  // Example: a limit of 8 MiB reads as larger than 8 MB. The log line names the action only when
  // one was given.
  t_oversizeReply = QStringLiteral("its reply is larger than %1 MB, more than this program takes")
                        .arg(double(limit) / (1024 * 1024), 0, 'g', 3);
  n2::logLine(QStringLiteral("***** the account service's reply%1 is larger than %2 bytes: "
                             "dropped, and not asked for again (%3)")
                  .arg(action.isEmpty() ? QString() : QStringLiteral(" to \"%1\"").arg(action))
                  .arg(limit)
                  .arg(redactedUrl(result.url)));
}

// Strict base64: the standard alphabet, padded to a multiple of four, nothing else.
bool isStrictBase64(const QByteArray& text) {
  if (text.size() % 4 != 0) return false;
  qsizetype padding = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '/';
    if (c == '=') {
      ++padding;
    } else if (!alphabet || padding > 0) {
      return false;
    }
  }
  return padding <= 2;
}

std::optional<QVariant> parseJSON(const QString& text) {
  return n2::dict::dictionaryFromJSON(text, n2::json::kMutableContainers);
}

}  // namespace

Registration::Registration(AccountContext& context) : m_context(context) {}

// ---- Replies

std::optional<QStringList> Registration::decodeReply(const QByteArray& body) {
  // An empty body gives no reply.
  if (body.isEmpty()) return std::nullopt;
  QByteArray scrambled;
  // A body that is not strict base64 leaves scrambled empty. That decodes to an empty text, which
  // splits into one empty part, so stringFromEncodedArray reports no valid answer.
  if (isStrictBase64(body)) {
    const auto decoded =
        QByteArray::fromBase64Encoding(body, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) scrambled = *decoded;
  }
  const QByteArray plain = decodeData(scrambled);
  const std::optional<QString> text = [&]() -> std::optional<QString> {
    // Invalid UTF-8 after unscrambling makes the whole reply absent instead of letting replacement
    // characters through.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString result = decoder.decode(plain);
    if (decoder.hasError()) return std::nullopt;
    return result;
  }();
  if (!text) return std::nullopt;
  // The parts are separated by ###, so OK###yes gives [OK, yes].
  return text->split(QStringLiteral("###"));
}

QByteArray Registration::encodeReply(const QString& text) {
  // The counterpart of decodeReply: scrambled bytes in plain base64, without URL encoding.
  return encodeData(text.toUtf8()).toBase64();
}

std::optional<QString> Registration::stringFromEncodedArray(const std::optional<QStringList>& parts,
                                                            bool* validServerResponse) {
  if (validServerResponse) *validServerResponse = false;
  // The answer is the second part. With fewer than two parts the reply is invalid, and
  // validServerResponse stays false.
  if (!parts || parts->size() < 2) return std::nullopt;
  if (validServerResponse) *validServerResponse = true;
  return parts->at(1);
}

QString Registration::lastOversizeReply() {
  return t_oversizeReply;
}

// ---- GET

QUrl Registration::encodedURLWithPath(const QString& path, const QVariantMap& parameters,
                                      const QUrl& base) {
  // Parameter values are URL-encoded inside the block only for the ws/ws.php service. The block
  // itself is always URL-encoded.
  const bool urlEncoded = path.endsWith(QLatin1String("ws/ws.php"));
  const QString block = encodedStringWithParameters(parameters, urlEncoded);
  const QUrl relative(path + QStringLiteral("?data=") + block, QUrl::StrictMode);
  // The path is resolved against the base by URL resolution rules, so a base path that does not
  // end in a slash loses its last segment.
  return (base.isEmpty() ? baseURL() : base).resolved(relative);
}

HttpResult Registration::attemptGET(const QUrl& url, qint64 maxBodyBytes) {
  allowAnyHTTPSCertificateForURL(url);
  HttpRequest request;
  request.url = url;
  request.timeOutSeconds = m_context.timeOuts().get;
  // A limit of zero or less means kMaxReplyBytes.
  request.maxBodyBytes = maxBodyBytes > 0 ? maxBodyBytes : kMaxReplyBytes;
  return httpExchange(m_context, request);
}

std::optional<QByteArray> Registration::dataFromEncodedURL(const QString& path,
                                                           const QVariantMap& parameters,
                                                           const QUrl& baseURLArgument,
                                                           int* httpCode, qint64 maxBodyBytes) {
  // An explicit base is used as given. It is tried even when the service is marked down, and it is
  // never followed by the fallback.
  const bool explicitBase = !baseURLArgument.isEmpty();
  const QUrl base = explicitBase ? baseURLArgument : baseURL();
  const QUrl url = encodedURLWithPath(path, parameters, base);
  if (httpCode) *httpCode = 0;
  double start = m_context.now();

  // Asked in every case, so that an old "down" turns undetermined.
  const bool alive = isRegAliveOK();
  const QString action = parameters.value(QStringLiteral("action")).toString();
  const qint64 limit = maxBodyBytes > 0 ? maxBodyBytes : kMaxReplyBytes;
  // Cleared before any exchange so that lastOversizeReply reports only this call.
  t_oversizeReply.clear();
  std::optional<HttpResult> last;
  if (explicitBase || alive) {
    last = attemptGET(url, maxBodyBytes);
    if (httpCode) *httpCode = last->status;
    // A failure gets one retry. An oversize reply is not retried, because the service did answer.
    if (!last->succeeded() && !last->tooLarge) {
      last = attemptGET(url, maxBodyBytes);
      if (httpCode) *httpCode = last->status;
    }
    if (last->tooLarge) {
      noteOversizeReply(action, *last, limit);
      return std::nullopt;
    }
  }
  const double elapsed = m_context.now() - start;
  // This times only the attempts above. When the main service was skipped, it measures almost
  // nothing.
  if (elapsed > kSlowExchangeSeconds) {
    n2::logLine(QStringLiteral("---- dataFromEncodedURL duration (action: %1): %2 [s], %3")
                    .arg(parameters.value(QStringLiteral("action")).toString(), seconds(elapsed),
                         redactedUrl(url)));
  }
  auto bodyOf = [](const HttpResult& result) -> std::optional<QByteArray> {
    // A transport failure or a missing status gives no body. Any status the server sent, errors
    // included, returns its body.
    if (result.failed || result.status == 0) return std::nullopt;
    return result.body;
  };
  // With an explicit base, last is always set, because the attempt above ran unconditionally.
  if (explicitBase) return last ? bodyOf(*last) : std::nullopt;
  // Success on the main service marks it alive for the next 600 seconds.
  if (last && last->succeeded()) {
    setAlive(1);
    return last->body;
  }

  isRegAlive();  // refreshes what is known of the account service
  start = m_context.now();
  // The fallback request carries fallback=1 in its block, goes to the fallback base and is tried
  // only once.
  const QVariantMap fallbackParameters = n2::dict::dictionaryByAddingObject(
      parameters, QStringLiteral("1"), QStringLiteral("fallback"));
  const QUrl fallbackURL = encodedURLWithPath(path, fallbackParameters, baseOVHURL());
  t_oversizeReply.clear();  // what the liveness exchange above noted is not this request's
  const HttpResult fallback = attemptGET(fallbackURL, maxBodyBytes);
  // The status code reported is the fallback's, replacing the main attempt's.
  if (httpCode) *httpCode = fallback.status;
  if (fallback.tooLarge) noteOversizeReply(action, fallback, limit);
  const double fallbackElapsed = m_context.now() - start;
  if (fallbackElapsed > kSlowExchangeSeconds) {
    n2::logLine(QStringLiteral("---- dataFromEncodedURL duration: %1 [s], %2")
                    .arg(seconds(fallbackElapsed), redactedUrl(fallbackURL)));
  }
  return bodyOf(fallback);
}

std::optional<QStringList> Registration::arrayFromEncodedURL(const QString& path,
                                                             const QVariantMap& parameters,
                                                             const QUrl& base, int* httpCode) {
  const std::optional<QByteArray> body = dataFromEncodedURL(path, parameters, base, httpCode);
  if (!body) return std::nullopt;
  // Any body, even one from an error status, goes to decodeReply, which turns an unreadable one
  // into no result.
  return decodeReply(*body);
}

std::optional<QString> Registration::stringFromEncodedURL(const QString& path,
                                                          const QVariantMap& parameters,
                                                          bool* validServerResponse,
                                                          const QUrl& base) {
  return stringFromEncodedArray(arrayFromEncodedURL(path, parameters, base), validServerResponse);
}

std::optional<QVariant> Registration::dictionaryOrArrayFromEncodedURL(const QString& path,
                                                                      const QVariantMap& parameters,
                                                                      bool* validServerResponse) {
  const std::optional<QString> answer = stringFromEncodedURL(path, parameters, validServerResponse);
  if (!answer) return std::nullopt;
  const std::optional<QVariant> parsed = parseJSON(*answer);
  if (!parsed) return std::nullopt;
  // A reply that parses to something other than an object or an array is logged with a stack trace
  // but still returned.
  const int type = parsed->typeId();
  if (type != QMetaType::QVariantMap && type != QMetaType::QVariantList)
    n2::N2LogStackTrace(
        QStringLiteral("Unknown object class : %1").arg(QString::fromLatin1(parsed->typeName())));
  return parsed;
}

// ---- POST

std::optional<QStringList> Registration::postExchange(const QByteArray& body,
                                                      const QByteArray& contentType,
                                                      const QString& path,
                                                      const QVariantMap& parameters,
                                                      const char* operation) {
  // Builds one POST with the same body for either service. The parameter block travels in a
  // request header, URL-encoded and without a timestamp.
  auto send = [&](const QUrl& url, const QVariantMap& blockParameters) {
    allowAnyHTTPSCertificateForURL(url);
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.body = body;
    request.timeOutSeconds = m_context.timeOuts().post;
    request.headers = {
        {"Corvia-Header", encodedStringWithParameters(blockParameters, true, true).toLatin1()},
        {"Accept", contentType},
        {"Content-Type", contentType},
        {"Content-Length", QByteArray::number(body.size())},
    };
    return httpExchange(m_context, request);
  };

  std::optional<HttpResult> last;
  // When the main service is known to be down, main stays empty and the request goes straight to
  // the fallback.
  const QUrl main = isRegAliveOK() ? baseURL().resolved(QUrl(path)) : QUrl();
  t_oversizeReply.clear();
  if (!main.isEmpty()) last = send(main, parameters);
  // An oversize main reply ends the call, so the body is not sent a second time.
  if (last && last->tooLarge) {
    noteOversizeReply(parameters.value(QStringLiteral("action")).toString(), *last, kMaxReplyBytes);
    return std::nullopt;
  }
  // Unlike GET, there is no retry on the main service. A failure or a skipped main leads to
  // exactly one fallback attempt.
  if (!last || !last->succeeded()) {
    isRegAlive();
    // The fallback service gets the same POST, body and headers, marked as a fallback.
    const QUrl fallback = baseOVHURL().resolved(QUrl(path));
    t_oversizeReply.clear();  // what the exchanges above noted is not this request's
    last = send(fallback, n2::dict::dictionaryByAddingObject(parameters, QStringLiteral("1"),
                                                             QStringLiteral("fallback")));
  } else {
    setAlive(1);
  }
  // Only the final attempt is reported. An oversize fallback reply is noted and then decoded like
  // any other body.
  if (last->tooLarge)
    noteOversizeReply(parameters.value(QStringLiteral("action")).toString(), *last, kMaxReplyBytes);
  else if (last->failed)
    n2::N2LogErrorImpl(operation, "Registration", __LINE__, last->errorText);
  return decodeReply(last->body);
}

std::optional<QStringList> Registration::POSTJSON(const QVariant& json, const QString& path,
                                                  const QVariantMap& parameters) {
  // The JSON text is scrambled like a parameter block but not base64-encoded. POSTData sends its
  // bytes unchanged.
  const QByteArray text = QJsonDocument::fromVariant(json).toJson(QJsonDocument::Indented);
  return postExchange(encodeData(text), "application/json", path, parameters,
                      "+[Registration POSTJSON:encodedToURL:withParameters:]");
}

std::optional<QStringList> Registration::POSTData(const QByteArray& data, const QString& path,
                                                  const QVariantMap& parameters) {
  return postExchange(data, "application/octet-stream", path, parameters,
                      "+[Registration POSTData:encodedToURL:withParameters:]");
}

std::optional<QString> Registration::stringFromPOSTJSON(const QVariant& json, const QString& path,
                                                        const QVariantMap& parameters) {
  return stringFromEncodedArray(POSTJSON(json, path, parameters));
}

std::optional<QString> Registration::stringFromPOSTData(const QByteArray& data, const QString& path,
                                                        const QVariantMap& parameters) {
  return stringFromEncodedArray(POSTData(data, path, parameters));
}

std::optional<QVariant> Registration::dictionaryOrArrayFromPOSTJSON(const QVariant& json,
                                                                    const QString& path,
                                                                    const QVariantMap& parameters) {
  const std::optional<QString> answer = stringFromPOSTJSON(json, path, parameters);
  if (!answer) return std::nullopt;
  // Unlike the GET form, any parsed JSON value is returned without a type check.
  return parseJSON(*answer);
}

// ---- Base addresses

bool Registration::acceptsStoredURL(const QString& url) const {
  return m_context.endpoints().isAllowedServiceURL(url);
}

QUrl Registration::baseURLForIndex(int index, const QString& defaultURL) {
  // baseURL and baseOVHURL already hold m_classLock when they call this, so the same thread takes
  // it a second time.
  QMutexLocker lock(&m_classLock);
  n2::UserDefaults& defaults = m_context.defaults();
  auto keyOf = [](int i) { return QStringLiteral("baseURL-%1").arg(i); };

  // A learnt address that is not one of the maker's https addresses is dropped.
  QString stored = defaults.stringForKey(keyOf(index));
  // A rejected stored address is also removed from the defaults, so it is not checked again later.
  if (!stored.isEmpty() && !acceptsStoredURL(stored)) {
    n2::logLine(QStringLiteral("******* dropped stored server address off the allowed hosts: %1")
                    .arg(redactedUrl(QUrl(stored))));
    defaults.removeObjectForKey(keyOf(index));
    stored.clear();
  }
  // The candidate is the stored address if there is one, otherwise the built-in default for this
  // index.
  const QUrl candidate(stored.isEmpty() ? defaultURL : stored);
  QUrl result = candidate;

  // An address that is not a valid URL counts as one that did not answer "yes".
  auto answersYes = [this](const QUrl& url) {
    // Each check is a GET with an explicit base: tried twice at most, and never redirected to the
    // fallback.
    if (!url.isValid() || url.host().isEmpty()) return false;
    const std::optional<QString> answer = stringFromEncodedURL(
        QStringLiteral("reg/reg.php"), {{QStringLiteral("action"), QStringLiteral("return_yes")}},
        nullptr, url);
    return answer && answer->toLower() == QLatin1String("yes");
  };

  try {
    // A candidate that does not answer yes is still returned, unchanged. Only a live candidate is
    // asked for the current address list.
    if (!answersYes(candidate)) return candidate;
    const std::optional<QString> answer = stringFromEncodedURL(
        QStringLiteral("reg/reg.php"), {{QStringLiteral("action"), QStringLiteral("serverURLs")}},
        nullptr, candidate);
    const std::optional<QVariant> parsed = answer ? parseJSON(*answer) : std::nullopt;
    if (!parsed || parsed->typeId() != QMetaType::QVariantList) return candidate;
    const QVariantList entries = parsed->toList();
    // Entry 0 is the main address and entry 1 the fallback, and extra entries are ignored. Both
    // are refreshed, whichever index was asked for.
    if (entries.size() < 2) return candidate;
    for (int i = 0; i < 2; ++i) {
      if (entries[i].typeId() != QMetaType::QString) continue;
      const QString entry = entries[i].toString();
      // An entry equal to the stored one is skipped without a check. A new entry must pass the
      // host rule and answer yes before it is stored.
      if (entry.isEmpty() || entry == defaults.stringForKey(keyOf(i))) continue;
      if (!acceptsStoredURL(entry)) {
        n2::logLine(QStringLiteral("******* server address off the allowed hosts ignored: %1")
                        .arg(redactedUrl(QUrl(entry))));
        continue;
      }
      if (!answersYes(QUrl(entry))) continue;
      defaults.setValue(keyOf(i), entry);
      // Only the entry for the requested index changes the result. The other one is just stored
      // for its own later lookup.
      if (i == index) result = QUrl(entry);
    }
  } catch (const std::exception& e) {
    // An exception during discovery keeps whatever result was set so far.
    n2::logLine(QString::fromUtf8(e.what()));
  }
  return result;
}

QUrl Registration::baseURL() {
  QMutexLocker lock(&m_classLock);
  // The result is computed once per object and then cached. resetBaseURLs clears the stored
  // addresses but not this cache.
  if (!m_corviaWebBaseURL)
    m_corviaWebBaseURL = baseURLForIndex(0, m_context.endpoints().accountServiceURL);
  return *m_corviaWebBaseURL;
}

QUrl Registration::baseOVHURL() {
  QMutexLocker lock(&m_classLock);
  if (!m_corviaWebBaseOVHURL)
    m_corviaWebBaseOVHURL = baseURLForIndex(1, m_context.endpoints().fallbackServiceURL);
  return *m_corviaWebBaseOVHURL;
}

void Registration::resetBaseURLs() {
  // Both stored addresses are removed, so the next discovery starts from the built-in defaults.
  m_context.defaults().removeObjectForKey(QStringLiteral("baseURL-0"));
  m_context.defaults().removeObjectForKey(QStringLiteral("baseURL-1"));
}

// ---- Liveness

void Registration::setAlive(int state) {
  // The state is 1 for alive, 0 for down and -1 for undetermined. The time of the setting starts
  // the 600-second window.
  m_previousIsRegAlive = state;
  m_regAliveLastTimeInterval = m_context.now();
}

bool Registration::isRegAliveOK() {
  // Example: a service marked down at 100 s is skipped until 700 s. After that the state turns
  // undetermined and the service is tried again. Only a known down state within the window returns
  // false.
  if (m_context.now() - m_regAliveLastTimeInterval > kLivenessWindowSeconds) {
    m_previousIsRegAlive = -1;
    return true;
  }
  return m_previousIsRegAlive != 0;
}

bool Registration::isRegAlive() {
  // Within the window, a known down state is trusted without asking. Otherwise the fallback
  // service is asked, with the OS and program versions filled in by the client.
  if (m_previousIsRegAlive == 0 &&
      m_context.now() - m_regAliveLastTimeInterval < kLivenessWindowSeconds)
    return false;
  const std::optional<QString> answer =
      stringFromEncodedURL(QStringLiteral("reg/reg.php"),
                           {{QStringLiteral("action"), QStringLiteral("is_reg_alive")},
                            {QStringLiteral("ov"), null()},
                            {QStringLiteral("pv"), null()},
                            {QStringLiteral("fallback"), QStringLiteral("1")}},
                           nullptr, baseOVHURL());
  // Only a non-empty answer that reads as false, such as 0 or no, marks the service down. No
  // answer, or an empty one, counts as alive.
  if (answer && !answer->isEmpty() && !boolValueOfText(*answer)) {
    setAlive(0);
    return false;
  }
  setAlive(1);
  return true;
}

void Registration::resetPreviousIsRegAlive() {
  // A zero time makes now() minus it equal to the whole clock value, which passes the window for
  // any clock beyond 600 seconds.
  m_previousIsRegAlive = -1;
  m_regAliveLastTimeInterval = 0;
}

void Registration::allowAnyHTTPSCertificateForURL(const QUrl&) {
  // The leniency switch "RegistrationAllowAnyHTTPSCertificate" is not honoured: a server that
  // cannot show a valid certificate is not the maker's.
}

}  // namespace quillon
