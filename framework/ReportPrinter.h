#pragma once
// The off-screen web page that renders a report and prints it to PDF.
//
// The printers share one off-the-record profile (no cookies, cache or storage on disk) with the
// URL interceptor that keeps pages local, kept until the application ends; each printer has one
// page that is reused from report to report so that later reports find the web engine warm. At
// the application's end the prints still running are waited for (10 s at most), then the pages
// and their profile are released, in that order, before the engine's own end.
// Main thread only. Needs a QGuiApplication.

#include <QObject>
#include <QPageLayout>
#include <QUrl>
#include <functional>
#include <memory>

#include "ReportFrameworkNamespace.h"

class QWebEnginePage;

namespace CORVIA_FW_NS {

class ReportPrinter : public QObject {
  Q_OBJECT
 public:
  explicit ReportPrinter(QObject* parent = nullptr);
  ~ReportPrinter() override;

  // Starts loading a page file; `loadFinished` follows. A load in progress is stopped first; a
  // page still printing is left to its print, and the file loads in a new page.
  void load(const QUrl& url);
  // Stops loading the current page.
  void stop();

  // Prints the loaded page with `layout`. `done` runs later on the main thread with the PDF
  // bytes, or with an empty array when printing failed or another print is still running.
  void printToPdf(const QPageLayout& layout, std::function<void(const QByteArray&)> done);
  bool isPrinting() const { return m_printing; }

  QWebEnginePage* page() const { return m_page; }

  // The application's paper: Letter where the locale measures in US units, A4 elsewhere.
  static QPageSize applicationPageSize();

 signals:
  // Once per finished load of the page's main frame.
  void loadFinished(bool ok);

 private:
  void takeNewPage();

  QWebEnginePage* m_page = nullptr;
  bool m_printing = false;
  // From the page's print until the engine hands its result back.
  bool m_pageInPrint = false;
};

}  // namespace CORVIA_FW_NS
