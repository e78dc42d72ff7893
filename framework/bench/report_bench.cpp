// Times a three-page report from createReport to the written PDF: the first report of the
// process (cold web engine) and later ones (warm), and the share of the page decoration in the
// print. Prints one line per figure; run it headless (it sets QT_QPA_PLATFORM=offscreen).
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "../tests/TestReport.h"
#include "PdfDecorator.h"
#include "ReportPrinter.h"
#include "foundation/Alerts.h"
#include "foundation/UserDefaults.h"
#include "host/DicomDatabase.h"

using reporttest::TestReport;

namespace {

QString threePageTemplate() {
  QString html =
      "<html><head><meta charset='utf-8'><style>p{margin:0;font:12pt serif}</style>"
      "</head><body><h1>Patient <<PATIENT>></h1>";
  for (int i = 1; i <= 125; ++i) html += QString("<p>Body line %1</p>").arg(i);
  return html + "</body></html>";
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// createReport to outputWritten, in ms; -1 on failure. `loadMs` gets createReport to the
// finished page load.
double timeReport(TestReport& report, n2::ScriptedUserInteraction& ui, const QString& path,
                  double* loadMs = nullptr) {
  QSignalSpy written(&report, &TestReport::outputWritten);
  QSignalSpy failed(&report, &TestReport::outputFailed);
  ui.savePanelAnswers << path;
  QElapsedTimer timer;
  QObject::connect(
      &report, &TestReport::pageLoaded, &report,
      [&timer, loadMs](bool) {
        if (loadMs) *loadMs = double(timer.nsecsElapsed()) / 1e6;
      },
      Qt::SingleShotConnection);
  timer.start();
  report.setOutputType(fwtest::ReportOutputTypePDF);
  report.createReport();
  reporttest::waitUntil([&] { return written.count() + failed.count() > 0; }, 60000);
  return written.count() == 1 ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  reporttest::setUpProcess();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  n2::UserDefaults::standard().setValue("TandryPreferedLanguageForReports", "en");
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scoped(&ui);
  DicomDatabase* database = nullptr;
  DicomStudy* study = reporttest::makeStudy({}, &database);
  // An optional folder argument keeps the written reports there for a look.
  QTemporaryDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) + "/XXXXXX" : QString());
  if (argc > 1) out.setAutoRemove(false);

  TestReport report;
  report.directoryName = "Bench";
  report.setDicomStudy(study);
  report.shipTemplate(threePageTemplate());
  report.content = {{"patient", "Doe Jane"}};

  const int runs = 10;
  std::vector<double> warm;
  double firstLoad = 0, secondLoad = 0;
  const double first = timeReport(report, ui, out.filePath("0.pdf"), &firstLoad);
  for (int i = 1; i <= runs; ++i)
    warm.push_back(timeReport(report, ui, out.filePath(QString("%1.pdf").arg(i)),
                              i == 1 ? &secondLoad : nullptr));
  TestReport other;
  other.directoryName = "Bench";
  other.setDicomStudy(study);
  other.content = report.content;
  const double newObject = timeReport(other, ui, out.filePath("other.pdf"));

  // The print alone and the decoration alone, on the loaded page of the warm report.
  std::vector<double> prints, decorations;
  const fwtest::PdfDecorator::Options options = report.decorationOptions();
  for (int i = 0; i < runs; ++i) {
    QByteArray body;
    bool done = false;
    QElapsedTimer timer;
    timer.start();
    report.webView()->printToPdf(TestReport::reportPageLayout(), [&](const QByteArray& pdf) {
      body = pdf;
      done = true;
    });
    reporttest::waitUntil([&] { return done; }, 60000);
    prints.push_back(double(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    const QByteArray decorated = fwtest::PdfDecorator::decorate(body, options);
    decorations.push_back(double(timer.nsecsElapsed()) / 1e6);
    if (decorated.isEmpty()) std::fprintf(stderr, "decoration failed\n");
  }

  const double delay = TestReport::writeDelayMs();
  std::printf("three-page report, createReport -> PDF written (includes the %.0f ms write delay)\n",
              delay);
  std::printf("  first report in process:      %8.1f ms\n", first);
  std::printf("  second report (same object):  %8.1f ms\n", warm.front());
  std::printf("  median of %d warm reports:    %8.1f ms\n", runs, median(warm));
  std::printf("  new report object, warm engine:%7.1f ms\n", newObject);
  std::printf("  second / first:               %8.2f (without the fixed delay %.2f)\n",
              warm.front() / first, (warm.front() - delay) / (first - delay));
  std::printf("  page load, first / second:     %8.1f / %.1f ms\n", firstLoad, secondLoad);
  std::printf("print alone (median):           %8.1f ms\n", median(prints));
  std::printf("decoration alone (median):      %8.1f ms  (%.1f%% of the print)\n",
              median(decorations), 100.0 * median(decorations) / median(prints));
  DicomDatabase::setActiveLocalDatabase(nullptr);
  delete database;
  return 0;
}
