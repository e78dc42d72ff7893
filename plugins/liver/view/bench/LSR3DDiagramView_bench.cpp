// The 3D segment view's cost of a highlight change, goal <= 4 ms: the 2D diagram names another
// segment and the window repaints the view, at the design size (794 x 500) and at twice it
// (1588 x 1000). Measured as the synchronous repaint of the shown widget into its backing store
// (offscreen platform), cycling through the nine segments and none, once idle time has kept every
// highlight's bitmap. The first paintings, each beside the same painting made directly onto the
// widget (the base's painting) in the same iterations, processor time of every thread and wall:
// a new view's first paint, and the first showing of a highlight whose bitmap is missing (a new
// bitmap painted by the passes), goal <= 0.8 x the direct painting's processor time and <= 16 ms
// at 794 x 500, <= 32 ms at 1588 x 1000; for comparison the plain vector passes of one painting on
// the calling thread (what the base's image() costs) and the PDF that copy makes.
//
//   liver_view_LSR3DDiagramView_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <kit/testing/ProcessTime.h>
#include <kit/testing/ViewBenchmarkMain.h>

#include <QApplication>
#include <QElapsedTimer>

#include "LSR3DDiagramView.h"

namespace {

const char* const kNames[] = {"1", "2", "3", "4a", "4b", "5", "6", "7", "8", ""};

// Waits, handling events, until `done` or five seconds have passed.
template <class Done>
void waitFor(Done done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void HighlightChangeRepaint(benchmark::State& state) {
  lsr::LSR3DDiagramView view;
  view.resize(int(state.range(0)), int(state.range(1)));
  view.show();
  waitFor([&] { return view.keptBitmapCount() == 10; });  // painted in idle time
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

// The view as the screen paints it, or, as its anchor, the passes painted directly onto the widget
// (the base's painting, what the screen showed before bitmaps were kept).
class Screen : public lsr::LSR3DDiagramView {
 public:
  using LSR3DDiagramView::bitmapForCurrentHighlight;
  using LSR3DDiagramView::forgetKeptBitmaps;
  bool direct = false;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (direct)
      lsr::TDYStructuredReportDiagramView::paintEvent(event);
    else
      LSR3DDiagramView::paintEvent(event);
  }
};

// A highlight's first showing in a shown view whose other bitmaps are being painted in idle time
// (one is kept): the synchronous repaint of the widget after the 2D diagram names a segment whose
// bitmap is missing, beside the same repaint painted directly, in turns. Seven runs: median and
// spread of the ratios.
void FirstHighlightBesideDirectPaint(benchmark::State& state) {
  Screen view;
  view.resize(int(state.range(0)), int(state.range(1)));
  view.show();
  waitFor([&] { return view.keptBitmapCount() == 10; });  // shown, and idle time has passed
  kit::testing::PairedTimes times;
  int i = 0;
  const auto timedRepaint = [&view](const QString& name, bool direct, double* cpu, double* wall) {
    view.direct = direct;
    view.highlightSegmentWithName(name);
    const double c = kit::testing::PairedTimes::processMs();
    const double w = kit::testing::PairedTimes::wallMs();
    view.repaint();
    *cpu = kit::testing::PairedTimes::processMs() - c;
    *wall = kit::testing::PairedTimes::wallMs() - w;
  };
  for (auto _ : state) {
    const QString name = QString::fromLatin1(kNames[i % 10]);
    const QString other = QString::fromLatin1(kNames[(i + 5) % 10]);
    ++i;
    double cpu = 0, wall = 0, anchorCpu = 0, anchorWall = 0;
    const bool anchorFirst = times.anchorFirst();
    if (anchorFirst) timedRepaint(name, true, &anchorCpu, &anchorWall);
    view.forgetKeptBitmaps();
    view.direct = false;
    view.highlightSegmentWithName(other);
    view.bitmapForCurrentHighlight();  // one kept: the others are being painted
    timedRepaint(name, false, &cpu, &wall);
    if (!anchorFirst) timedRepaint(name, true, &anchorCpu, &anchorWall);
    times.add(cpu, wall, anchorCpu, anchorWall);
  }
  times.report(state);
}
BENCHMARK(FirstHighlightBesideDirectPaint)
    ->Args({794, 500})
    ->Args({1588, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(kit::testing::pairedRuns);

// The first painting of a new view, as a report window opening shows it: its first paint event
// timed (processor time of every thread, wall), beside the same of a view painted directly, in
// turns. Seven runs: median and spread of the ratios.
void NewViewFirstPaintBesideDirectPaint(benchmark::State& state) {
  // The first paint event's costs of a new view.
  struct Timed : Screen {
    double cpu = 0, wall = 0;
    bool painted = false;
    void paintEvent(QPaintEvent* event) override {
      const double c = kit::testing::PairedTimes::processMs();
      const double w = kit::testing::PairedTimes::wallMs();
      Screen::paintEvent(event);
      if (painted) return;
      cpu = kit::testing::PairedTimes::processMs() - c;
      wall = kit::testing::PairedTimes::wallMs() - w;
      painted = true;
    }
  };
  const auto firstPaint = [&state](bool direct, double* cpu, double* wall) {
    Timed view;
    view.direct = direct;
    view.resize(int(state.range(0)), int(state.range(1)));
    view.show();
    waitFor([&] { return view.painted; });
    *cpu = view.cpu;
    *wall = view.wall;
  };
  kit::testing::PairedTimes times;
  for (auto _ : state) {
    double cpu = 0, wall = 0, anchorCpu = 0, anchorWall = 0;
    const bool anchorFirst = times.anchorFirst();
    if (anchorFirst) firstPaint(true, &anchorCpu, &anchorWall);
    firstPaint(false, &cpu, &wall);
    if (!anchorFirst) firstPaint(true, &anchorCpu, &anchorWall);
    times.add(cpu, wall, anchorCpu, anchorWall);
  }
  times.report(state);
}
BENCHMARK(NewViewFirstPaintBesideDirectPaint)
    ->Args({794, 500})
    ->Args({1588, 1000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(kit::testing::pairedRuns);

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
