// A three-page report, from createReport to the written PDF, and its steps apart: the template
// engine (the page and the header filled in), the page load, the write delay the report waits
// after the load (the decoration's overlay painted in it), the print and the page decoration;
// next to a bare Qt WebEngine page that loads the same page file and prints it with the same
// layout (printToPdf), in the same run, the two taken in turn so that the machine's changes of
// speed touch both alike. Every wait is a QEventLoop that the awaited signal or callback ends, so
// the figures are the program's own.
//
// The report is timed as a user waits for it, the fixed write delay included, and also less that
// delay (what the work itself takes: the overlay painted during the delay would then overlap the
// print), each beside the bare page's load and print of the same round.
//
// Prints medians over the warm runs (and the first report of the process, with a cold engine),
// and beside the whole report and the bare page the processor time of this process (its threads;
// the web engine's own processes are not counted); run it headless (it sets
// QT_QPA_PLATFORM=offscreen).
//
//   framework_report_bench [--runs N] [KEEP_DIR]   (KEEP_DIR, made when missing, keeps the
//                                                   written reports in a new folder inside it)

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "../tests/TestReport.h"
#include "PdfDecorator.h"
#include "ReportPrinter.h"
#include "foundation/Alerts.h"
#include "foundation/CommandLine.h"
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
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// "median [lowest-highest]"
std::string spread(const std::vector<double>& v, const char* format) {
  if (v.empty()) return "-";
  const auto [low, high] = std::minmax_element(v.begin(), v.end());
  char m[32], l[32], h[32], out[112];
  std::snprintf(m, sizeof m, format, median(v));
  std::snprintf(l, sizeof l, format, *low);
  std::snprintf(h, sizeof h, format, *high);
  std::snprintf(out, sizeof out, "%s [%s-%s]", m, l, h);
  return out;
}

double ms(const QElapsedTimer& t) {
  return double(t.nsecsElapsed()) / 1e6;
}

double cpuMs(std::clock_t since) {
  return 1000.0 * double(std::clock() - since) / CLOCKS_PER_SEC;
}

// Runs an event loop until `start` has called the function it is given (from a signal or a
// callback), or a minute passes. False on the time-out.
bool runUntilDone(const std::function<void(std::function<void()> done)>& start) {
  QEventLoop loop;
  bool finished = false;
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  start([&finished, &loop] {
    finished = true;
    loop.quit();
  });
  if (!finished) loop.exec();
  return finished;
}

// createReport to outputWritten, in ms (-1 on failure); `loadMs` gets createReport to the
// finished load of the page.
double timeReport(TestReport& report, n2::ScriptedUserInteraction& ui, const QString& path,
                  double* loadMs = nullptr) {
  ui.savePanelAnswers << path;
  QElapsedTimer timer;
  bool written = false;
  QList<QMetaObject::Connection> connections;
  const bool finished = runUntilDone([&](std::function<void()> done) {
    connections << QObject::connect(&report, &TestReport::pageLoaded, &report,
                                    [&timer, loadMs](bool) {
                                      if (loadMs) *loadMs = ms(timer);
                                    });
    connections << QObject::connect(&report, &TestReport::outputWritten, &report,
                                    [&written, done](const QString&) {
                                      written = true;
                                      done();
                                    });
    connections << QObject::connect(&report, &TestReport::outputFailed, &report,
                                    [done](const QString&) { done(); });
    timer.start();
    report.setOutputType(fwtest::ReportOutputTypePDF);
    report.createReport();
  });
  for (const QMetaObject::Connection& c : connections) QObject::disconnect(c);
  return finished && written ? ms(timer) : -1;
}

// Loads `url` into `page` and waits for the end of the load; ms, or -1.
double timeLoad(QWebEnginePage* page, const QUrl& url) {
  QElapsedTimer timer;
  bool ok = false;
  runUntilDone([&](std::function<void()> done) {
    QObject::connect(
        page, &QWebEnginePage::loadFinished, page,
        [&ok, done](bool loaded) {
          ok = loaded;
          done();
        },
        Qt::SingleShotConnection);
    timer.start();
    page->load(url);
  });
  return ok ? ms(timer) : -1;
}

// Prints `page` with `layout`; ms, or -1. `pdf` gets the bytes.
double timePrint(QWebEnginePage* page, const QPageLayout& layout, QByteArray* pdf) {
  QElapsedTimer timer;
  runUntilDone([&](std::function<void()> done) {
    timer.start();
    page->printToPdf(
        [pdf, done](const QByteArray& bytes) {
          *pdf = bytes;
          done();
        },
        layout);
  });
  return pdf->isEmpty() ? -1 : ms(timer);
}

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(
      QStringLiteral("Times a report from its page to its PDF, beside the bare web engine."));
  const QCommandLineOption runsOption(QStringLiteral("runs"),
                                      QStringLiteral("Rounds after the warm-up one (10)."),
                                      QStringLiteral("N"), QStringLiteral("10"));
  commandLine.addOption(runsOption);
  commandLine.addPositionalArgument(QStringLiteral("folder"),
                                    QStringLiteral("Keeps the reports in a new folder there."),
                                    QStringLiteral("[folder]"));
  commandLine.setArgumentCount(0, 1);
  commandLine.acceptQtOptions();
  if (const std::optional<int> ended = commandLine.readWithQtOptions<QGuiApplication>(argc, argv))
    return *ended;
  const std::optional<int> runCount = commandLine.wholeNumber(runsOption, 1);
  if (!runCount) return 2;
  const int runs = *runCount;
  const QStringList args = commandLine.positionalArguments();
  reporttest::setUpProcess();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QGuiApplication app(argc, argv);
  n2::UserDefaults::standard().setValue("TandryPreferedLanguageForReports", "en");
  n2::ScriptedUserInteraction ui;
  n2::ScopedUserInteraction scoped(&ui);
  DicomDatabase* database = nullptr;
  DicomStudy* study = reporttest::makeStudy({}, &database);
  if (!args.isEmpty() && !QDir().mkpath(args.first())) {
    std::fprintf(stderr, "cannot make the folder %s\n", qPrintable(args.first()));
    return 1;
  }
  QTemporaryDir out(args.isEmpty() ? QString() : QDir(args.first()).filePath("XXXXXX"));
  if (!out.isValid()) {
    std::fprintf(stderr, "cannot make a folder for the reports: %s\n",
                 qPrintable(out.errorString()));
    return 1;
  }
  if (!args.isEmpty()) {
    out.setAutoRemove(false);
    std::printf("reports kept in %s\n", qPrintable(out.path()));
  }

  TestReport report;
  report.directoryName = "Bench";
  report.setDicomStudy(study);
  report.shipTemplate(threePageTemplate());
  report.content = {{"patient", "Doe Jane"}};
  const QPageLayout layout = TestReport::reportPageLayout();
  const fwtest::PdfDecorator::Options decoration = report.decorationOptions();

  // The bare page: the engine's default off-the-record profile, nothing of ours.
  QWebEngineProfile bareProfile;
  QWebEnginePage bare(&bareProfile);

  const double first = timeReport(report, ui, out.filePath("0.pdf"));
  // The filled page as a file, for the loads timed apart.
  report.generateHTMLString();
  const QString pageFile = out.filePath("page.html");
  {
    QFile f(pageFile);
    if (!f.open(QIODevice::WriteOnly) || f.write("\xEF\xBB\xBF") != 3 ||
        f.write(report.htmlString().toUtf8()) < 0) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(pageFile));
      return 1;
    }
  }
  const QUrl pageUrl = QUrl::fromLocalFile(pageFile);

  std::vector<double> whole, undelayed, wholeLoad, engine, load, print, decorate, decorateAhead,
      bareLoad, barePrint, bareWhole, ratioWhole, ratioUndelayed, ratioPrint, wholeCpu, bareCpu;
  std::vector<fwtest::PdfDecorator::PageBox> pages;
  for (int i = -1; i < runs; ++i) {  // the first round warms up
    // The bare page: load and print.
    QByteArray barePdf;
    std::clock_t cpu = std::clock();
    const double bl = timeLoad(&bare, pageUrl);
    const double bp = timePrint(&bare, layout, &barePdf);
    const double bc = cpuMs(cpu);
    // The report whole, as the window asks for it.
    double loadPart = 0;
    cpu = std::clock();
    const double w = timeReport(report, ui, out.filePath(QString("%1.pdf").arg(i + 1)), &loadPart);
    const double wc = cpuMs(cpu);
    // Its steps apart.
    QElapsedTimer t;
    t.start();
    report.generateHTMLString();
    report.generateHeaderString();
    const double e = ms(t);
    const double l = timeLoad(report.webView()->page(), pageUrl);
    // As in the report: the overlay, for the pages printed last, painted during the write delay,
    // and the print after it. Painted alongside the print instead, it takes the print's cores.
    std::optional<fwtest::PdfDecorator::PreparedOverlay> ahead;
    if (!pages.empty()) ahead.emplace(pages, decoration);
    runUntilDone([](std::function<void()> done) {
      QTimer::singleShot(TestReport::writeDelayMs(), std::move(done));
    });
    QByteArray body;
    const double p = timePrint(report.webView()->page(), layout, &body);
    t.restart();
    const QByteArray decoratedAhead = fwtest::PdfDecorator::decorate(
        body, decoration, nullptr, ahead ? &*ahead : nullptr, &pages);
    const double da = ms(t);
    t.restart();
    const QByteArray decorated = fwtest::PdfDecorator::decorate(body, decoration);
    const double d = ms(t);
    if (bl < 0 || bp < 0 || w < 0 || l < 0 || p < 0 || decorated.isEmpty() ||
        decoratedAhead.isEmpty()) {
      std::fprintf(stderr, "a step failed\n");
      return 1;
    }
    if (i < 0) continue;
    whole.push_back(w);
    undelayed.push_back(w - TestReport::writeDelayMs());
    wholeLoad.push_back(loadPart);
    engine.push_back(e);
    load.push_back(l);
    print.push_back(p);
    decorate.push_back(d);
    decorateAhead.push_back(da);
    bareLoad.push_back(bl);
    barePrint.push_back(bp);
    bareWhole.push_back(bl + bp);
    ratioWhole.push_back(w / (bl + bp));
    ratioUndelayed.push_back((w - TestReport::writeDelayMs()) / (bl + bp));
    ratioPrint.push_back(p / bp);
    wholeCpu.push_back(wc);
    bareCpu.push_back(bc);
  }

  const double delay = TestReport::writeDelayMs();
  std::printf(
      "three-page report, %d warm runs: median [lowest-highest]; ms, or the ratio to the "
      "bare page's load and print of the same run\n",
      runs);
  std::printf("  %-52s %-24s %s\n", "", "wall", "/ bare load + print");
  std::printf("  %-52s %-24s %s\n", "bare Qt WebEngine page: load + printToPdf",
              spread(bareWhole, "%.1f").c_str(), "1");
  std::printf("  %-52s %-24s %s\n",
              qPrintable(QString("report as a user waits (fixed delay of %1 included)").arg(delay)),
              spread(whole, "%.1f").c_str(), spread(ratioWhole, "%.2f").c_str());
  std::printf("  %-52s %-24s %s\n", "report less the fixed delay",
              spread(undelayed, "%.1f").c_str(), spread(ratioUndelayed, "%.2f").c_str());
  std::printf("\n  first report in process (cold engine), createReport -> PDF: %8.1f\n", first);
  std::printf("  medians:\n");
  std::printf("  createReport -> PDF written:                                 %8.1f\n",
              median(whole));
  std::printf("    of which createReport -> page loaded:                      %8.1f\n",
              median(wholeLoad));
  std::printf("  steps apart:\n");
  std::printf("    template engine (page and header filled in):               %8.2f\n",
              median(engine));
  std::printf("    page load:                                                 %8.1f\n",
              median(load));
  std::printf("    write delay after the load (fixed):                        %8.1f\n", delay);
  std::printf("    print (after the write delay, as in the report):           %8.1f\n",
              median(print));
  std::printf("    decoration (header and footer stamped), all of it:         %8.1f\n",
              median(decorate));
  std::printf("      left after the print, the overlay painted during it:     %8.1f\n",
              median(decorateAhead));
  std::printf("  bare Qt WebEngine page, same file and layout: load %.1f, print %.1f\n",
              median(bareLoad), median(barePrint));
  std::printf("  processor time of this process: whole report %.1f, bare load + print %.1f\n",
              median(wholeCpu), median(bareCpu));
  std::printf("  print / bare print, run by run: %.2f\n", median(ratioPrint));
  DicomDatabase::setActiveLocalDatabase(nullptr);
  delete database;
  return 0;
}
