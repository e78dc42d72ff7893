// Renders what the user sees of the PI-RADS plug-in on a fixed study, so that two builds can be
// compared pixel for pixel (scripts/compare-renders.sh):
//   prostate_render_window <output-folder>
//       window.png       the report window with three lesions, one selected
//       map.png          the map as the framework renders it (light set)
//       map-pdf-1.png    the map's PDF, rasterized at 144 dpi
//       report-<n>.png   the pages of the PDF report, rasterized at 100 dpi
//   prostate_render_window --compare <folder-a> <folder-b>
//       exit 0 when every PNG of folder-a has a twin in folder-b with the same pixels.
// Needs pdftoppm (poppler-utils) for the PDF renderings.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QMainWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <cstdio>
#include <memory>

#include "PSRBundle.h"
#include "PSRDiagramView.h"
#include "PSRLesion.h"
#include "PSRLesionsArrayController.h"
#include "PSRReport.h"
#include "PSRSegment.h"
#include "PSRWindowController.h"
#include "WindowTestSupport.h"
#include "foundation/Alerts.h"
#include "foundation/CommandLine.h"
#include "foundation/UserDefaults.h"
#include "host/DCMAbstractSyntaxUID.h"
#include "host/DicomSeries.h"
#include "host/ViewerController.h"

using namespace psr;

namespace {

// Produces PNG renderings of the PI-RADS window, its map and its PDF report, or compares two
// folders of such renderings. main picks the mode from the command line: compare needs only a
// QCoreApplication, while render needs the full widget setup before it runs. render builds a fresh
// database holding one study and opens a viewer and the window controller on it. It places three
// scored lesions, then captures the window grab, the map image, the map PDF and the report PDF.
// PDFs are turned into PNGs by rasterize, which runs pdftoppm and treats only a clean exit within
// 60 seconds as success.
bool rasterize(const QString& pdf, const QString& prefix, int dpi) {
  QProcess p;
  p.start(QStringLiteral("pdftoppm"),
          {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), pdf, prefix});
  return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Only PNGs found in `a` are checked, in name order, so files present only in `b` go unnoticed. A
// missing twin loads as a null 0x0 image and is reported as a size difference.
int compare(const QString& a, const QString& b) {
  const QStringList names = QDir(a).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
  if (names.isEmpty()) {
    std::fprintf(stderr, "no renderings in %s\n", qPrintable(a));
    return 1;
  }
  int different = 0;
  for (const QString& name : names) {
    // Both images are converted to ARGB32 so that files stored in different pixel formats still
    // compare by colour. This also makes each pixel one QRgb word.
    const QImage x = QImage(QDir(a).filePath(name)).convertToFormat(QImage::Format_ARGB32);
    const QImage y = QImage(QDir(b).filePath(name)).convertToFormat(QImage::Format_ARGB32);
    // -1 marks a size mismatch, kept apart from a count of differing pixels.
    qsizetype pixels = 0;
    if (x.size() != y.size()) {
      pixels = -1;
    } else {
      for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        // The loop stops at width(), so padding bytes at the end of a scan line are never
        // compared.
        for (int col = 0; col < x.width(); ++col) pixels += p[col] != q[col] ? 1 : 0;
      }
    }
    if (pixels == 0) {
      std::printf("identical  %s (%dx%d)\n", qPrintable(name), x.width(), x.height());
    } else {
      ++different;
      if (pixels < 0)
        std::printf("DIFFERENT  %s: size %dx%d against %dx%d\n", qPrintable(name), x.width(),
                    x.height(), y.width(), y.height());
      else
        std::printf("DIFFERENT  %s: %lld pixels\n", qPrintable(name), (long long)pixels);
    }
  }
  return different == 0 ? 0 : 1;
}

int render(const QString& out) {
  QDir().mkpath(out);
  n2::UserDefaults& defaults = n2::UserDefaults::standard();
  // These defaults are cleared so the rendering does not depend on the current user's saved
  // settings.
  for (const char* key :
       {"ROIPreferMM", "PSRAutoComputePIRADSScore", "TandryPreferedLanguageForReports"})
    defaults.removeObjectForKey(QString::fromLatin1(key));
  setPluginBundle(n2::Bundle(psrtest::resourcesPath()));

  std::unique_ptr<DicomDatabase> db(psrtest::newDatabase());
  psrtest::StudySpec spec;
  spec.performingPhysician = QStringLiteral("Curie^Marie");
  DicomStudy* study = psrtest::addStudy(db.get(), spec);
  ViewerController* viewer = nullptr;
  // The viewer opens on the first series that is not a structured report; with no such series,
  // render fails with 1.
  for (DicomSeries* series : study->series()) {
    if (DCMAbstractSyntaxUID::isStructuredReport(series->seriesSOPClassUID())) continue;
    viewer = ViewerController::newViewerForSeries(series);
    break;
  }
  if (!viewer) return 1;
  viewer->show();

  auto* controller = new PSRWindowController();
  controller->setViewerController(viewer);
  controller->showWindow();
  // Lesions are added only once the window is on screen; if exposure never happens, render returns
  // 1.
  if (!QTest::qWaitForWindowExposed(controller->window())) return 1;
  // Places a lesion at the centre of the bounding box of the first segment matching key, level and
  // side. Indices follow the current count, so a, b and c get 1, 2 and 3. The raw pointer is taken
  // before the unique_ptr goes to addObject. Returns null when no segment matches.
  auto add = [&](const char* key, quint64 level, quint64 side) {
    for (PSRSegment* s : controller->map()->segments()) {
      if (s->key() != QLatin1String(key) || s->level() != level || s->side() != side) continue;
      std::unique_ptr<PSRLesion> lesion(s->createLesion());
      PSRLesion* raw = lesion.get();
      raw->setIndex(quint64(controller->lesionsArrayController()->count()) + 1);
      raw->representation()->setCenter(s->path().boundingRect().center());
      raw->setPixelWidth(14);
      raw->setPixelHeight(10);
      controller->lesionsArrayController()->addObject(lesion);
      return raw;
    }
    return static_cast<PSRLesion*>(nullptr);
  };
  PSRLesion* a = add("PZpm", PSRSegmentLevelMid, PSRSegmentSideRight);
  PSRLesion* b = add("TZa", PSRSegmentLevelApex, PSRSegmentSideLeft);
  PSRLesion* c = add("PZa", PSRSegmentLevelBase, PSRSegmentSideLeft);
  if (!a || !b || !c) return 1;
  // Scores are set before computePIRADS, so each lesion's PI-RADS value reflects its own mix of
  // T2, DWI and DCE scores.
  a->setScoreDWI(3);
  a->setScoreDCE(1);
  a->setLengthAP(12.5f);
  a->setComment(QStringLiteral("Firm, two lines\nof comment"));
  a->computePIRADS();
  b->setScoreT2(5);
  b->computePIRADS();
  c->setScoreT2(2);
  c->setScoreDWI(2);
  c->computePIRADS();
  controller->conclusionTextView()->setPlainText(
      QStringLiteral("Suspicious lesion A, biopsy advised."));
  controller->lesionsArrayController()->setSelectedObjects({a});
  controller->window()->resize(1280, 820);
  // Five rounds of events with 50 ms waits, about 250 ms in all, let the resize and repaints
  // settle before the grab.
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(50);
  }

  bool ok = controller->window()->grab().save(QDir(out).filePath(QStringLiteral("window.png")));
  PSRDiagramView* map = controller->map();
  ok &= map->image().save(QDir(out).filePath(QStringLiteral("map.png")));
  // The PDFs go to the process folder, so the output folder receives only the PNGs that compare
  // scans. The "map-pdf" prefix yields map-pdf-1.png.
  const QString mapPdf = psrtest::processFolder() + QStringLiteral("/map.pdf");
  QFile file(mapPdf);
  ok &=
      file.open(QIODevice::WriteOnly) && file.write(map->dataWithPDFInsideRect(map->bounds())) > 0;
  file.close();
  ok &= rasterize(mapPdf, QDir(out).filePath(QStringLiteral("map-pdf")), 144);

  const QString reportPdf = psrtest::processFolder() + QStringLiteral("/report.pdf");
  // The scripted save panel answers with reportPdf, and the scope keeps it in place while
  // createPDFReport asks for a file.
  n2::ScriptedUserInteraction panels;
  panels.savePanelAnswers = {reportPdf};
  n2::ScopedUserInteraction scope(&panels);
  // The spy exists before the report is created, so an emission during createPDFReport is already
  // counted. Otherwise the code waits up to 90 s.
  QSignalSpy written(controller->psrReport(), &PSRReport::outputWritten);
  controller->createPDFReport();
  ok &= written.count() > 0 || written.wait(90000);
  ok &= rasterize(reportPdf, QDir(out).filePath(QStringLiteral("report")), 100);

  // The window closes and its deferred deletions are flushed before the viewer is deleted, and
  // again before the active database is cleared.
  controller->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete viewer;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  DicomDatabase::setActiveLocalDatabase(nullptr);
  if (!ok) std::fprintf(stderr, "a rendering failed\n");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(
      QStringLiteral("Renders the PI-RADS window, its map and its PDF report into a folder; "
                     "with --compare, compares two such folders."));
  const QCommandLineOption compareOption(QStringLiteral("compare"),
                                         QStringLiteral("Compares the renderings of two folders."));
  commandLine.addOption(compareOption);
  commandLine.addPositionalArgument(
      QStringLiteral("output-folder"), QStringLiteral("Where the renderings go."),
      QStringLiteral("<output-folder> | --compare <folder-a> <folder-b>"));
  commandLine.setArgumentCount(1, 2);
  commandLine.acceptQtOptions();
  // A value here means the command line already ended the run, and it is returned as the exit
  // code.
  if (const std::optional<int> ended = commandLine.readWithQtOptions<QApplication>(argc, argv))
    return *ended;
  const QStringList folders = commandLine.positionalArguments();
  if (commandLine.isSet(compareOption)) {
    if (folders.size() != 2)
      return commandLine.wrongUse(QStringLiteral("--compare takes two folders"));
    // Comparing reads images only, so no widget application is needed.
    QCoreApplication app(argc, argv);
    return compare(folders[0], folders[1]);
  }
  if (folders.size() != 1) return commandLine.wrongUse(QStringLiteral("one output folder"));
  psrtest::setUpProcess();
  // This attribute must be set before the QApplication is constructed.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  // A fixed en_US locale keeps numbers and text in the renderings the same from machine to
  // machine.
  QLocale::setDefault(QLocale(QStringLiteral("en_US")));
  return render(folders[0]);
}
