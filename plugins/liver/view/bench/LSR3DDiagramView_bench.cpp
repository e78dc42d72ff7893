// The 3D segment view's cost of a highlight change, goal <= 4 ms: the 2D diagram names another
// segment and the window repaints the view, at the design size (794 x 500) and at twice it
// (1588 x 1000). Measured as the synchronous repaint of the shown widget into its backing store
// (offscreen platform), cycling through the nine segments and none, once every highlight has
// been shown (the kept bitmaps); the first showing of a highlight, a new bitmap painted by the
// passes, goal <= 16 ms at 794 x 500 and <= 32 ms at 1588 x 1000; for comparison the plain
// vector passes of one painting on the calling thread (what the base's image() costs) and the
// PDF that copy makes.
//
//   liver_view_LSR3DDiagramView_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <kit/testing/ProcessTime.h>
#include <kit/testing/ViewBenchmarkMain.h>

#include <QApplication>

#include "LSR3DDiagramView.h"

namespace {

const char* const kNames[] = {"1", "2", "3", "4a", "4b", "5", "6", "7", "8", ""};

void HighlightChangeRepaint(benchmark::State& state) {
  lsr::LSR3DDiagramView view;
  view.resize(int(state.range(0)), int(state.range(1)));
  view.show();
  QApplication::processEvents();
  for (const char* name : kNames) {
    view.highlightSegmentWithName(QString::fromLatin1(name));
    view.repaint();
  }
  int i = 0;
  for (auto _ : state) {
    view.highlightSegmentWithName(QString::fromLatin1(kNames[i++ % 10]));
    view.repaint();
  }
}
BENCHMARK(HighlightChangeRepaint)
    ->Args({794, 500})
    ->Args({1588, 1000})
    ->Unit(benchmark::kMillisecond);

// The view with its bitmap painting in reach.
class Painting : public lsr::LSR3DDiagramView {
 public:
  using LSR3DDiagramView::bitmapForCurrentHighlight;
  using LSR3DDiagramView::paintBitmap;
};

void FirstShowing(benchmark::State& state) {
  Painting view;
  view.resize(int(state.range(0)), int(state.range(1)));
  view.bitmapForCurrentHighlight();  // fits the kept bitmaps to the size
  qint64 index = 0;
  const kit::testing::ProcessTime time;
  for (auto _ : state) benchmark::DoNotOptimize(view.paintBitmap(index++ % 10));
  time.report(state);
}
BENCHMARK(FirstShowing)
    ->Args({794, 500})
    ->Args({1588, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void PlainPasses(benchmark::State& state) {
  lsr::LSR3DDiagramView view;
  view.resize(int(state.range(0)), int(state.range(1)));
  int i = 0;
  const kit::testing::ProcessTime time;
  for (auto _ : state) {
    view.highlightSegmentWithName(QString::fromLatin1(kNames[i++ % 10]));
    benchmark::DoNotOptimize(view.image());
  }
  time.report(state);
}
BENCHMARK(PlainPasses)
    ->Args({794, 500})
    ->Args({1588, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void CopyAsPdf(benchmark::State& state) {
  lsr::LSR3DDiagramView view;
  view.resize(794, 500);
  for (auto _ : state) benchmark::DoNotOptimize(view.dataWithPDFInsideRect(view.bounds()));
}
BENCHMARK(CopyAsPdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return kit::testing::runViewBenchmarks<QApplication>(argc, argv);
}
