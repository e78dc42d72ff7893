// How long the main loop stands still while the install sequence installs the real payload:
// a timer on the main thread ticks every 5 ms through the whole run (agreement to logout, with
// the 5 s wait before the launch), and the longest gap between two ticks beyond the 5 ms is the
// stall. The goal is at most 100 ms.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "foundation/testing/BenchmarkCommandLine.h"
#include "foundation/testing/IsolatedEnvironment.h"
#include "install/InstallSequence.h"

namespace {

void BM_InstallMainLoopStall(benchmark::State& state) {
  if (!QFileInfo::exists(QStringLiteral(QUILLON_PAYLOAD_ZIP))) {
    state.SkipWithError("no payload built");
    return;
  }
  QTemporaryDir work(QDir::tempPath() + QStringLiteral("/quillon-stall-bench-XXXXXX"));
  n2::testing::isolateProcessEnvironment(work.path());
  int argc = 1;
  char name[] = "quillon_install_stall_bench";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  double worstMs = 0, bytes = 0;
  int run = 0;
  for (auto _ : state) {
    const QString root = work.path() + QStringLiteral("/root-%1").arg(run++);
    QDir().mkpath(root);
    quillon::InstallHelperClient client;
    client.setHelperPath(QStringLiteral(QUILLON_INSTALL_HELPER));
    quillon::InstallSettings settings;
    settings.installRoot = root;
    settings.archivePath = QStringLiteral(QUILLON_PAYLOAD_ZIP);
    settings.installerPath = work.path() + QStringLiteral("/Quillon");
    quillon::InstallEnvironment env;
    env.helper = &client;
    env.launch = [](const QString&, const QStringList&) { return true; };

    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
    clock.start();
    ticker.start();
    const quillon::InstallOutcome outcome = quillon::InstallSequence(settings, env).run(true);
    ticker.stop();
    longest = std::max(longest, clock.elapsed() - last);
    if (outcome != quillon::InstallOutcome::Completed) {
      state.SkipWithError("the install did not complete");
      return;
    }
    worstMs = std::max(worstMs, double(longest - 5));
    bytes = double(QFileInfo(settings.archivePath).size());
  }
  state.counters["max_stall_ms"] = worstMs;
  state.counters["payload_MB"] = bytes / 1e6;
}
BENCHMARK(BM_InstallMainLoopStall)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return n2::testing::runBenchmarks(
      argc, argv,
      QStringLiteral("How long the main loop stalls while the real payload is installed."));
}
