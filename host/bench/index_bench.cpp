// Indexing speed of the database: 1,000 synthetic MR images (50 studies of 20 slices, 256 x 256,
// 16 bits) indexed when a database folder opens, and imported from a folder; and a database of
// 10,000 small images (50 studies of 200 slices, 8 x 8) opened from its index file (stat only)
// next to the same opened without it (every header read), the figure the program's start-up
// waits for.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "foundation/testing/BenchmarkCommandLine.h"
#include "host/DicomDatabase.h"
#include "host/SyntheticStudyGenerator.h"

namespace {

struct Corpus {
  QTemporaryDir tmp;
  QString source, database;
  explicit Corpus(int slices = 20, int size = 256) {
    source = QDir(tmp.path()).filePath(QStringLiteral("source"));
    SyntheticStudyGenerator::Options o;
    o.studies = 50;
    o.slices = slices;
    o.size = size;
    SyntheticStudyGenerator::write(source, o);
    database = QDir(tmp.path()).filePath(QStringLiteral("db"));
    DicomDatabase db(database);
    db.addFilesAtPaths({source});
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

void BM_OpenAndIndex1000Images(benchmark::State& state) {
  Corpus& c = corpus();
  for (auto _ : state) {
    DicomDatabase db(c.database);
    if (db.numberOfImages() != 1000) state.SkipWithError("wrong image count");
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_OpenAndIndex1000Images)->Unit(benchmark::kMillisecond)->MinTime(2.0);

Corpus& corpus10000() {
  static Corpus c(200, 8);
  return c;
}

// The index file is there and every file is as it says.
void BM_Open10000ImagesFromTheIndex(benchmark::State& state) {
  Corpus& c = corpus10000();
  for (auto _ : state) {
    DicomDatabase db(c.database);
    if (db.numberOfImages() != 10000) state.SkipWithError("wrong image count");
    state.PauseTiming();
    db.flushIndexFile();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Open10000ImagesFromTheIndex)->Unit(benchmark::kMillisecond)->Iterations(7);

// No index file: every header is read (and the index file written again).
void BM_Open10000ImagesWithoutTheIndex(benchmark::State& state) {
  Corpus& c = corpus10000();
  for (auto _ : state) {
    state.PauseTiming();
    for (const QString& f : QDir(c.database).entryList({QStringLiteral("Index.sqlite*")}))
      QFile::remove(QDir(c.database).filePath(f));
    state.ResumeTiming();
    DicomDatabase db(c.database);
    if (db.numberOfImages() != 10000) state.SkipWithError("wrong image count");
    state.PauseTiming();
    db.flushIndexFile();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Open10000ImagesWithoutTheIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Import1000Images(benchmark::State& state) {
  Corpus& c = corpus();
  for (auto _ : state) {
    state.PauseTiming();
    auto tmp = std::make_unique<QTemporaryDir>();
    DicomDatabase db(QDir(tmp->path()).filePath(QStringLiteral("db")));
    state.ResumeTiming();
    if (db.addFilesAtPaths({c.source}).size() != 1000) state.SkipWithError("wrong image count");
    state.PauseTiming();
    tmp.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Import1000Images)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(QStringLiteral("The database index's benchmarks."));
  if (const std::optional<int> ended =
          n2::testing::readBenchmarkCommandLine<>(commandLine, &argc, argv))
    return *ended;
  QCoreApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
