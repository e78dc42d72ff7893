// The breast diagram's costs with 99 lesions in both views (the most a report holds), one of them
// selected with its info box shown, in a view of 1476 x 726 pixels:
//   - a repaint into a bitmap, as the widget's backing store gets it, goal <= 4 ms, in three
//     cases: a drag step of the selected marker, a hover that shows or hides its info box, and
//     an edit of the selected lesion in the table (its characterization); then, for comparison,
//     the first painting (nothing kept) and a painting in one pass (what a PDF costs);
//   - the hit test of a mouse move without a button (buttons, characterization buttons, the
//     selected lesion's markers), goal <= 50 us;
//   - the landing test of a drag step (the segment under the pointer, highlights, the outside
//     sign), goal <= 50 us.
//
//   breast_view_view_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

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

void BM_FirstPaint(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    f.scene.renderer.invalidate();
    f.scene.paint(f.image);
    benchmark::DoNotOptimize(f.image.constBits());
  }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond);

void BM_PaintInOnePass(benchmark::State& state) {
  Fixture& f = fixture();
  f.scene.renderer.setKeepsLayers(false);
  for (auto _ : state) {
    f.scene.paint(f.image);
    benchmark::DoNotOptimize(f.image.constBits());
  }
  f.scene.renderer.setKeepsLayers(true);
}
BENCHMARK(BM_PaintInOnePass)->Unit(benchmark::kMillisecond);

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

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  n2::UserDefaults::setStandardStorageForTesting(home.filePath(QStringLiteral("defaults.ini")));
  QGuiApplication app(argc, argv);
  bsr::setPluginBundle(n2::Bundle(QStringLiteral(BSR_RESOURCES_DIR)));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
