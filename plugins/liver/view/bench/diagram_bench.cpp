// The 2D liver diagram's costs with 99 lesions, one of them selected, in a view of 1257 x 521
// points (a scale of 1) at device pixel ratios 1 and 2:
//   - a repaint, goal <= 4 ms, when the selected icon is dragged a step, when the lit segment
//     changes, and after a table edit of an unselected lesion (its diagnostic);
//   - the first painting of a new size or fit (nothing kept to start from) timed beside a
//     painting of every pass directly (what a PDF costs) in the same iterations: processor time
//     of every thread <= 0.8 times and wall <= 0.6 times it (the median of seven runs, with the
//     smallest and largest);
//   - the press's hit test (the topmost icon under the point), goal <= 50 us;
//   - the drag's segment test (the first segment under the pointer), goal <= 50 us.
//
//   liver_view_diagram_bench [--benchmark_filter=...]
//   liver_view_diagram_bench --dump <folder>   writes the scenes the benchmarks paint as PNG, to
//                                               compare two versions' pixels byte for byte, and
//                                               every pass painted directly as "direct.pdf"

#include <benchmark/benchmark.h>
#include <kit/testing/ProcessTime.h>
#include <kit/testing/ViewBenchmarkMain.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

#include "LSRDiagramController.h"
#include "LSRDiagramRenderer.h"
#include "LSRLesion.h"
#include "LSRLesionRepresentation.h"
#include "LSRLesionsArrayController.h"
#include "LSRSegment.h"
#include "foundation/Alerts.h"
#include "foundation/UserDefaults.h"

namespace {

using namespace lsr;

constexpr int kWidth = 1257;
constexpr int kHeight = 521;

struct Fixture {
  LSRLesionsArrayController lesions;
  LSRDiagramController diagram;
  LSRDiagramRenderer renderer;
  QTransform fit;  // the view's fit at a scale of 1: the identity

  Fixture() {
    diagram.setLesionsArrayController(&lesions);
    QRandomGenerator random(27);
    for (int i = 0; i < LSRMaxLesionCount; ++i) {
      std::unique_ptr<LSRLesion> refused;
      lesions.addRandom(diagram.segments(), refused, &random);
    }
    lesions.setSelectionIndexes({40});
  }

  static QImage image(qreal ratio) {
    QImage image(QSize(kWidth, kHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
  }

  // As the widget paints: antialiased, y flipped once, the view's bounds.
  void paint(QImage& image) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, kHeight);
    painter.scale(1, -1);
    renderer.paint(painter, QRectF(0, 0, kWidth, kHeight), fit, diagram, LSRIconColors());
  }

  LSRLesion* selected() { return lesions.selectedObjects().first(); }

  // What the view's idle time does after a first painting: the artwork's bitmap drawn and the
  // icons' pictures kept.
  void keep() { renderer.keepPixels(QRectF(0, 0, kWidth, kHeight), fit, diagram, LSRIconColors()); }

  // What the view has once it has painted at the size of `image`: the pixels of that fit kept.
  void prepare(QImage& image) {
    paint(image);
    keep();
  }
};

Fixture& fixture() {
  static Fixture* f = [] {
    auto* made = new Fixture;
    QImage image = Fixture::image(1);
    made->prepare(image);  // places the icons and records their discs
    return made;
  }();
  return *f;
}

// The selected icon moves a little at every step, as in a drag.
void BM_RepaintDragStep(benchmark::State& state) {
  Fixture& f = fixture();
  QImage image = Fixture::image(qreal(state.range(0)));
  f.prepare(image);
  LSRLesionRepresentation* moving = f.selected()->representation();
  const QPointF home = moving->center();
  int n = 0;
  for (auto _ : state) {
    moving->setCenter(home + QPointF(0.5 * (n++ % 40), 0));
    f.paint(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  moving->setCenter(home);
}
BENCHMARK(BM_RepaintDragStep)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The lit segment moves from one segment to the next at every step.
void BM_RepaintHighlightChange(benchmark::State& state) {
  Fixture& f = fixture();
  QImage image = Fixture::image(qreal(state.range(0)));
  f.prepare(image);
  const QList<LSRSegment*>& segments = f.diagram.segments();
  int n = 0;
  for (auto _ : state) {
    segments[n % segments.size()]->reset();
    segments[++n % segments.size()]->setState(LSRSegmentStateHighlighted);
    f.paint(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  for (LSRSegment* s : segments) s->reset();
}
BENCHMARK(BM_RepaintHighlightChange)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// An unselected lesion's diagnostic is edited in the table at every step: its colour changes.
void BM_RepaintTableEdit(benchmark::State& state) {
  Fixture& f = fixture();
  QImage image = Fixture::image(qreal(state.range(0)));
  f.prepare(image);
  LSRLesion* edited = f.lesions.arrangedObjects()[10];
  const qint64 diagnostic = edited->diagnostic();
  int n = 0;
  for (auto _ : state) {
    edited->setValue(QStringLiteral("diagnostic"), (diagnostic + ++n) % 4);
    f.paint(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  edited->setDiagnostic(diagnostic);
}
BENCHMARK(BM_RepaintTableEdit)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The anchor of the first paintings: every pass painted directly into `image`, no kept pixels.
void paintAllPassesDirect(Fixture& f, QImage& image) {
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(0, kHeight);
  painter.scale(1, -1);
  LSRDiagramRenderer::drawView(painter, f.fit, f.diagram, LSRIconColors());
}

// The first painting of a new size or fit: nothing kept to start from (the artwork, the icons'
// pictures), with the bitmaps the view already has. Beside it, in the same iterations, its anchor:
// every pass painted directly (what a PDF costs). Seven runs: median and spread of the ratios.
// What the first painting leaves to idle time is BM_IdleKeepBesideAllPassesDirect.
void BM_KeepingANewFitBesideAllPassesDirect(benchmark::State& state) {
  Fixture& f = fixture();
  QImage image = Fixture::image(qreal(state.range(0)));
  f.prepare(image);
  kit::testing::PairedTimes times;
  for (auto _ : state) {
    times.run(
        [&] {
          f.renderer.invalidate();
          f.paint(image);
        },
        [&] { paintAllPassesDirect(f, image); });
    benchmark::DoNotOptimize(image.constBits());
  }
  times.report(state);
}
BENCHMARK(BM_KeepingANewFitBesideAllPassesDirect)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(kit::testing::pairedRuns);

// What idle time does after a first painting (the artwork's bitmap drawn and the first painting's
// icon pictures kept, nothing painted), beside every pass painted directly. No goal: it shows the
// cost the first painting no longer carries.
void BM_IdleKeepBesideAllPassesDirect(benchmark::State& state) {
  Fixture& f = fixture();
  QImage image = Fixture::image(qreal(state.range(0)));
  f.prepare(image);
  kit::testing::PairedTimes times;
  for (auto _ : state) {
    state.PauseTiming();
    f.renderer.invalidate();
    f.paint(image);  // a first painting, which leaves the rest to idle time
    state.ResumeTiming();
    times.run([&] { f.keep(); }, [&] { paintAllPassesDirect(f, image); });
    benchmark::DoNotOptimize(image.constBits());
  }
  times.report(state);
}
BENCHMARK(BM_IdleKeepBesideAllPassesDirect)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(kit::testing::pairedRuns);

// The press's icon hit test: on an icon, between icons, outside the liver.
void BM_PressHitTest(benchmark::State& state) {
  Fixture& f = fixture();
  const QPointF points[] = {f.lesions.arrangedObjects()[70]->representation()->center(),
                            f.selected()->representation()->center(), QPointF(630, 260),
                            QPointF(5, 5)};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.diagram.lesionAtPoint(points[i++ % 4]));
}
BENCHMARK(BM_PressHitTest)->Unit(benchmark::kMicrosecond);

// The drag's segment test: in several segments, in the sliver of "8" and "1", outside.
void BM_DragSegmentTest(benchmark::State& state) {
  Fixture& f = fixture();
  const QPointF points[] = {QPointF(360, 221.4), QPointF(1100, 300), QPointF(1000, 200),
                            QPointF(470, 400),   QPointF(200, 300),  QPointF(768, 85)};
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.diagram.segmentAtPoint(points[i++ % 6]));
}
BENCHMARK(BM_DragSegmentTest)->Unit(benchmark::kMicrosecond);

// The scenes of the benchmarks, as the screen shows them, into `folder`: per pixel ratio the first
// painting of a new fit, the painting once settled, a drag step of the selected icon, a lit
// segment, an edited diagnostic, and every pass painted directly; then a fit with a margin.
int dumpScenes(const QString& folder) {
  Fixture& f = fixture();
  kit::testing::ScenePictures save(folder);
  for (const int ratio : {1, 2}) {
    const QString tag = QStringLiteral("-%1x").arg(ratio);
    QImage image = Fixture::image(ratio);
    image.fill(Qt::transparent);
    f.renderer.invalidate();
    f.paint(image);
    save(image, QStringLiteral("first") + tag);
    f.keep();  // as idle time does
    f.paint(image);
    save(image, QStringLiteral("settled") + tag);
    LSRLesionRepresentation* moving = f.selected()->representation();
    const QPointF home = moving->center();
    for (const double dx : {0.5, 3.25}) {
      moving->setCenter(home + QPointF(dx, -dx / 2));
      f.paint(image);
      save(image, QStringLiteral("drag%1").arg(dx) + tag);
    }
    moving->setCenter(home);
    const QList<LSRSegment*>& segments = f.diagram.segments();
    for (const int lit : {5, 1}) {
      segments[lit]->setState(LSRSegmentStateHighlighted);
      f.paint(image);
      save(image, QStringLiteral("lit-") + segments[lit]->name() + tag);
      segments[lit]->reset();
    }
    f.paint(image);
    save(image, QStringLiteral("unlit") + tag);
    LSRLesion* edited = f.lesions.arrangedObjects()[10];
    const qint64 diagnostic = edited->diagnostic();
    edited->setValue(QStringLiteral("diagnostic"), (diagnostic + 1) % 4);
    f.paint(image);
    save(image, QStringLiteral("edited") + tag);
    edited->setDiagnostic(diagnostic);
    QImage direct = Fixture::image(ratio);
    direct.fill(Qt::transparent);
    {
      QPainter painter(&direct);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.translate(0, kHeight);
      painter.scale(1, -1);
      LSRDiagramRenderer::drawView(painter, f.fit, f.diagram, LSRIconColors());
    }
    save(direct, QStringLiteral("direct") + tag);
  }
  // A view wider than the design's proportion: 100 points blank on either side.
  QImage wide(QSize(kWidth + 200, kHeight), QImage::Format_ARGB32_Premultiplied);
  wide.fill(Qt::transparent);
  const auto paintWide = [&] {
    QPainter painter(&wide);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(0, kHeight);
    painter.scale(1, -1);
    f.renderer.paint(painter, QRectF(0, 0, kWidth + 200, kHeight),
                     QTransform::fromTranslate(100, 0), f.diagram, LSRIconColors());
  };
  paintWide();
  save(wide, QStringLiteral("wide-first"));
  f.renderer.keepPixels(QRectF(0, 0, kWidth + 200, kHeight), QTransform::fromTranslate(100, 0),
                        f.diagram, LSRIconColors());
  paintWide();
  save(wide, QStringLiteral("wide-settled"));
  // Every pass on a PDF page, as the report's diagram is drawn.
  QPdfWriter pdf(folder + QStringLiteral("/direct.pdf"));
  pdf.setResolution(72);
  pdf.setPageSize(QPageSize(QSizeF(kWidth, kHeight), QPageSize::Point));
  pdf.setPageMargins(QMarginsF());
  {
    QPainter painter(&pdf);
    painter.translate(0, kHeight);
    painter.scale(1, -1);
    LSRDiagramRenderer::drawView(painter, f.fit, f.diagram, LSRIconColors());
  }
  return save.written() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return kit::testing::runViewBenchmarks<QGuiApplication>(argc, argv, {}, dumpScenes);
}
