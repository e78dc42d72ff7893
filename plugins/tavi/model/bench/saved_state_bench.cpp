// Closing the TAVI window saves its state: a window restored from a study with twelve captured
// pictures and not changed must write its state back from the stored bytes, without encoding a
// picture again. Budget: 5 ms for the dictionary and its property-list text.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "TAVISavedState.h"
#include "TAVITestSupport.h"
#include "foundation/PropertyList.h"
#include "foundation/testing/BenchmarkCommandLine.h"

using namespace tavi;

namespace {

// A stored state of twelve findings with 512 x 512 pictures, restored as the window would be.
TAVIWindowState restoredState() {
  TAVIWindowState state;
  for (int i = 0; i < kTAVIFindingCount; ++i) {
    TAVISRFinding finding;
    for (const TAVIFindingPicture& p : TAVIFindingTable::pictures(TAVIFinding(i))) {
      finding.setImage(tavitest::testPicture(512, 512), p.imageName);
      TAVIViewState view;
      view.transform = QVariantMap{
          {"transformTranslateX", -12.0}, {"transformTranslateY", 0.0}, {"transformScale", 0.9}};
      view.orientation = QStringList{"R", "L", "A", "P"};
      state.views[size_t(p.view)] = view;
    }
    for (const TAVIValueField& f : TAVIFindingTable::valueFields(TAVIFinding(i))) {
      if (f.kind == TAVIValueKind::Text)
        finding.setParameterObject(QStringLiteral("Moderate kinking"), f.parameter);
      else
        finding.setParameterNumber(1.5f, f.parameter);
    }
    state.findings[size_t(i)] = finding;
  }
  state.conclusion = QStringLiteral("Suitable for transfemoral TAVI.");
  const QByteArray stored =
      *n2::PropertyList::toXml(TAVISavedState::dictionaryRepresentation(state));
  return TAVISavedState::restore(n2::PropertyList::fromXml(stored)->toMap()).state;
}

void BM_SaveRestoredTwelvePictureState(benchmark::State& run) {
  const TAVIWindowState state = restoredState();
  for (auto _ : run) benchmark::DoNotOptimize(TAVISavedState::dictionaryRepresentation(state));
}
BENCHMARK(BM_SaveRestoredTwelvePictureState)->Unit(benchmark::kMillisecond);

void BM_SaveRestoredTwelvePictureStateAsPropertyList(benchmark::State& run) {
  const TAVIWindowState state = restoredState();
  size_t bytes = 0;
  for (auto _ : run) {
    const auto xml = n2::PropertyList::toXml(TAVISavedState::dictionaryRepresentation(state));
    bytes = size_t(xml->size());
    benchmark::DoNotOptimize(xml);
  }
  run.counters["plist_bytes"] = double(bytes);
}
BENCHMARK(BM_SaveRestoredTwelvePictureStateAsPropertyList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(QStringLiteral("The TAVI saved state's benchmarks."));
  if (const std::optional<int> ended =
          n2::testing::readBenchmarkCommandLine<QApplication>(commandLine, &argc, argv))
    return *ended;
  tavitest::setUpProcess();
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
