// The breast diagram's drawing costs on a 1476 x 726 bitmap (the design space at 2x):
//   - the fixed artwork with the 30 segments and the 14 texts (every repaint draws them);
//   - the markers of 99 lesions in both views with their badges and nipple lines (the most a
//     report holds), and one marker alone;
//   - the nine pictograms, whose paths are built once and reused.
// The diagram view of the report window adds its own passes on top of these.
//
//   breast_geometry_drawing_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

#include "../tests/BreastScene.h"
#include "BSRBreastArtwork.h"
#include "BSRLesion.h"
#include "BSRLesionIcons.h"
#include "BSRLesionRepresentationPainter.h"
#include "foundation/testing/BenchmarkCommandLine.h"

namespace {

using namespace bsr;

constexpr double kScale = 2;

struct Canvas {
  QImage image{int(738 * kScale), int(363 * kScale), QImage::Format_ARGB32_Premultiplied};
  void paint(const std::function<void(QPainter&)>& draw) {
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    testing::applyDesignTransform(p, kScale);
    draw(p);
  }
};

void BM_ArtworkSegmentsAndTexts(benchmark::State& state) {
  testing::Segments segments;
  Canvas canvas;
  for (auto _ : state) {
    canvas.paint([&](QPainter& p) {
      BSRBreastArtwork::drawObliqueDiagram(p);
      BSRBreastArtwork::drawCraniocaudalDiagram(p);
      testing::drawSegments(p, segments.all());
      BSRBreastArtwork::drawObliqueTitles(p);
      BSRBreastArtwork::drawCraniocaudalTitles(p);
    });
  }
}
BENCHMARK(BM_ArtworkSegmentsAndTexts)->Unit(benchmark::kMillisecond);

void BM_NinetyNineLesions(benchmark::State& state) {
  testing::Segments segments;
  std::vector<std::unique_ptr<BSRLesion>> lesions;
  for (int i = 0; i < 99; ++i) {
    auto lesion = BSRLesion::lesionWithType(i % 9);
    lesion->setIndex(i + 1);
    lesion->setCharacterization(i % 5);
    lesion->setNippleDistance(float(i % 4));
    lesion->setObliqueSegment(segments.oblique[i % 16]);
    lesion->setCraniocaudalSegment(segments.craniocaudal[i % 14]);
    lesions.push_back(std::move(lesion));
  }
  Canvas canvas;
  for (auto _ : state) canvas.paint([&](QPainter& p) { testing::drawLesions(p, lesions); });
}
BENCHMARK(BM_NinetyNineLesions)->Unit(benchmark::kMillisecond);

void BM_OneMarker(benchmark::State& state) {
  auto lesion = BSRLesion::lesionWithType(1);
  lesion->setIndex(12);
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    BSRLesionRepresentationPainter::drawInRect(p, *lesion->obliqueRepresentation(),
                                               {10, 10, 40, 40});
  }
}
BENCHMARK(BM_OneMarker)->Unit(benchmark::kMicrosecond);

void BM_PictogramPathsAfterTheFirstUse(benchmark::State& state) {
  for (auto _ : state) {
    for (int type = 0; type < 9; ++type)
      benchmark::DoNotOptimize(BSRLesionIcons::pathsForType(type));
  }
}
BENCHMARK(BM_PictogramPathsAfterTheFirstUse)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(QStringLiteral("The breast diagram's drawing benchmarks."));
  if (const std::optional<int> ended =
          n2::testing::readBenchmarkCommandLine<QGuiApplication>(commandLine, &argc, argv))
    return *ended;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
