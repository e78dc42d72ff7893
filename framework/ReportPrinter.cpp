#include "ReportPrinter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QLocale>
#include <QPageSize>
#include <QPointer>
#include <QTimer>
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

// The report pages that exist, each with its prints not back from the engine yet (main thread
// only).
QHash<QWebEnginePage*, int>& reportPages() {
  static QHash<QWebEnginePage*, int> pages;
  return pages;
}

bool anyPageInPrint() {
  for (const int prints : std::as_const(reportPages()))
    if (prints > 0) return true;
  return false;
}

// How long the program's end waits for the prints still running (ms).
constexpr int kPrintsEndWaitMs = 10000;

// The off-the-record profile of every report page, kept until the application ends: a page left
// to its print when its printer goes (see ~ReportPrinter) outlives the printer, and a page must
// never outlive its profile.
QWebEngineProfile* reportProfile() {
  static QWebEngineProfile* profile = nullptr;
  if (profile) return profile;
  profile = new QWebEngineProfile();
  profile->setUrlRequestInterceptor(new ReportUrlInterceptor(profile));
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  // Before the engine's own clean-up at the end (the routines run last added first), in order:
  // the prints still running end (a page left to its print when the program quit), then every
  // page goes, then the profile. The engine's clean-up would end the profile under a page, and
  // a page deleted in its print makes the engine abort.
  qAddPostRoutine([] {
    const QDeadlineTimer deadline(kPrintsEndWaitMs);
    QTimer wake;  // the deadline is looked at this often
    wake.start(50);
    while (anyPageInPrint() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (QWebEnginePage* page : reportPages().keys()) delete page;
    delete profile;
    profile = nullptr;
  });
  return profile;
}

}  // namespace

ReportPrinter::ReportPrinter(QObject* parent) : QObject(parent) {
  takeNewPage();
}

void ReportPrinter::takeNewPage() {
  QWebEnginePage* page = new ReportPage(reportProfile());
  m_page = page;
  reportPages().insert(page, 0);
  connect(page, &QObject::destroyed, [page] { reportPages().remove(page); });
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
  if (!reportPages().contains(m_page)) return;  // the program's end took it
  m_page->disconnect(this);
  // A page deleted, stopped or loaded anew while it prints crashes the web engine moments later
  // (the report of a window the user switched away from): the print's end deletes it.
  if (!m_pageInPrint) delete m_page;
  m_page = nullptr;
}

void ReportPrinter::load(const QUrl& url) {
  if (m_pageInPrint) {
    // Another report asked for while the last one prints: that page is left to its print.
    m_page->disconnect(this);
    m_pageInPrint = false;
    takeNewPage();
  }
  m_page->triggerAction(QWebEnginePage::Stop);
  m_page->load(url);
}

void ReportPrinter::stop() {
  if (m_pageInPrint) return;  // see ~ReportPrinter
  m_page->triggerAction(QWebEnginePage::Stop);
}

void ReportPrinter::printToPdf(const QPageLayout& layout,
                               std::function<void(const QByteArray&)> done) {
  if (m_printing) {
    done({});
    return;
  }
  m_printing = true;
  m_pageInPrint = true;
  QPointer<ReportPrinter> self(this);
  QPointer<QWebEnginePage> page(m_page);
  ++reportPages()[m_page];
  m_page->printToPdf(
      [self, page, done = std::move(done)](const QByteArray& pdf) {
        if (page && reportPages().contains(page)) --reportPages()[page];
        if (self && self->m_page == page)
          self->m_pageInPrint = false;
        else if (page)
          page->deleteLater();  // left to its print (a new load, the printer deleted)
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
