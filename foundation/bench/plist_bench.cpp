// Reading and writing a saved-state-sized property list (about 1 MB): a dictionary with an
// array of a few thousand lesion-like dictionaries.
//
// `foundation_plist_bench --write-plist=PATH` writes the document to PATH and exits, so other
// readers can be timed on the very same bytes.

#include "foundation/PropertyList.h"

#include <benchmark/benchmark.h>
#include <QDateTime>
#include <QFile>
#include <cstdio>
#include <cstring>
#include "foundation/testing/BenchmarkCommandLine.h"

namespace {

// Builds 1200 lesion maps that mix strings, reals, integers, booleans, dates, raw bytes and a
// nested two-number list under a small top-level map, so both benchmarks cover most property-list
// value kinds.
QVariantMap makeState() {
  // A fixed linear congruential sequence keeps the document identical on every run.
  quint32 seed = 12345;
  auto next = [&seed] {
    // Shifting by 8 drops the low bits, which in a power-of-two-modulus linear congruential
    // generator repeat with short periods; each call yields a 24-bit value.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const QDateTime base(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
  QVariantList lesions;
  for (int i = 0; i < 1200; ++i) {
    QByteArray thumbnail(24, '\0');
    for (char& c : thumbnail) c = char(next());
    // The comment holds '&' and '<', so the writer has to escape it and the reader has to unescape
    // it on every lesion.
    lesions << QVariantMap{
        {"name", QString(QChar('A' + i % 26)) + QString::number(i)},
        {"comment", QStringLiteral("Lesion %1 & margin <irregular>, seen on T2 and DWI").arg(i)},
        {"sector", QStringLiteral("sector-%1").arg(next() % 41)},
        {"zone", i % 3 == 0 ? "PZ" : "TZ"},
        {"height", (next() % 100000) / 997.0},
        {"width", (next() % 100000) / 991.0},
        {"volume", (next() % 1000000) / 7.0},
        {"t2", qint64(next() % 5 + 1)},
        {"dwi", qint64(next() % 5 + 1)},
        {"dce", qint64(next() % 2)},
        {"visible", next() % 2 == 0},
        {"extraprostatic", next() % 7 == 0},
        {"created", base.addSecs(qint64(next() % 10000000))},
        {"thumbnail", thumbnail},
        {"center", QVariantList{(next() % 25400) / 100.0, (next() % 29000) / 100.0}},
    };
  }
  return {{"lesions", lesions},
          {"conclusion", QStringLiteral("Findings as listed; no extraprostatic extension.")},
          {"language", "en"},
          {"version", qint64(3)},
          {"saved", base}};
}

const QVariantMap& state() {
  // A function-local static is built once, on first use, so both benchmarks and the write option
  // share one tree, and its cost stays out of the timed loops.
  static const QVariantMap s = makeState();
  return s;
}

const QByteArray& document() {
  // The read benchmark parses exactly the bytes the writer makes from state(), and the write
  // option saves those same bytes.
  static const QByteArray xml = n2::PropertyList::toXml(state()).value();
  return xml;
}

void BM_PlistRead(benchmark::State& st) {
  const QByteArray& xml = document();
  for (auto _ : st) {
    std::optional<QVariant> value = n2::PropertyList::fromXml(xml);
    benchmark::DoNotOptimize(value);
  }
  // Throughput is iterations times the document's size.
  st.SetBytesProcessed(int64_t(st.iterations()) * xml.size());
}
BENCHMARK(BM_PlistRead)->Unit(benchmark::kMillisecond);

void BM_PlistWrite(benchmark::State& st) {
  const QVariant value = state();
  for (auto _ : st) {
    std::optional<QByteArray> xml = n2::PropertyList::toXml(value);
    benchmark::DoNotOptimize(xml);
  }
  // Counted against the size of the stored document, which this writer produced from the same
  // tree.
  st.SetBytesProcessed(int64_t(st.iterations()) * document().size());
}
BENCHMARK(BM_PlistWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(
      QStringLiteral("The property list reader's and writer's benchmarks."));
  const QCommandLineOption writePlist(
      QStringLiteral("write-plist"),
      QStringLiteral("Writes the benchmarks' document to PATH and ends, measuring nothing."),
      QStringLiteral("PATH"));
  commandLine.addOption(writePlist);
  // A value here means the command line has already settled the outcome, and it becomes the exit
  // code without running anything.
  if (const std::optional<int> ended =
          n2::testing::readBenchmarkCommandLine<>(commandLine, &argc, argv))
    return *ended;
  if (commandLine.isSet(writePlist)) {
    QFile file(commandLine.value(writePlist));
    // A short write counts as a failure, as does a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(document()) != document().size()) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
      return 1;
    }
    std::printf("%lld bytes\n", static_cast<long long>(document().size()));
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
