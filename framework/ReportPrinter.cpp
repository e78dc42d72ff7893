#include "ReportPrinter.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPageSize>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "ReportUrlInterceptor.h"

namespace CORVIA_FW_NS {

namespace {

// Refuses navigation away from local pages as well (links the template may hold).
class ReportPage : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    return ReportUrlInterceptor::isAllowed(url);
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

}  // namespace

ReportPrinter::ReportPrinter(QObject* parent)
    : QObject(parent),
      m_interceptor(std::make_unique<ReportUrlInterceptor>()),
      m_profile(std::make_unique<QWebEngineProfile>()) {
  m_profile->setUrlRequestInterceptor(m_interceptor.get());
  m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  m_page = new ReportPage(m_profile.get());
  QWebEngineSettings* settings = m_page->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
  settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
  settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
  connect(m_page, &QWebEnginePage::loadFinished, this, &ReportPrinter::loadFinished);
}

ReportPrinter::~ReportPrinter() {
  m_page->disconnect(this);
  delete m_page;  // before the profile, which must not go while a page uses it
  m_page = nullptr;
}

void ReportPrinter::load(const QUrl& url) {
  m_page->triggerAction(QWebEnginePage::Stop);
  m_page->load(url);
}

void ReportPrinter::stop() {
  m_page->triggerAction(QWebEnginePage::Stop);
}

void ReportPrinter::printToPdf(const QPageLayout& layout,
                               std::function<void(const QByteArray&)> done) {
  if (m_printing) {
    done({});
    return;
  }
  m_printing = true;
  QPointer<ReportPrinter> self(this);
  m_page->printToPdf(
      [self, done = std::move(done)](const QByteArray& pdf) {
        // The engine calls this from within its own task: an alert of `done` (its modal loop)
        // would hold every other page of the application, another window's report included,
        // until it is answered. The result is handed over from the application's event loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, done, pdf] {
              if (self) self->m_printing = false;
              done(pdf);
            },
            Qt::QueuedConnection);
      },
      layout);
}

QPageSize ReportPrinter::applicationPageSize() {
  return QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                    : QPageSize(QPageSize::A4);
}

}  // namespace CORVIA_FW_NS

#include "moc_ReportPrinter.cpp"
