/*
 * Turns a message dictionary into what the alert window shows, and remembers per message whether
 * the user asked not to see it again. The constructor runs prepare. prepare fetches the page of a
 * URL message to check its tag and compute a checksum, reads the stored memory for the signature,
 * decides whether to hide the message, and then copies the display fields. recordAnswer updates
 * that memory after the user answers, and storeMemory writes it once to the user defaults under
 * the signature and checksum.
 */
#include "ui/WebViewAlertModel.h"

#include "account/AccountContext.h"
#include "account/HttpExchange.h"
#include "account/ServerText.h"

#include "foundation/DataExtensions.h"
#include "foundation/Log.h"
#include "foundation/UserDefaults.h"

#include <cmath>

namespace quillon {
namespace {

// Yields an empty string for a missing key or for a value that cannot become a string, such as a
// map.
QString text(const QVariantMap& map, const char* key) {
  const QVariant value = map.value(QString::fromLatin1(key));
  return value.canConvert<QString>() ? value.toString() : QString();
}

// A missing key reads as false.
bool flag(const QVariantMap& map, const char* key) {
  return map.value(QString::fromLatin1(key)).toBool();
}

}  // namespace

WebViewAlertModel::WebViewAlertModel(AccountContext& context, const QVariantMap& parameters)
    : m_context(context), m_parameters(parameters) {
  prepare();
}

// Strings are parsed strictly, so a malformed one gives an invalid QUrl; any other type gives an
// empty URL.
QUrl WebViewAlertModel::urlValue(const QVariant& value) {
  if (value.typeId() == QMetaType::QUrl) return value.toUrl();
  if (value.typeId() == QMetaType::QString) return QUrl(value.toString(), QUrl::StrictMode);
  return QUrl();
}

// For example, signature "promo" with checksum 123 gives "WebViewAlert-promo-123".
QString WebViewAlertModel::memoryKey(const QString& signature, quint64 checksum) {
  return QStringLiteral("WebViewAlert-%1-%2").arg(signature, QString::number(checksum));
}

// The checksum comes from Last-Modified when the server sends it, else from the body, so a changed
// page or date makes a new memory key. The page counts only if its UTF-8 body starts with
// kMessageTag; a failed exchange leaves m_crc32 unchanged.
bool WebViewAlertModel::fetchPage() {
  HttpRequest request;
  request.url = urlValue(m_parameters.value(QStringLiteral("URL")));
  request.timeOutSeconds = kFetchTimeOutSeconds;
  request.maxBodyBytes = kMaxPageBytes;
  const HttpResult result = httpExchange(m_context, request);
  if (!result.succeeded()) return false;
  m_crc32 = n2::data::crc32(result.lastModified.isEmpty() ? result.body : result.lastModified);
  return QString::fromUtf8(result.body).startsWith(QLatin1String(kMessageTag));
}

void WebViewAlertModel::prepare() {
  const QString signature = text(m_parameters, "signature");
  // Only messages with a URL are fetched; without one the checksum keeps its initial value.
  if (m_parameters.contains(QStringLiteral("URL")) && !fetchPage()) {
    n2::N2LogStackTrace(QStringLiteral(
        "web alert not displayed, because <!-- MESSAGE FROM TANDRY --> tag not found"));
    m_doNotShow = true;
    return;
  }

  // The memory: under the signature and checksum, else under the signature alone (an older
  // form, read only). No signature, no memory.
  n2::UserDefaults& defaults = m_context.defaults();
  // Prefers the checksum key, so a memory written by storeMemory wins over the older
  // signature-only one.
  if (!signature.isEmpty()) {
    const QString withChecksum = memoryKey(signature, m_crc32);
    const QString alone = QStringLiteral("WebViewAlert-%1").arg(signature);
    if (defaults.contains(withChecksum))
      m_preferences = defaults.value(withChecksum).toMap();
    else if (defaults.contains(alone))
      m_preferences = defaults.value(alone).toMap();
  }

  // Hiding is checked only with an unchanged checksum and a remembered display time. A new
  // checksum just replaces the stored one, and the message shows.
  if (flag(m_parameters, "showDontShowAgain") && !signature.isEmpty()) {
    const quint64 stored = m_preferences.value(QStringLiteral("crc32")).toULongLong();
    const double lastDisplay = m_preferences.value(QStringLiteral("lastDisplay")).toDouble();
    if (stored != m_crc32) {
      m_preferences.insert(QStringLiteral("crc32"), m_crc32);
    } else if (lastDisplay != 0) {
      // delayInDays 3 gives 259200 seconds; a missing or zero value takes kDefaultHideSeconds.
      // With a 7-day delay and a last display 10 days ago, hideMessage is reset and the message
      // shows again.
      const qint64 days = m_parameters.value(QStringLiteral("delayInDays")).toLongLong();
      const double delay = days != 0 ? double(days) * 86400 : kDefaultHideSeconds;
      const double since = m_context.now() - lastDisplay;
      if (since > delay) m_preferences.insert(QStringLiteral("hideMessage"), false);
      if (m_preferences.value(QStringLiteral("hideMessage")).toBool()) {
        // The logged days are floored, so 2.9 days since the last display shows as 2.
        n2::logLine(QStringLiteral("-- WebViewAlert not displayed for signature: %1 (last show: "
                                   "%2 days)")
                        .arg(QStringLiteral("%1-%2").arg(signature, QString::number(m_crc32)),
                             QString::number(qint64(std::floor(since / 86400)))));
        m_doNotShow = true;
        return;
      }
    }
  }

  m_windowTitle = shownServerText(text(m_parameters, "windowTitle"));
  // When NonTandryURL is given, the window loads it, and URL served only for the tag check above.
  m_url = m_parameters.contains(QStringLiteral("NonTandryURL"))
              ? urlValue(m_parameters.value(QStringLiteral("NonTandryURL")))
              : urlValue(m_parameters.value(QStringLiteral("URL")));
  m_authorization = text(m_parameters, "Authorization");
  m_signature = signature;
  m_showDontShowAgain = flag(m_parameters, "showDontShowAgain");
  m_displayCancel = flag(m_parameters, "displayCancel");
  m_buttonTitle = shownServerText(text(m_parameters, "buttonTitle"));
  m_buttonActionURL = text(m_parameters, "buttonActionURL");
  // The checkbox needs a signature to key its memory, so without one it is hidden.
  if (m_showDontShowAgain && m_signature.isEmpty()) {
    n2::N2LogStackTrace(QStringLiteral("self.showDontShowAgain && self.signature.length == 0"));
    m_showDontShowAgain = false;
    m_signature.clear();
  }
}

// Needs https, so an http URL on an allowed host still fails.
bool WebViewAlertModel::mayAuthorize(const QUrl& url) const {
  return url.scheme() == QLatin1String("https") &&
         m_context.endpoints().isAllowedServiceURL(url.toString(QUrl::FullyEncoded));
}

void WebViewAlertModel::recordAnswer(bool dontShowAgain) {
  // Without the checkbox nothing is remembered, so hideMessage and lastDisplay are written only
  // for messages that show it.
  if (!m_showDontShowAgain) return;
  m_preferences.insert(QStringLiteral("hideMessage"), dontShowAgain);
  m_preferences.insert(QStringLiteral("lastDisplay"), m_context.now());
}

void WebViewAlertModel::storeMemory() {
  // Runs at most once per model, though both the dialog's destructor and the not-shown paths call
  // it. Empty preferences or a missing signature write nothing. It always writes under the
  // checksum key, never under the older form.
  if (m_stored) return;
  m_stored = true;
  const QString signature = text(m_parameters, "signature");
  if (m_preferences.isEmpty() || signature.isEmpty()) return;
  m_context.defaults().setValue(memoryKey(signature, m_crc32), m_preferences);
}

}  // namespace quillon
