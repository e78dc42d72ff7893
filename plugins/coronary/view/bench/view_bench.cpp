// The coronary diagram's costs in a 1842 x 1016 view with 20 lesions, 20 stents, the stenosis
// row over the selected lesion and a hover label:
//   - a repaint into a bitmap (the kept bitmap applies), goal <= 4 ms: at a mouse move that
//     shows another hover label, and at a drag step of the selected lesion (with its placement
//     search), also back and forth between two segments; the first painting after invalidate()
//     (at pixel ratio 1 and 2), goal <= 0.6 x a painting of every pass directly (what a PDF
//     costs) in the same run, and <= 16 ms at ratio 1, <= 32 ms at 2;
//   - the hover hit-test of one mouse move, goal <= 50 us;
//   - the three-pass placement search, goal <= 50 us, where the mouse is in a segment, where
//     only the marker's circle reaches one, and where no segment is found at all.
//
//   coronary_view_view_bench [--benchmark_filter=...]
//   coronary_view_view_bench --dump=DIR   writes the scenes the benchmarks paint as PNG files
//                                         into DIR (to compare two versions byte for byte) and
//                                         exits

#include <benchmark/benchmark.h>
#include <kit/testing/ProcessTime.h>
#include <kit/testing/ViewBenchmarkMain.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <ctime>
#include <memory>

#include "CASRDiagramController.h"
#include "CASRDiagramRenderer.h"
#include "CASRIndicatorButton.h"
#include "CASRIndicatorRepresentation.h"
#include "CASRIndicatorsArrayController.h"
#include "CASRLesion.h"
#include "CASRSegment.h"
#include "CASRStent.h"
#include "CASRTexts.h"
#include "foundation/Alerts.h"
#include "foundation/testing/IsolatedEnvironment.h"

namespace {

using namespace casr;

constexpr int kWidth = 1842;
constexpr int kHeight = 1016;

struct Fixture {
  CASRLesionsArrayController lesions;
  CASRStentsArrayController stents;
  CASRDiagramController diagram;
  CASRDiagramRenderer renderer;
  CASRLesion* selected = nullptr;

  Fixture() {
    diagram.setLists(&lesions, &stents);
    // The framework's fit: uniform scale in single precision, centred.
    const float s = std::min(float(kWidth / 921.0), float(kHeight / 508.0));
    QTransform fit;
    fit.translate(float((kWidth - 921.0 * double(s)) / 2),
                  float((kHeight - 508.0 * double(s)) / 2));
    fit.scale(s, s);
    diagram.setTransform(fit);
    diagram.setCADRADS(QStringLiteral("4A/S"));
    for (int i = 0; i < 20; ++i) {
      std::unique_ptr<CASRIndicator> refused;
      auto* lesion = qobject_cast<CASRLesion*>(lesions.add(refused));
      lesion->setStenosis(i % 6);
      lesion->setType(i % 4);
      lesion->setSegment(diagram.segments()[i % 16]);
      auto* stent = stents.add(refused);
      stent->setSegment(diagram.segments()[(i * 7) % 16]);
    }
    selected = qobject_cast<CASRLesion*>(lesions.arrangedObjects()[4]);
    lesions.setSelectedObjects({selected});
    diagram.indicatorButtons()[2]->setMouseOver(true);  // a hover label
  }

  // Puts the selected lesion back where the fixture placed it, after a gesture moved it.
  void restoreSelected(const QRectF& frame, CASRSegment* segment) {
    selected->setSegment(segment);
    selected->representation()->setFrame(frame);
  }

  void paint(QImage& image, int ratio = 1) {
    QPainter painter(&image);
    painter.scale(ratio, ratio);
    painter.translate(0, kHeight);
    painter.scale(1, -1);
    renderer.drawView(painter, QRectF(0, 0, kWidth, kHeight), n2::Color::rgba(1, 1, 1, 1), diagram);
  }
};

Fixture& fixture() {
  static Fixture* f = [] {
    auto* made = new Fixture;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    made->paint(image);  // places the markers and the buttons
    return made;
  }();
  return *f;
}

// The selected lesion at rest with its stenosis row; every mouse move shows the hover label of
// another indicator button.
void BM_RepaintHover(benchmark::State& state) {
  Fixture& f = fixture();
  f.renderer.setKeepsBitmap(true);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const QPointF centre = f.diagram.transform().map(f.selected->representation()->frame().center());
  f.diagram.mouseDown(centre);
  f.diagram.mouseUp(centre);
  f.paint(image);
  int n = 0;
  for (auto _ : state) {
    f.diagram.mouseMoved(f.diagram.indicatorButtons()[n++ % 7]->frame().center());
    f.paint(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["reused"] = f.renderer.lastDrawReusedKeptBitmap();
}
BENCHMARK(BM_RepaintHover)->Unit(benchmark::kMillisecond);

// A drag step of the selected lesion: the move with its placement search, then the painting.
void BM_RepaintDrag(benchmark::State& state) {
  Fixture& f = fixture();
  f.renderer.setKeepsBitmap(true);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const QRectF home = f.selected->representation()->frame();
  CASRSegment* segment = f.selected->segment();
  const QPointF centre = f.diagram.transform().map(home.center());
  f.diagram.mouseDown(centre);
  int n = 0;
  for (auto _ : state) {
    f.diagram.mouseDragged(centre + QPointF(0.1 * (n++ % 20), 0));
    f.paint(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  f.diagram.mouseUp(centre);
  f.restoreSelected(home, segment);
  state.counters["reused"] = f.renderer.lastDrawReusedKeptBitmap();
}
BENCHMARK(BM_RepaintDrag)->Unit(benchmark::kMillisecond);

// A drag back and forth between two segments: each step lights the other one.
void BM_RepaintDragAcrossSegments(benchmark::State& state) {
  Fixture& f = fixture();
  f.renderer.setKeepsBitmap(true);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  const QPointF centre = f.diagram.transform().map(f.selected->representation()->frame().center());
  const QPointF points[] = {f.diagram.transform().map(f.diagram.segments()[5]->bounds().center()),
                            f.diagram.transform().map(f.diagram.segments()[6]->bounds().center())};
  const QRectF home = f.selected->representation()->frame();
  CASRSegment* segment = f.selected->segment();
  f.diagram.mouseDown(centre);
  int n = 0;
  for (auto _ : state) {
    f.diagram.mouseDragged(points[n++ % 2]);
    f.paint(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  f.diagram.mouseUp(points[(n + 1) % 2]);
  f.restoreSelected(home, segment);
  state.counters["reused"] = f.renderer.lastDrawReusedKeptBitmap();
}
BENCHMARK(BM_RepaintDragAcrossSegments)->Unit(benchmark::kMillisecond);

// An image of the view at `ratio` device pixels per view unit (2: a high-resolution screen).
QImage imageAt(int ratio) {
  return QImage(kWidth * ratio, kHeight * ratio, QImage::Format_ARGB32_Premultiplied);
}

using kit::testing::ProcessTime;

// The first painting after invalidate() (fonts or styles changed, or the view just made): the kept
// pixels drawn again. Argument: the pixel ratio.
void BM_FirstPaint(benchmark::State& state) {
  Fixture& f = fixture();
  const int ratio = int(state.range(0));
  QImage image = imageAt(ratio);
  f.paint(image, ratio);  // the bitmaps of this size exist, as in a window shown before
  const ProcessTime time;
  for (auto _ : state) {
    f.renderer.invalidate();
    f.paint(image, ratio);
    benchmark::DoNotOptimize(image.constBits());
  }
  time.report(state);
}
BENCHMARK(BM_FirstPaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same view with every pass painted directly (what a PDF costs): what a first painting is
// held against.
void BM_PaintEveryPass(benchmark::State& state) {
  Fixture& f = fixture();
  const int ratio = int(state.range(0));
  f.renderer.setKeepsBitmap(false);
  QImage image = imageAt(ratio);
  const ProcessTime time;
  for (auto _ : state) {
    f.paint(image, ratio);
    benchmark::DoNotOptimize(image.constBits());
  }
  time.report(state);
  f.renderer.setKeepsBitmap(true);
}
BENCHMARK(BM_PaintEveryPass)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One mouse move, alternating between a marker, a button and empty space.
void BM_HoverHitTest(benchmark::State& state) {
  Fixture& f = fixture();
  const QPointF points[] = {
      f.diagram.transform().map(f.selected->representation()->frame().center()),
      f.diagram.indicatorButtons()[5]->frame().center(), QPointF(kWidth - 20, kHeight - 20)};
  int n = 0;
  for (auto _ : state) f.diagram.mouseMoved(points[n++ % 3]);
}
BENCHMARK(BM_HoverHitTest)->Unit(benchmark::kMicrosecond);

// The search with the selected marker centred under the mouse.
void placementSearch(benchmark::State& state, const QPointF& q) {
  Fixture& f = fixture();
  CASRIndicatorRepresentation* marker = f.selected->representation();
  const QRectF home = marker->frame();
  CASRSegment* segment = f.selected->segment();
  f.diagram.mouseDown(f.diagram.transform().map(home.center()));
  if (f.diagram.selectedIndicator() != f.selected) {
    state.SkipWithError("the press did not pick the lesion");
    return;
  }
  marker->setFrame(QRectF(q - QPointF(17.5, 17.5), QSizeF(35, 35)));
  for (auto _ : state)
    benchmark::DoNotOptimize(f.diagram.segmentForSelectedIndicatorWithMouseAtPosition(q));
  marker->setFrame(home);
  f.diagram.mouseUp(f.diagram.transform().map(home.center()));
  f.restoreSelected(home, segment);
}
void BM_PlacementInASegment(benchmark::State& state) {
  placementSearch(state, fixture().diagram.segments()[15]->bounds().center());
}
void BM_PlacementNearASegment(benchmark::State& state) {
  // Beside segment "10", at its right.
  const QRectF b = fixture().diagram.segments()[9]->bounds();
  placementSearch(state, QPointF(b.right() + 12, b.center().y()));
}
void BM_PlacementNowhere(benchmark::State& state) {
  placementSearch(state, QPointF(20, 480));
}
BENCHMARK(BM_PlacementInASegment)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlacementNearASegment)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlacementNowhere)->Unit(benchmark::kMicrosecond);

// The pictures the first-paint benchmarks and their anchors paint, at both pixel ratios, and a
// repaint after a hover through the kept bitmap.
int dumpScenes(const QString& folder) {
  Fixture& f = fixture();
  kit::testing::ScenePictures save(folder);
  for (int ratio : {1, 2}) {
    QImage image = imageAt(ratio);
    f.renderer.invalidate();
    f.paint(image, ratio);
    save(image, QStringLiteral("first-%1").arg(ratio));
    f.diagram.mouseMoved(f.diagram.indicatorButtons()[5]->frame().center());
    f.paint(image, ratio);
    save(image, QStringLiteral("hover-%1").arg(ratio));
    f.renderer.setKeepsBitmap(false);
    f.paint(image, ratio);
    save(image, QStringLiteral("direct-%1").arg(ratio));
    f.renderer.setKeepsBitmap(true);
  }
  return save.written() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  return kit::testing::runViewBenchmarks<QGuiApplication>(
      argc, argv,
      [] {
        casr::setPluginBundle(
            n2::Bundle(QStringLiteral(CORVIA_SOURCE_DIR "/plugins/coronary/resources")));
      },
      dumpScenes);
}
