// What the hostile cases cost: opening a database folder that holds all of them at once (from
// opening the folder to the end of the first import pass, as the program does at start), and the
// walk over a file's elements that every read now begins with, on a usual 256 x 256 image and on
// ten thousand nested sequences (refused at the 65th level).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "foundation/Log.h"
#include "foundation/testing/BenchmarkCommandLine.h"
#include "host/DicomDatabase.h"
#include "host/DicomStructureCheck.h"
#include "host/SyntheticStudyGenerator.h"
#include "host/testing/HostileFixtures.h"

namespace {

void BM_OpenFolderOfEveryHostileCase(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto tmp = std::make_unique<QTemporaryDir>();
    const hosttesting::HostileDatabase fixture = hosttesting::writeHostileDatabase(tmp->path());
    state.ResumeTiming();
    {
      DicomDatabase db(fixture.base);
      db.importFilesFromIncomingDir(DicomDatabase::kIncomingSettleMs);
      if (db.numberOfImages() != fixture.importedSOPInstanceUIDs.size())
        state.SkipWithError("wrong image count");
    }
    state.PauseTiming();
    tmp.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenFolderOfEveryHostileCase)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StructureCheckOfAnImage(benchmark::State& state) {
  QTemporaryDir tmp;
  SyntheticStudyGenerator::Options o;
  o.slices = 1;
  const QString path = SyntheticStudyGenerator::write(tmp.path(), o).value(0);
  for (auto _ : state) {
    if (!DicomStructureCheck::checkFile(path).complete()) state.SkipWithError("not complete");
  }
}
BENCHMARK(BM_StructureCheckOfAnImage)->Unit(benchmark::kMicrosecond);

void BM_StructureCheckOfTenThousandNestedSequences(benchmark::State& state) {
  const QByteArray bytes = hosttesting::nestedSequencesFile(10000, true, true);
  for (auto _ : state) {
    if (DicomStructureCheck::checkBuffer(bytes).complete()) state.SkipWithError("not refused");
  }
}
BENCHMARK(BM_StructureCheckOfTenThousandNestedSequences)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(
      QStringLiteral("Reading hostile DICOM files: how long each takes to be set aside."));
  if (const std::optional<int> ended =
          n2::testing::readBenchmarkCommandLine<>(commandLine, &argc, argv))
    return *ended;
  QCoreApplication app(argc, argv);
  n2::setLogSink([](const QString&) {});  // the hostile files are logged as they are set aside
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
