// The breast diagram's costs with 99 lesions in both views (the most a report holds), one of them
// selected with its info box shown, in a view of 1476 x 726 pixels:
//   - a repaint into a bitmap, as the widget's backing store gets it, goal <= 4 ms, in three
//     cases: a drag step of the selected marker, a hover that shows or hides its info box, and
//     an edit of the selected lesion in the table (its characterization); then the first painting
//     after invalidate() (every kept layer drawn again, at pixel ratio 1 and 2) timed beside a
//     painting in one pass of the same view (what a PDF costs) in the same iterations: processor
//     time of every thread <= 0.8 x and wall <= 0.6 x the one pass, <= 16 ms at ratio 1, <= 32 ms
//     at 2 (the median of seven runs, with the smallest and largest);
//   - the hit test of a mouse move without a button (buttons, characterization buttons, the
//     selected lesion's markers), goal <= 50 us;
//   - the landing test of a drag step (the segment under the pointer, highlights, the outside
//     sign), goal <= 50 us.
//
//   breast_view_view_bench [--benchmark_filter=...]
//   breast_view_view_bench --dump=DIR   writes the scenes the benchmarks paint as PNG files into
//                                       DIR (to compare two versions byte for byte), and the
//                                       painting in one pass as "direct.pdf", and exits

#include <benchmark/benchmark.h>
#include <kit/testing/ProcessTime.h>
#include <kit/testing/ViewBenchmarkMain.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>

#include "../tests/BreastViewScene.h"
#include "BSRBundle.h"
#include "foundation/UserDefaults.h"

namespace {

using namespace bsr;

struct Fixture {
  testing::DiagramScene scene;
  QImage image{1476, 726, QImage::Format_ARGB32_Premultiplied};
  BSRLesion* selected = nullptr;

  Fixture() {
    scene.idle = false;  // each benchmark keeps the layers where the view's idle time would
    // The list's developer aid fills it: random types, characterizations, sizes, distances and
    // comments (a fixed seed), each lesion in a segment of both views.
    QRandomGenerator random(1975);
    const QList<BSRSegment*>& oblique = scene.diagram.obliqueSegments();
    const QList<BSRSegment*>& craniocaudal = scene.diagram.craniocaudalSegments();
    for (int i = 0; i < BSRMaxLesionCount; ++i) {
      std::unique_ptr<BSRLesion> lesion = scene.lesions.newRandomObject(random);
      BSRSegment* o = oblique[i % oblique.size()];
      BSRSegment* c = craniocaudal[(i * 5) % craniocaudal.size()];
      lesion->setObliqueSegment(o);
      lesion->setCraniocaudalSegment(c);
      // Markers of one segment side by side, 12 units apart, so that each can be pressed.
      const int k = i / 16;
      const QPointF shift((k % 3 - 1) * 12, (k / 3 - 1) * 12);
      for (auto& [segment, marker] : {std::pair{o, lesion->obliqueRepresentation()},
                                      std::pair{c, lesion->craniocaudalRepresentation()}}) {
        const QPointF centre = segment->path().boundingRect().center() + shift;
        marker->setFrame(QRectF(centre - QPointF(10, 10), QSizeF(20, 20)));
      }
      scene.lesions.addObject(lesion);
    }
    // One lesion in the middle of the list is selected, its oblique marker under the pointer.
    selected = scene.lesions.arrangedObjects()[49];
    scene.paint(image);  // places every marker
    scene.lesions.setSelectedObjects({selected});
    scene.diagram.mouseMoved(scene.centreOf(*selected->obliqueRepresentation()));
    scene.paint(image);
    scene.keepLayers();  // as idle time does after the first painting
    scene.paint(image);
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_RepaintDragStep(benchmark::State& state) {
  Fixture& f = fixture();
  BSRLesionRepresentation& marker = *f.selected->obliqueRepresentation();
  const QPointF start = f.scene.centreOf(marker);
  f.scene.diagram.mouseDown(start);
  f.scene.paint(f.image);
  int n = 0;
  for (auto _ : state) {
    f.scene.diagram.mouseDragged(start + QPointF(0.5 * (n++ % 8), 0));
    f.scene.paint(f.image);
    benchmark::DoNotOptimize(f.image.constBits());
  }
  f.scene.diagram.mouseUp(start);
  state.counters["layers"] = f.scene.renderer.lastDrawingUsedLayers();
}
BENCHMARK(BM_RepaintDragStep)->Unit(benchmark::kMillisecond);

void BM_RepaintHover(benchmark::State& state) {
  Fixture& f = fixture();
  const QPointF over = f.scene.centreOf(*f.selected->obliqueRepresentation());
  const QPointF away = over + QPointF(0, 60);
  int n = 0;
  for (auto _ : state) {
    f.scene.diagram.mouseMoved(n++ % 2 ? over : away);
    f.scene.paint(f.image);
    benchmark::DoNotOptimize(f.image.constBits());
  }
  f.scene.diagram.mouseMoved(over);
}
BENCHMARK(BM_RepaintHover)->Unit(benchmark::kMillisecond);

void BM_RepaintTableEdit(benchmark::State& state) {
  Fixture& f = fixture();
  int n = 0;
  for (auto _ : state) {
    f.selected->setCharacterization(n++ % 5);
    f.scene.paint(f.image);
    benchmark::DoNotOptimize(f.image.constBits());
  }
}
BENCHMARK(BM_RepaintTableEdit)->Unit(benchmark::kMillisecond);

// The whole view at `ratio` device pixels per view unit (2: a high-resolution screen), into an
// image of that many pixels, as the widget paints it.
void paintAt(Fixture& f, QImage& image, int ratio) {
  if (ratio == 1) return f.scene.paint(image);
  QPainter painter(&image);
  painter.scale(ratio, ratio);
  painter.translate(0, f.scene.viewSize.height());
  painter.scale(1, -1);
  f.scene.renderer.drawView(painter, QRectF(QPointF(0, 0), f.scene.viewSize), f.scene.diagram);
}

// The anchor of the first paintings: the same view painted directly in one pass, as a PDF is.
void paintInOnePass(Fixture& f, QImage& image, int ratio) {
  f.scene.renderer.setKeepsLayers(false);
  paintAt(f, image, ratio);
  f.scene.renderer.setKeepsLayers(true);
}

QImage imageAt(Fixture& f, int ratio) {
  return ratio == 1
             ? f.image
             : QImage((f.scene.viewSize * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
}

// The first painting after invalidate() (fonts or tables changed, or the view just made): nothing
// kept to start from, with the bitmaps of this size kept before (as in a window shown before).
// Beside it, in the same iterations, its anchor: the same view painted directly in one pass, as a
// PDF is. Argument: the pixel ratio. Seven runs: median and spread of the ratios. The layers'
// drawing that the first painting leaves to idle time is BM_IdleKeepBesideOnePass.
void BM_FirstPaintBesideOnePass(benchmark::State& state) {
  Fixture& f = fixture();
  const int ratio = int(state.range(0));
  QImage image = imageAt(f, ratio);
  paintAt(f, image, ratio);
  f.scene.keepLayers();  // the bitmaps of this size exist
  kit::testing::PairedTimes times;
  for (auto _ : state) {
    times.run(
        [&] {
          f.scene.renderer.invalidate();
          paintAt(f, image, ratio);
        },
        [&] { paintInOnePass(f, image, ratio); });
    benchmark::DoNotOptimize(image.constBits());
  }
  times.report(state);
}
BENCHMARK(BM_FirstPaintBesideOnePass)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(kit::testing::pairedRuns);

// What idle time does after a first painting (every kept layer drawn into its bitmap and the
// composition made, nothing painted), beside the painting in one pass. No goal: it shows the
// cost a first painting no longer carries. Argument: the pixel ratio.
void BM_IdleKeepBesideOnePass(benchmark::State& state) {
  Fixture& f = fixture();
  const int ratio = int(state.range(0));
  QImage image = imageAt(f, ratio);
  paintAt(f, image, ratio);
  f.scene.keepLayers();
  kit::testing::PairedTimes times;
  for (auto _ : state) {
    state.PauseTiming();
    f.scene.renderer.invalidate();
    paintAt(f, image, ratio);  // a first painting, which leaves the layers to idle time
    state.ResumeTiming();
    times.run([&] { f.scene.keepLayers(); }, [&] { paintInOnePass(f, image, ratio); });
    benchmark::DoNotOptimize(image.constBits());
  }
  times.report(state);
}
BENCHMARK(BM_IdleKeepBesideOnePass)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(kit::testing::pairedRuns);

void BM_MouseMovedHitTest(benchmark::State& state) {
  Fixture& f = fixture();
  const QPointF over = f.scene.centreOf(*f.selected->obliqueRepresentation());
  for (auto _ : state) f.scene.diagram.mouseMoved(over);  // the flags stay: no redraw asked
}
BENCHMARK(BM_MouseMovedHitTest)->Unit(benchmark::kMicrosecond);

void BM_DragLandingTest(benchmark::State& state) {
  Fixture& f = fixture();
  BSRLesionRepresentation& marker = *f.selected->obliqueRepresentation();
  const QPointF start = f.scene.centreOf(marker);
  f.scene.diagram.mouseDown(start);
  int n = 0;
  for (auto _ : state) f.scene.diagram.mouseDragged(start + QPointF(0.5 * (n++ % 8), 0));
  f.scene.diagram.mouseUp(start);
}
BENCHMARK(BM_DragLandingTest)->Unit(benchmark::kMicrosecond);

// The pictures the first-paint benchmarks and their anchors paint, at both pixel ratios, and a
// repaint after a hover through the kept layers.
int dumpScenes(const QString& folder) {
  Fixture& f = fixture();
  kit::testing::ScenePictures save(folder);
  for (int ratio : {1, 2}) {
    QImage image = imageAt(f, ratio);
    f.scene.renderer.invalidate();
    paintAt(f, image, ratio);
    save(image, QStringLiteral("first-%1").arg(ratio));
    // Idle time keeps the layers; the paintings after it are composed from them.
    f.scene.keepLayers();
    paintAt(f, image, ratio);
    save(image, QStringLiteral("kept-%1").arg(ratio));
    const QPointF over = f.scene.centreOf(*f.selected->obliqueRepresentation());
    f.scene.diagram.mouseMoved(over + QPointF(0, 60));
    paintAt(f, image, ratio);
    save(image, QStringLiteral("hover-away-%1").arg(ratio));
    f.scene.diagram.mouseMoved(over);
    paintAt(f, image, ratio);
    f.scene.renderer.setKeepsLayers(false);
    paintAt(f, image, ratio);
    save(image, QStringLiteral("direct-%1").arg(ratio));
    f.scene.renderer.setKeepsLayers(true);
  }
  // The same view on a PDF page, as the report's diagram is drawn.
  QPdfWriter pdf(folder + QStringLiteral("/direct.pdf"));
  pdf.setResolution(72);
  pdf.setPageSize(QPageSize(f.scene.viewSize, QPageSize::Point));
  pdf.setPageMargins(QMarginsF());
  {
    QPainter painter(&pdf);
    painter.translate(0, f.scene.viewSize.height());
    painter.scale(1, -1);
    f.scene.renderer.drawView(painter, QRectF(QPointF(0, 0), f.scene.viewSize), f.scene.diagram);
  }
  return save.written() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return kit::testing::runViewBenchmarks<QGuiApplication>(
      argc, argv, [] { bsr::setPluginBundle(n2::Bundle(QStringLiteral(BSR_RESOURCES_DIR))); },
      dumpScenes);
}
