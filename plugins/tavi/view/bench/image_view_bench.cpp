// Panning a finding picture repaints its view at every mouse move. Budget: 4 ms for a 1000 x
// 1000 picture in a 600 x 450 view, at the fitted scale and zoomed in.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>

#include "TAVISRFindingImageView.h"
#include "TAVITestSupport.h"
#include "foundation/testing/BenchmarkCommandLine.h"

using namespace tavi;

namespace {

void BM_PanRepaint(benchmark::State& run) {
  TAVISRFindingImageView view;
  view.resize(600, 450);
  view.setImage(tavitest::testPicture(1000, 1000));
  view.setOrientationStrings(QStringList{"R", "L", "A", "P"});
  const double scale = double(run.range(0)) / 100.0;
  QImage backingStore(600, 450, QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  for (auto _ : run) {
    // Each move pans by a few points, as a drag does.
    view.setTransformFromDictionary({{"transformTranslateX", -100.0 + (step % 50)},
                                     {"transformTranslateY", -200.0 + (step % 30)},
                                     {"transformScale", scale}});
    ++step;
    QPainter painter(&backingStore);
    view.drawView(painter, QSizeF(600, 450), true);
  }
}
// Fitted (0.6), and zoomed in.
BENCHMARK(BM_PanRepaint)->Arg(60)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_CroppedImage(benchmark::State& run) {
  TAVISRFindingImageView view;
  view.resize(600, 450);
  view.setImage(tavitest::testPicture(1000, 1000));
  for (auto _ : run) benchmark::DoNotOptimize(view.croppedImage());
}
BENCHMARK(BM_CroppedImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(QStringLiteral("The TAVI image view's benchmarks."));
  if (const std::optional<int> ended =
          n2::testing::readBenchmarkCommandLine<QApplication>(commandLine, &argc, argv))
    return *ended;
  tavitest::setUpProcess();
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
