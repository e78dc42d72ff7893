// The prostate map's costs with 26 lesions on a map fitted into 1000 x 1150 pixels, each a whole
// repaint of the map into a bitmap as the window's backing store gets it:
//   - at every mouse move while a lesion is dragged (the kept layers apply), goal <= 4 ms;
//   - when the hover moves to another sector (the location views light up), when the lit sector
//     changes (a drag into another sector, the table's selection) and when a table edit
//     restyles one lesion, goal <= 8 ms (half a frame);
//   - the first painting for a size and colour set, goal <= 16 ms, and a painting of every pass
//     directly (what a PDF costs), for comparison;
//   - the hover hit-test of a mouse move, goal < 50 us;
//   - recomputing one lesion's sector overlaps after it moved, goal < 2 ms (and the reference
//     sampling for comparison).
//
// CPU time is the process's (Qt paints on its thread pool too); wall time is noisy on a shared
// machine.
//
//   prostate_view_view_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <kit/testing/ViewBenchmarkMain.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <memory>

#include "PSRBundle.h"
#include "PSRDiagramController.h"
#include "PSRLesion.h"
#include "PSRLesionRepresentation.h"
#include "PSRLesionsArrayController.h"
#include "PSRMapRenderer.h"
#include "PSRSegment.h"
#include "foundation/Alerts.h"
#include "foundation/UserDefaults.h"

namespace {

using namespace psr;

constexpr int kWidth = 1000;
constexpr int kHeight = 1150;

struct Fixture {
  PSRLesionsArrayController lesions;
  PSRDiagramController map;
  PSRMapRenderer renderer;
  QTransform fit;

  Fixture() {
    map.setLesionsArrayController(&lesions);
    // The framework's fit: uniform scale in single precision, centred.
    const float s = std::min(float(kWidth / 254.0), float(kHeight / 290.0));
    fit.translate(float((kWidth - 254.0 * s) / 2), float((kHeight - 290.0 * s) / 2));
    fit.scale(s, s);
    map.setTransform(fit);
    // 26 lesions over the base, mid and apex sectors, of assorted sizes and scores.
    for (int i = 0; i < PSRMaxLesionCount; ++i) {
      std::unique_ptr<PSRLesion> refused;
      PSRLesion* lesion = lesions.addLesion(refused);
      PSRSegment* sector = map.segments()[i % 38];
      lesion->setSegment(sector);
      lesion->setPixelWidth(10 + (i * 7) % 30);
      lesion->setPixelHeight(8 + (i * 11) % 26);
      lesion->setScoreT2(1 + i % 5);
      lesion->setScoreDWI(i % 6);
      lesion->setScorePIRADS(1 + (i * 3) % 5);
    }
    lesions.setSelectionIndexes({3});
  }

  void paint(QImage& image) {
    QPainter painter(&image);
    painter.translate(0, image.height());
    painter.scale(1, -1);
    const PSRMapColors colors = PSRMapColors::light();
    renderer.drawView(painter, QRectF(0, 0, kWidth, kHeight), colors.background, colors, map);
  }
};

Fixture& fixture() {
  static Fixture* f = [] {
    auto* made = new Fixture;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    made->paint(image);  // places the lesions and records their ellipses
    return made;
  }();
  return *f;
}

// A repaint as at every mouse move: the selected lesion moves a little each time, the rest of the
// map is unchanged (the kept bitmap applies).
void BM_FullRepaint(benchmark::State& state) {
  Fixture& f = fixture();
  f.renderer.setKeepsLayers(true);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  f.paint(image);
  PSRLesionRepresentation* moving = f.lesions.selectedObjects().first()->representation();
  const QPointF home = moving->center();
  int n = 0;
  for (auto _ : state) {
    moving->setCenter(home + QPointF(0.01 * (n++ % 100), 0));
    f.paint(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  moving->setCenter(home);
  state.counters["layers_drawn"] = f.renderer.layers().lastPaint().layersDrawn;
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The first painting for a size and colour set: nothing kept applies.
void BM_FirstPaint(benchmark::State& state) {
  Fixture& f = fixture();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    f.renderer.invalidate();
    f.paint(image);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_FirstPaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The mouse moves over the map from one sector to the next at every iteration (no button): the
// location views light the new sector's regions.
void BM_HoverSectorChange(benchmark::State& state) {
  Fixture& f = fixture();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  f.paint(image);
  const QList<PSRSegment*>& sectors = f.map.segments();
  QList<QPointF> points;
  for (const PSRSegment* s : sectors) points << s->path().boundingRect().center();
  int n = 0;
  for (auto _ : state) {
    f.map.mouseMoved(points[n++ % points.size()]);
    f.paint(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  f.map.mouseMoved(QPointF(1, 1));
}
BENCHMARK(BM_HoverSectorChange)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The lit sector moves from one sector to the next at every iteration (a drag into another
// sector, or the table's selection).
void BM_HighlightedSectorChange(benchmark::State& state) {
  Fixture& f = fixture();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  f.paint(image);
  const QList<PSRSegment*>& sectors = f.map.segments();
  int n = 0;
  for (auto _ : state) {
    sectors[n % sectors.size()]->reset();
    sectors[++n % sectors.size()]->highlight();
    f.paint(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  for (PSRSegment* s : sectors) s->reset();
}
BENCHMARK(BM_HighlightedSectorChange)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// A score of an unselected lesion edited in the table at every iteration: its colour changes.
void BM_TableEdit(benchmark::State& state) {
  Fixture& f = fixture();
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  f.paint(image);
  PSRLesion* edited = f.lesions.arrangedObjects()[10];
  const int score = edited->scoreT2();
  int n = 0;
  for (auto _ : state) {
    edited->setScoreT2(1 + (score + ++n) % 5);
    f.paint(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  edited->setScoreT2(score);
}
BENCHMARK(BM_TableEdit)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Every pass painted directly, nothing kept (what a PDF costs).
void BM_FullRepaintNothingKept(benchmark::State& state) {
  Fixture& f = fixture();
  f.renderer.setKeepsLayers(false);
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    f.paint(image);
    benchmark::DoNotOptimize(image.constBits());
  }
  f.renderer.setKeepsLayers(true);
}
BENCHMARK(BM_FullRepaintNothingKept)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The map into a PDF page, as a report gets it: every pass painted directly.
void BM_PdfPaint(benchmark::State& state) {
  Fixture& f = fixture();
  qint64 bytes = 0;
  for (auto _ : state) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QSizeF(kWidth, kHeight), QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    writer.setResolution(72);
    {
      QPainter painter(&writer);
      painter.translate(0, kHeight);
      painter.scale(1, -1);
      const PSRMapColors colors = PSRMapColors::light();
      f.renderer.drawView(painter, QRectF(0, 0, kWidth, kHeight), colors.background, colors, f.map,
                          /*keep*/ false);
    }
    bytes = buffer.size();
  }
  state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK(BM_PdfPaint)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_HoverHitTest(benchmark::State& state) {
  Fixture& f = fixture();
  // Over a sector, over the selected lesion, outside the map, over another sector.
  const QPointF points[] = {
      f.map.segments()[20]->path().boundingRect().center(),
      f.lesions.selectedObjects().first()->representation()->center(),
      QPointF(3, 3),
      f.map.segments()[38]->path().boundingRect().center(),
  };
  size_t i = 0;
  for (auto _ : state) {
    f.map.mouseMoved(points[i++ % 4]);
  }
}
BENCHMARK(BM_HoverHitTest)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// One lesion moved a little at every iteration: nothing kept applies, all of its candidate
// sectors are measured.
void BM_OverlapRecompute(benchmark::State& state) {
  Fixture& f = fixture();
  PSRLesion* lesion = f.lesions.arrangedObjects()[14];  // a mid-level lesion, 11 candidates
  PSRLesionRepresentation* r = lesion->representation();
  const QPointF home = r->center();
  // Never the same place twice, also across repetitions: every measure is computed.
  static int n = 0;
  for (auto _ : state) {
    r->setCenter(home + QPointF(1e-5 * (++n), 0));
    r->setDrawnRect(r->drawingRect());
    f.map.updateOverlappedSegmentsForLesion(lesion);
  }
  r->setCenter(home);
  r->setDrawnRect(r->drawingRect());
}
BENCHMARK(BM_OverlapRecompute)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The reference: the representation's own sampling for the same candidates.
void BM_OverlapReference(benchmark::State& state) {
  Fixture& f = fixture();
  PSRLesion* lesion = f.lesions.arrangedObjects()[14];
  for (auto _ : state) {
    lesion->removeAllOverlappedSegments();
    for (PSRSegment* s : f.map.segments())
      if (s != lesion->segment() && s->level() == lesion->segment()->level())
        lesion->addOverlappedSegment(s);
  }
}
BENCHMARK(BM_OverlapReference)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  return kit::testing::runViewBenchmarks<QGuiApplication>(argc, argv, [] {
    psr::setPluginBundle(
        n2::Bundle(QStringLiteral(CORVIA_SOURCE_DIR "/plugins/prostate/resources")));
  });
}
