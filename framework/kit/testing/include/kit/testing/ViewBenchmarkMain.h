#pragma once
// The start of every diagram view's benchmark program: a private home (user defaults and the
// per-user folders in a temporary folder), the headless platform unless one is named, alerts
// answered by a script, then either the scenes written as pictures (`--dump=<folder>` or
// `--dump <folder>`, for comparing pixels between two versions) or the benchmarks.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "foundation/Alerts.h"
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
  QTemporaryDir home;
  n2::testing::isolateProcessEnvironment(home.path());
  Application app(argc, argv);
  if (setUp) setUp();
  n2::ScriptedUserInteraction alerts;
  n2::ScopedUserInteraction scope(&alerts);
  if (dumpScenes) {
    const QStringList arguments = app.arguments();
    const QString option = QStringLiteral("--dump");
    for (qsizetype i = 1; i < arguments.size(); ++i) {
      if (arguments[i].startsWith(option + QLatin1Char('=')))
        return dumpScenes(arguments[i].mid(option.size() + 1));
      if (arguments[i] == option && i + 1 < arguments.size()) return dumpScenes(arguments[i + 1]);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace kit::testing
