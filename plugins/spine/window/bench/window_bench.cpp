// The labelling as the user feels it, on the synthetic lumbar study labelled from its mid
// sagittal slice: repainting the labelled sagittal view, a click on it (what lies under the
// pointer), the refresh of a 300-slice axial series after a zoom, and one step of dragging a
// point of the construction polygon (planes, marks, labels and axial names follow).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "SeriesWriter.h"
#include "VertalignFilter.h"
#include "foundation/Alerts.h"
#include "foundation/testing/BenchmarkCommandLine.h"
#include "foundation/testing/IsolatedEnvironment.h"
#include "host/BrowserController.h"
#include "host/DCMView.h"
#include "host/DicomDatabase.h"
#include "host/DicomImage.h"
#include "host/DicomSeries.h"
#include "host/DicomStudy.h"
#include "host/ROI.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/ViewerController.h"

namespace {

// Built once by buildScene and read by every benchmark; it owns the database and the filter, while
// the two viewer pointers are not owned (main deletes every viewer through allViewers).
struct Scene {
  std::unique_ptr<DicomDatabase> database;
  std::unique_ptr<vertalign::VertalignFilter> filter;
  ViewerController* sagittal = nullptr;
  ViewerController* longAxial = nullptr;
};
Scene* scene = nullptr;

// Returns the first series of the study whose name matches exactly, or nullptr when none does.
DicomSeries* seriesNamed(DicomStudy* study, const QString& name) {
  for (DicomSeries* s : study->series())
    if (s->name() == name) return s;
  return nullptr;
}

// The view is fixed at 512 x 512 and waited on until exposed before scaleToFit, so the fit is
// computed on the final size; processEvents then lets queued work of the new viewer run.
ViewerController* openShown(DicomSeries* series) {
  ViewerController* v = ViewerController::newViewerForSeries(series);
  if (!v) return nullptr;
  v->imageView()->setFixedSize(512, 512);
  v->show();
  (void)QTest::qWaitForWindowExposed(v);
  v->imageView()->scaleToFit();
  QCoreApplication::processEvents();
  return v;
}

// Maps an image point through the view's current scale and rounds it to a whole view pixel, as
// mouse events need.
QPoint at(DCMView* view, QPointF p) {
  return view->imageToView(p).toPoint();
}

bool buildScene(const QString& root) {
  scene = new Scene;
  const QStringList files = SyntheticStudyGenerator::writeSpine(root + "/source");
  // A long axial series of the study: 300 slices, 1 mm apart, through the whole lumbar spine.
  std::vector<std::array<double, 3>> origins;
  // Slice k sits at z = 140 - k, so the 300 origins run from 140 down to -159 in steps of 1 mm.
  for (int k = 0; k < 300; ++k) origins.push_back({-7.5, 22.5, 140.0 - k});
  QString axialFile;
  // The last source file whose path contains T2_AX becomes the template that writeSeriesLike
  // copies the patient and study from.
  for (const QString& f : files)
    if (f.contains(QLatin1String("T2_AX"))) axialFile = f;
  const QStringList extra =
      spinetest::writeSeriesLike(axialFile, root + "/long", "AX 300", {1, 0, 0, 0, 1, 0}, origins);
  scene->database = std::make_unique<DicomDatabase>(root + "/db");
  scene->database->addFilesAtPaths(files + extra);
  BrowserController::currentBrowser()->setDatabase(scene->database.get());
  DicomStudy* study = scene->database->studies().value(0);
  if (!study) return false;
  scene->sagittal = openShown(seriesNamed(study, QStringLiteral("T2 TSE SAG")));
  openShown(seriesNamed(study, QStringLiteral("T2 TSE COR")));
  openShown(seriesNamed(study, QStringLiteral("T2 TSE AX")));
  scene->longAxial = openShown(seriesNamed(study, QStringLiteral("AX 300")));
  // The scene is usable only if both measured viewers opened and the long series kept all 300
  // slices.
  if (!scene->sagittal || !scene->longAxial || scene->longAxial->imageCount() != 300) return false;
  scene->sagittal->imageView()->setIndex(4);
  scene->sagittal->activateWindow();

  scene->filter = std::make_unique<vertalign::VertalignFilter>();
  scene->filter->initPlugin();
  scene->filter->setViewerController(scene->sagittal);
  // Runs the Labels entry on the sagittal viewer, then drags with the left button from image point
  // (158, 58) through (158, 150) to (158, 233).
  scene->filter->filterImage(QStringLiteral("Labels"));
  DCMView* view = scene->sagittal->imageView();
  QTest::mousePress(view, Qt::LeftButton, {}, at(view, {158, 58}));
  QTest::mouseMove(view, at(view, {158, 150}));
  QTest::mouseMove(view, at(view, {158, 233}));
  QTest::mouseRelease(view, Qt::LeftButton, {}, at(view, {158, 233}));
  QCoreApplication::processEvents();
  // Success needs the construction polygon and exactly six intervertebral planes to exist after
  // the drag.
  return scene->filter->openPolygonROI() && scene->filter->intervertebralPlanes() &&
         scene->filter->intervertebralPlanes()->size() == 6;
}

void LabelledSagittalRepaint(benchmark::State& state) {
  DCMView* view = scene->sagittal->imageView();
  for (auto _ : state) {
    // Each iteration renders the whole labelled view to an image; DoNotOptimize keeps the result
    // from being discarded.
    QImage picture = view->nsimage();
    benchmark::DoNotOptimize(picture);
  }
}
BENCHMARK(LabelledSagittalRepaint)->Unit(benchmark::kMillisecond);

void ClickOnTheLabelledSagittal(benchmark::State& state) {
  DCMView* view = scene->sagittal->imageView();
  scene->sagittal->setToolTag(0);
  const QPoint empty = at(view, {60, 140});
  qint64 presses = 0;
  // The lambda holds presses by reference, so the connection is removed before this function
  // returns.
  const QMetaObject::Connection counting =
      QObject::connect(view, &DCMView::clicked, view, [&presses] { ++presses; });
  const QPointF global = view->mapToGlobal(QPointF(empty));
  for (auto _ : state) {
    // Delivered as the window system's press and release (QTest folds repeated clicks).
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(empty), global, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(empty), global, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
  }
  QObject::disconnect(counting);
  // Clicked signals per sent press and release; for example, 500 iterations that emit 500 signals
  // give 1.0.
  state.counters["presses_per_click"] = double(presses) / double(state.iterations());
}
BENCHMARK(ClickOnTheLabelledSagittal)->Unit(benchmark::kMicrosecond);

void AxialRefreshOf300SlicesAfterAZoom(benchmark::State& state) {
  DCMView* view = scene->longAxial->imageView();
  bool wide = false;
  for (auto _ : state) {
    // Alternating 2.2 and 2.0 makes every iteration a real change of scale rather than setting the
    // same value again.
    wide = !wide;
    view->setScaleValue(wide ? 2.2 : 2.0);  // the labels follow the zoom on every slice
  }
  int labelled = 0;
  // Counts the slices that carry at least one ROI; a slice with several ROIs still counts once.
  for (const QList<ROI*>& list : scene->longAxial->roiList()) labelled += list.isEmpty() ? 0 : 1;
  state.counters["labelled_slices"] = labelled;
}
BENCHMARK(AxialRefreshOf300SlicesAfterAZoom)->Unit(benchmark::kMillisecond);

void OneDragStepOfAPolygonPoint(benchmark::State& state) {
  ROI* construction = scene->filter->openPolygonROI();
  QList<QPointF> points = construction->points();
  const QPointF home = points[2];
  int step = 0;
  for (auto _ : state) {
    // The x offset cycles 1, 2, ... 9, 0 pixels from home, so consecutive steps always move the
    // point and it never strays more than 9 pixels.
    points[2] = home + QPointF(double(++step % 10), 0);
    construction->setPoints(points);  // as the view does for each mouse move of a drag
  }
}
BENCHMARK(OneDragStepOfAPolygonPoint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(QStringLiteral(
      "The spine labelling window's benchmarks, on a labelled study made for them."));
  // A value here is an exit code for a run that ends on its command line before any benchmark.
  if (const std::optional<int> ended =
          n2::testing::readBenchmarkCommandLine<QApplication>(commandLine, &argc, argv))
    return *ended;
  QTemporaryDir root;
  // The temporary root and isolated environment are set before QApplication is made, so the
  // application starts on them.
  n2::testing::isolateProcessEnvironment(root.path());
  QApplication app(argc, argv);
  n2::ScriptedUserInteraction user;
  // The scripted user answers every prompt for the whole run, including those raised while
  // building the scene.
  n2::ScopedUserInteraction scoped(&user);
  if (!buildScene(root.path())) {
    fprintf(stderr, "window_bench: the labelled study could not be made\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The filter goes first, then the viewers, and the browser is detached before the scene deletes
  // the database it points to.
  scene->filter.reset();
  for (ViewerController* v : ViewerController::allViewers()) delete v;
  BrowserController::currentBrowser()->setDatabase(nullptr);
  delete scene;
  return 0;
}
