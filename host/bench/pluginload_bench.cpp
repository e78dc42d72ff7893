// How long loading the plug-ins holds the program's event loop: a process started as the program
// starts (HostApplication::prepareProcess, an application object and prepareApplication, a main
// window shown, the host's resources as its main bundle), under the X window system as users run
// it (xcb, on an X server of this benchmark's own: Xvfb), loads every plug-in of the build's
// plug-in folder once its window is on screen: all at once on the main thread (the anchor), and
// as the program does (libraries opened on a worker thread, objects made on the main thread).
// Meanwhile the longest turn of its event loop is taken two ways: the longest wait of a call
// posted to it from another thread every millisecond (what an event of the window system waits
// for), and the longest gap between two ticks of a 1 ms timer. Each load is a process of its own
// (libraries load once per process), started by this program; rounds are interleaved. A stall is
// rare and long, so the worst load counts, not the typical one: printed are the median and the
// worst of the longest turns, how many loads had a turn over 50 ms, and the medians of the load's
// wall time and of the child's processor time (user + system, all threads, the whole process).
// Each load's longest wait is told apart (the kernel's figures): the time the main thread ran,
// and the time it was ready to run but had no processor, which on a busy machine is the other
// programs' part; the rest it slept (waiting for a lock, the disk, or nothing).
//
//   host_pluginload_bench [--runs N (100)] [--plugins DIR]   (needs Xvfb)
//
// A child (--child MODE) prints "plug-ins N, longest turn X ms, longest wait W ms, loaded in Y ms,
// running R ms, queued Q ms".

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BenchChild.h"
#include "foundation/Bundle.h"
#include "foundation/CommandLine.h"
#include "foundation/Log.h"
#include "host/HostApplication.h"
#include "host/PluginManager.h"

namespace {

using benchchild::median;

constexpr double kStallMs = 50;  // a turn a user notices

// Ends `loop` when the window it watches is first exposed.
class FirstExpose : public QObject {
 public:
  explicit FirstExpose(QEventLoop* loop) : m_loop(loop) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
      m_loop->quit();
    return false;
  }

 private:
  QEventLoop* m_loop;
};

// The time the calling thread has spent running, and ready to run but waiting for a processor,
// as the kernel counts them (0 unknown).
struct SchedulerTimes {
  qint64 runningNs = 0, queuedNs = 0;
};
SchedulerTimes schedulerTimes() {
  QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
  if (!stat.open(QIODevice::ReadOnly)) return {};
  const QList<QByteArray> fields = stat.readAll().split(' ');
  if (fields.size() < 2) return {};
  return {fields[0].trimmed().toLongLong(), fields[1].trimmed().toLongLong()};
}

// The child: loads the plug-ins in `mode` and prints what it measured.
int child(QApplication& app, const QString& mode, const QString& folder) {
  n2::Bundle::setMain(
      n2::Bundle(QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("resources"))));
  QMainWindow window;
  window.setCentralWidget(new QTreeWidget);
  window.resize(900, 600);
  window.show();
  // The load starts a little after the window's first frame, so that the frame is not counted.
  QEventLoop exposed;
  QTimer::singleShot(10000, &exposed, &QEventLoop::quit);
  FirstExpose firstExpose(&exposed);
  window.windowHandle()->installEventFilter(&firstExpose);
  exposed.exec();
  window.windowHandle()->removeEventFilter(&firstExpose);

  QElapsedTimer clock;
  clock.start();
  qint64 last = 0, longest = 0, startedAt = -1, finishedAt = -1;
  QTimer ticks;
  ticks.setTimerType(Qt::PreciseTimer);
  ticks.setInterval(1);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    if (startedAt >= 0) longest = std::max(longest, now - last);
    last = now;
  });
  // What an event from the window system waits for: a thread posts a call to the event loop a
  // millisecond after the last one ran, and notes how long each waited to run (a call still
  // waiting at the end counts as far as it waited). Timers run only when the loop finds nothing
  // else to do, so a timer's gap can also be a turn of the loop that did not run it.
  std::mutex postMutex;
  std::condition_variable postAnswered;
  bool answered = true, stopPosting = false, counting = false;
  qint64 postedAt = 0, longestWait = 0;
  // How much of the longest wait the main thread spent running, and ready to run but without a
  // processor (a busy machine's part in it, not the program's): the kernel's figures since the
  // call before; the rest it slept.
  SchedulerTimes before = schedulerTimes(), longestWaitTimes;
  std::thread poster([&] {
    std::unique_lock lock(postMutex);
    while (!stopPosting) {
      answered = false;
      postedAt = clock.nsecsElapsed();
      QMetaObject::invokeMethod(
          &app,
          [&] {
            std::lock_guard ran(postMutex);
            const qint64 wait = clock.nsecsElapsed() - postedAt;
            const SchedulerTimes now = schedulerTimes();
            if (counting && wait > longestWait) {
              longestWait = wait;
              longestWaitTimes = {now.runningNs - before.runningNs, now.queuedNs - before.queuedNs};
            }
            before = now;
            answered = true;
            postAnswered.notify_all();
          },
          Qt::QueuedConnection);
      postAnswered.wait(lock, [&] { return answered || stopPosting; });
      postAnswered.wait_for(lock, std::chrono::milliseconds(1), [&] { return stopPosting; });
    }
  });
  const auto finished = [&] {
    finishedAt = clock.nsecsElapsed();
    // A few more turns, so that a stall right at the end is seen too.
    QTimer::singleShot(20, &app, [&] {
      {
        std::lock_guard lock(postMutex);
        if (counting && !answered && clock.nsecsElapsed() - postedAt > longestWait) {
          longestWait = clock.nsecsElapsed() - postedAt;
          longestWaitTimes = {};  // still waiting: not known
        }
        counting = false;
      }
      QCoreApplication::quit();
    });
  };
  QTimer::singleShot(50, &app, [&] {
    startedAt = last = clock.nsecsElapsed();
    {
      std::lock_guard lock(postMutex);
      counting = true;
    }
    if (mode == QLatin1String("sync")) {
      PluginManager::shared().loadPluginsInFolders({folder});
      finished();
    } else if (mode == QLatin1String("background")) {
      QObject::connect(&PluginManager::shared(), &PluginManager::pluginsLoaded, &app, finished);
      PluginManager::shared().loadPluginsInFoldersInBackground({folder});
    } else {
      std::fprintf(stderr, "unknown mode %s\n", qPrintable(mode));
      QCoreApplication::exit(1);
    }
  });
  ticks.start();
  const int rc = app.exec();
  {
    std::lock_guard lock(postMutex);
    stopPosting = true;
    postAnswered.notify_all();
  }
  poster.join();
  if (rc != 0) return rc;
  std::printf(
      "plug-ins %d, longest turn %.1f ms, longest wait %.1f ms, loaded in %.1f ms, running %.1f "
      "ms, queued %.1f ms\n",
      int(PluginManager::shared().plugins().size()), double(longest) / 1e6,
      double(longestWait) / 1e6, double(finishedAt - startedAt) / 1e6,
      double(longestWaitTimes.runningNs) / 1e6, double(longestWaitTimes.queuedNs) / 1e6);
  PluginManager::shared().unloadAll();
  return 0;
}

struct Measured {
  int plugins = -1;
  double longestMs = -1, waitMs = -1, runningMs = -1, queuedMs = -1, loadedMs = -1, cpuMs = -1;
};

Measured runChild(const std::string& self, const std::string& mode, const std::string& folder,
                  const std::vector<std::string>& env) {
  Measured m;
  const benchchild::Child child =
      benchchild::startWithOutput({self, "--child", mode, "--plugins", folder}, env, false);
  if (child.pid < 0) return m;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(child.output, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, size_t(n));
  }
  ::close(child.output);
  int status = 0;
  rusage usage{};
  while (::wait4(child.pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  m.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  const size_t at = text.rfind("plug-ins ");
  if (at == std::string::npos ||
      std::sscanf(text.c_str() + at,
                  "plug-ins %d, longest turn %lf ms, longest wait %lf ms, loaded in %lf ms, "
                  "running %lf ms, queued %lf ms",
                  &m.plugins, &m.longestMs, &m.waitMs, &m.loadedMs, &m.runningMs, &m.queuedMs) != 6)
    std::fprintf(stderr, "the child said:\n%s\n", text.c_str());
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  n2::CommandLine commandLine(QStringLiteral(
      "Times the loading of the plug-ins at start, on the main thread and in the background, "
      "in children on their own X server."));
  const QCommandLineOption pluginsOption(
      QStringLiteral("plugins"), QStringLiteral("The plug-in folder (../plugins of this one)."),
      QStringLiteral("DIR"));
  const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Rounds (100)."),
                                      QStringLiteral("N"), QStringLiteral("100"));
  const QCommandLineOption childOption(
      QStringLiteral("child"), QStringLiteral("Internal: one child's run (sync or background)."),
      QStringLiteral("MODE"));
  commandLine.addOptions({pluginsOption, runsOption, childOption});
  commandLine.acceptQtOptions();
  if (const std::optional<int> ended = commandLine.readWithQtOptions<QApplication>(argc, argv))
    return *ended;
  const std::optional<int> runCount = commandLine.wholeNumber(runsOption, 0);
  if (!runCount) return 2;
  const int runs = *runCount;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The child starts as the program does (this process only starts children).
  HostApplication::prepareProcess();
  QApplication app(argc, argv);
  HostApplication::prepareApplication();
  n2::setLogSink([](const QString&) {});
  const QString folder =
      commandLine.isSet(pluginsOption)
          ? commandLine.value(pluginsOption)
          : QDir::cleanPath(
                QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("../plugins")));
  if (commandLine.isSet(childOption)) return child(app, commandLine.value(childOption), folder);

  // The children's own X server.
  const benchchild::PrivateXServer xServer;
  if (xServer.display().empty()) {
    std::fprintf(stderr, "cannot start an X server (Xvfb)\n");
    return 1;
  }
  QTemporaryDir tmp;
  const QString xdg = tmp.path();
  QDir().mkpath(xdg + QStringLiteral("/runtime"));
  QFile::setPermissions(xdg + QStringLiteral("/runtime"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const std::vector<std::string> env = {"QT_QPA_PLATFORM=xcb",
                                        "DISPLAY=" + xServer.display(),
                                        "QTWEBENGINE_DISABLE_SANDBOX=1",
                                        "CORVIA_PLUGIN_PATH=",
                                        "XDG_DATA_HOME=" + (xdg + "/data").toStdString(),
                                        "XDG_CONFIG_HOME=" + (xdg + "/config").toStdString(),
                                        "XDG_CACHE_HOME=" + (xdg + "/cache").toStdString(),
                                        "XDG_RUNTIME_DIR=" + (xdg + "/runtime").toStdString()};
  const std::string self = QCoreApplication::applicationFilePath().toStdString();
  const std::vector<std::string> modes = {"sync", "background"};
  std::map<std::string, std::vector<double>> longest, waits, unqueued, loaded, cpu;
  int plugins = -1;
  for (int r = -1; r < runs; ++r) {  // the first round warms up
    for (const std::string& mode : modes) {
      const Measured m = runChild(self, mode, folder.toStdString(), env);
      if (m.plugins < 0) return 1;
      plugins = m.plugins;
      std::printf(
          "round %d, %s: %d plug-ins, longest turn %.1f ms, longest wait %.1f ms (main thread "
          "running %.1f, queued for a processor %.1f), loaded in %.1f ms, CPU %.1f ms\n",
          r, mode.c_str(), m.plugins, m.longestMs, m.waitMs, m.runningMs, m.queuedMs, m.loadedMs,
          m.cpuMs);
      std::fflush(stdout);
      if (r < 0) continue;
      longest[mode].push_back(m.longestMs);
      waits[mode].push_back(m.waitMs);
      if (m.waitMs > kStallMs) unqueued[mode].push_back(m.waitMs - m.queuedMs);
      loaded[mode].push_back(m.loadedMs);
      cpu[mode].push_back(m.cpuMs);
    }
  }
  std::printf(
      "\n%d plug-ins from %s, %d interleaved rounds (ms), under xcb on a private X server\n",
      plugins, qPrintable(folder), runs);
  std::printf("%-30s %27s | %27s | %10s %8s\n", "", "longest wait of a posted call",
              "longest gap of a 1 ms timer", "loaded in", "CPU");
  std::printf("%-30s %8s %8s %9s | %8s %8s %9s | %10s %8s\n", "", "median", "worst", "n > 50",
              "median", "worst", "n > 50", "median", "median");
  const auto worst = [](const std::vector<double>& v) {
    return *std::max_element(v.begin(), v.end());
  };
  const auto over = [](const std::vector<double>& v) {
    return int(std::count_if(v.begin(), v.end(), [](double ms) { return ms > kStallMs; }));
  };
  for (const std::string& mode : modes) {
    const char* name = mode == "sync" ? "all at once on the main thread" : "libraries on a worker";
    std::printf("%-30s %8.1f %8.1f %9d | %8.1f %8.1f %9d | %10.1f %8.1f\n", name,
                median(waits[mode]), worst(waits[mode]), over(waits[mode]), median(longest[mode]),
                worst(longest[mode]), over(longest[mode]), median(loaded[mode]), median(cpu[mode]));
  }
  // The waits over 50 ms less their time queued for a processor: what the program held.
  for (const std::string& mode : modes)
    if (!unqueued[mode].empty())
      std::printf(
          "%s: of the %d waits over 50 ms, the longest less its time queued for a "
          "processor: %.1f ms\n",
          mode.c_str(), int(unqueued[mode].size()), worst(unqueued[mode]));
  return 0;
}
