// Indexing speed of the database: 1,000 synthetic MR images (50 studies of 20 slices, 256 x 256,
// 16 bits) indexed from their headers when a database folder opens, and imported from a folder.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <memory>

#include "host/DicomDatabase.h"
#include "host/SyntheticStudyGenerator.h"

namespace {

struct Corpus {
  QTemporaryDir tmp;
  QString source, database;
  Corpus() {
    source = QDir(tmp.path()).filePath(QStringLiteral("source"));
    SyntheticStudyGenerator::Options o;
    o.studies = 50;
    o.slices = 20;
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
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
