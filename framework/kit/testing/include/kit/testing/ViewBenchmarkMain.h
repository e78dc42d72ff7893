#pragma once
// The start of every diagram view's benchmark program: a private home (user defaults and the
// per-user folders in a temporary folder), the headless platform unless one is named, alerts
// answered by a script, then either the scenes written as pictures (`--dump=<folder>` or
// `--dump <folder>`, for comparing pixels between two versions) or the benchmarks. The command
// line is read first (n2::testing::readBenchmarkCommandLine): --help and mistakes set nothing up.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "foundation/Alerts.h"
#include "foundation/testing/BenchmarkCommandLine.h"
#include "foundation/testing/IsolatedEnvironment.h"

namespace kit::testing {

// Writes a benchmark's scenes as "<name>.png" into a folder (made if missing); written() is
// false once any picture failed.
class ScenePictures {
 public:
  explicit ScenePictures(const QString& folder) : m_folder(folder) { QDir().mkpath(folder); }
  void operator()(const QImage& image, const QString& name) {
    m_written =
        image.save(m_folder + QLatin1Char('/') + name + QStringLiteral(".png")) && m_written;
  }
  bool written() const { return m_written; }

 private:
  QString m_folder;
  bool m_written = true;
};

// `setUp` runs once the application exists (the plug-in's bundle, say); `dumpScenes` writes the
// scenes into a folder and returns the program's status.
template <class Application>
int runViewBenchmarks(int argc, char** argv, const std::function<void()>& setUp = {},
                      const std::function<int(const QString&)>& dumpScenes = {}) {
  n2::CommandLine commandLine(QStringLiteral("The diagram view's benchmarks."));
  const QCommandLineOption dump(
      QStringLiteral("dump"),
      QStringLiteral("Writes the scenes as pictures into FOLDER and ends, measuring nothing."),
      QStringLiteral("FOLDER"));
  if (dumpScenes) commandLine.addOption(dump);
  if (const std::optional<int> ended =
          n2::testing::readBenchmarkCommandLine<Application>(commandLine, &argc, argv))
    return *ended;
  QTemporaryDir home;
  n2::testing::isolateProcessEnvironment(home.path());
  Application app(argc, argv);
  if (setUp) setUp();
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  if (dumpScenes && commandLine.isSet(dump)) return dumpScenes(commandLine.value(dump));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace kit::testing
