#pragma once
// The web page of the server-message window, and what its profile lets through.
//
// MessageUrlInterceptor: requests go to http and https only (data: and blob: for images,
// styles and scripts of the page), so a message never reads a local file.
//
// MessageWebPage: refuses back and forward; a clicked link, and a new window (a link with a
// target), open in the user's browser through `openOutside` and never inside; script windows
// are not allowed; a redirect of a load that carries "Authorization" may only go where that
// header may go (`mayAuthorize`); certificate errors are refused, except the authority error
// of a certificate the account context trusts as its own (a test or try-out service).

#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>

class QWebEngineCertificateError;
class QWebEngineProfile;

namespace quillon {

class MessageUrlInterceptor : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  // `navigation`: the request loads a frame (the page or one of its frames).
  static bool isAllowed(const QUrl& url, bool navigation);
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

class MessageWebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  using UrlHandler = std::function<void(const QUrl&)>;
  using UrlTest = std::function<bool(const QUrl&)>;
  using CertificateTest = std::function<bool(const QWebEngineCertificateError&)>;

  MessageWebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

  void setOpenOutside(UrlHandler handler) { m_openOutside = std::move(handler); }
  // While a load carries "Authorization", the redirects it may follow.
  void setAuthorizedLoad(bool carriesAuthorization, UrlTest mayAuthorize);
  void setCertificateTest(CertificateTest test) { m_certificateTest = std::move(test); }

  // The profile every message page uses: off the record, no cache, the interceptor above.
  static void configureProfile(QWebEngineProfile& profile);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  void openOutside(const QUrl& url);

  UrlHandler m_openOutside;
  bool m_carriesAuthorization = false;
  UrlTest m_mayAuthorize;
  CertificateTest m_certificateTest;
};

}  // namespace quillon
