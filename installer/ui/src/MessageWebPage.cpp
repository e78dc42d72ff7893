/*
 * Locks down a web engine page that shows server messages. A request interceptor set by
 * configureProfile refuses non-web schemes for every request of the profile. The page settings
 * turn off script powers. The navigation rules send clicked links and new windows to an outside
 * opener instead of the page. setAuthorizedLoad must be called before a load that carries an
 * Authorization header, so that redirects of that load can be checked; the flag is cleared when
 * any load finishes. Certificate errors are accepted only when the test set for them returns true.
 */
#include "ui/MessageWebPage.h"

#include "foundation/Log.h"

#include <QPointer>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>

namespace quillon {
namespace {

bool isWebScheme(const QUrl& url) {
  return (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
         !url.host().isEmpty();
}

// The page of a new window: its first navigation is a link to open outside, then it goes.
class NewWindowCatcher : public QWebEnginePage {
 public:
  NewWindowCatcher(QWebEngineProfile* profile, QObject* parent,
                   std::function<void(const QUrl&)> open)
      : QWebEnginePage(profile, parent), m_open(std::move(open)) {}

 protected:
  // Refuses every navigation. Only the first main-frame one goes to the opener, and the page then
  // schedules its own deletion.
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (isMainFrame && !m_done) {
      m_done = true;
      m_open(url);
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void(const QUrl&)> m_open;
  // Stops a second main-frame request from calling the opener before the deferred deletion runs.
  bool m_done = false;
};

}  // namespace

// Frame loads may only go to web URLs, while subresources may also use data: and blob:. For
// example, a data: image passes but a data: iframe is refused.
bool MessageUrlInterceptor::isAllowed(const QUrl& url, bool navigation) {
  if (isWebScheme(url)) return true;
  if (navigation) return false;
  return url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("blob");
}

void MessageUrlInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
  // Main-frame and sub-frame requests count as navigations and get the stricter rule of isAllowed.
  const bool navigation = info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame ||
                          info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
  if (!isAllowed(info.requestUrl(), navigation)) {
    n2::logLine(
        QStringLiteral("---- message page: request refused: %1").arg(info.requestUrl().scheme()));
    // Only the scheme is logged, so the path and query of the refused URL stay out of the log.
    info.block(true);
  }
}

MessageWebPage::MessageWebPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
  QWebEngineSettings* s = settings();
  // Scripts cannot open windows or read the clipboard; local storage, plugins, screen capture and
  // insecure mixed content are off, and WebRTC exposes only public interfaces.
  s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
  s->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
  s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
  s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
  // Only the window's own load carries the header; later navigations of the page do not.
  connect(this, &QWebEnginePage::loadFinished, this, [this] { m_carriesAuthorization = false; });
  // The error arrives as a const reference, so a copy is taken to accept or reject it. With no
  // test set, every certificate error is rejected.
  connect(this, &QWebEnginePage::certificateError, this,
          [this](const QWebEngineCertificateError& error) {
            QWebEngineCertificateError copy = error;
            if (m_certificateTest && m_certificateTest(error))
              copy.acceptCertificate();
            else
              copy.rejectCertificate();
          });
}

// Call this before pages are made on the profile. It sets no HTTP cache and session-only cookies,
// and adds the interceptor, which is parented to the profile so it lives as long as the profile.
void MessageWebPage::configureProfile(QWebEngineProfile& profile) {
  profile.setHttpCacheType(QWebEngineProfile::NoCache);
  profile.setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  profile.setUrlRequestInterceptor(new MessageUrlInterceptor(&profile));
}

// The flag says whether the coming load sends an Authorization header. mayAuthorize decides which
// redirect targets may still receive that load.
void MessageWebPage::setAuthorizedLoad(bool carriesAuthorization, UrlTest mayAuthorize) {
  m_carriesAuthorization = carriesAuthorization;
  m_mayAuthorize = std::move(mayAuthorize);
}

void MessageWebPage::openOutside(const QUrl& url) {
  if (m_openOutside) m_openOutside(url);
}

// Back/forward is refused and clicked links go outside. Every other navigation type falls through
// to the scheme and redirect checks.
bool MessageWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                             bool isMainFrame) {
  switch (type) {
    case NavigationTypeBackForward:
      return false;
    case NavigationTypeLinkClicked:
      openOutside(url);
      return false;
    default:
      break;
  }
  // about:blank is let through so the page can be cleared, as the alert does after DICOM data
  // arrives.
  if (url == QUrl(QStringLiteral("about:blank"))) return true;
  if (!isWebScheme(url)) {
    n2::logLine(QStringLiteral("---- message page: navigation refused: %1").arg(url.scheme()));
    return false;
  }
  // While the first load still carries the header (until loadFinished clears the flag), a
  // main-frame redirect passes only if mayAuthorize accepts the target. With no test set, such a
  // redirect is refused.
  if (type == NavigationTypeRedirect && isMainFrame && m_carriesAuthorization &&
      !(m_mayAuthorize && m_mayAuthorize(url))) {
    n2::logLine(
        QStringLiteral("---- message page: redirect refused (it would carry the "
                       "authorization elsewhere)"));
    return false;
  }
  return true;
}

// Returns a throwaway catcher page instead of a real window, and the catcher hands its first URL
// to openOutside. The QPointer keeps a late callback from touching this page after it is deleted.
QWebEnginePage* MessageWebPage::createWindow(WebWindowType) {
  QPointer<MessageWebPage> self(this);
  return new NewWindowCatcher(profile(), this, [self](const QUrl& url) {
    if (self) self->openOutside(url);
  });
}

}  // namespace quillon

#include "ui/moc_MessageWebPage.cpp"
