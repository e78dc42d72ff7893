// Costs of the labelling's geometry: naming every slice of an axial series (done for all
// slices at each zoom or pan of an axial view) and computing the planes of a construction
// polygon (done at every drag of one of its points).

#include <benchmark/benchmark.h>

#include <cmath>

#include "AxialLevelNames.h"
#include "Construction.h"
#include "foundation/testing/BenchmarkCommandLine.h"

namespace {

using namespace vertalign;

ImagePlaneGeometry sagittal() {
  ImagePlaneGeometry g;
  g.origin = {0, -255.5, 255.5};
  g.orientation = {0, 1, 0, 0, 0, -1, -1, 0, 0};
  g.width = g.height = 512;
  return g;
}

// A curved thoracolumbar polygon of 14 points (thoracic region with T13: 14 planes).
QList<QPointF> polygon14() {
  QList<QPointF> points;
  for (int i = 0; i < 14; ++i) points << QPointF(300 + 25 * std::sin(i * 0.4), 40 + 30.0 * i);
  return points;
}

void BM_PlanesOf14PointPolygon(benchmark::State& state) {
  const RegionTables tables = RegionTables::forRegion(SpineRegionThoracic, true);
  const QList<QPointF> points = polygon14();
  for (auto _ : state) {
    IntervertebralPlanes planes =
        computeIntervertebralPlanes(points, sagittal(), tables.planeNames);
    benchmark::DoNotOptimize(planes);
  }
}
BENCHMARK(BM_PlanesOf14PointPolygon)->Unit(benchmark::kMicrosecond);

void BM_Name300AxialSlicesAgainst14Planes(benchmark::State& state) {
  const RegionTables tables = RegionTables::forRegion(SpineRegionThoracic, true);
  const IntervertebralPlanes planes =
      computeIntervertebralPlanes(polygon14(), sagittal(), tables.planeNames);
  QList<ImagePlaneGeometry> slices;
  for (int k = 0; k < 300; ++k) {
    ImagePlaneGeometry g;
    g.origin = {-255.5, -255.5, 260.0 - 1.5 * k};
    g.width = g.height = 512;
    slices << g;
  }
  for (auto _ : state) {
    int named = 0;
    for (const ImagePlaneGeometry& slice : slices)
      named += nameForSlice(slice, planes, tables) ? 1 : 0;
    benchmark::DoNotOptimize(named);
  }
}
BENCHMARK(BM_Name300AxialSlicesAgainst14Planes)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return n2::testing::runBenchmarks(argc, argv, QStringLiteral("The spine geometry's benchmarks."));
}
