#include "HostWorkers.h"

#include <sys/resource.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>

#include "foundation/Log.h"

namespace hostworkers {

namespace {

// How far long work stands below the program, in nice values, and the lowest value there is.
constexpr int kLongWorkBelowProgram = 10;
constexpr int kLowestNiceness = 19;

// The nice value of the calling thread; Linux gives each thread its own.
int threadNiceness() {
  errno = 0;
  const int niceness = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
  return errno == 0 ? niceness : 0;
}

// At most four helpers: the work is memory-bound beyond that, and the machine is shared with the
// program's other threads (VTK's renderer, Qt's pool).
int helperCount() {
  return std::clamp(QThread::idealThreadCount() - 1, 1, 4);
}

// The helpers of callers of one nice value. A thread made lower cannot be raised again without
// privilege, so one set of helpers serving long work and the GUI thread in turn would be left
// below the GUI thread for good once long work had lowered it: each nice value a caller runs at
// has helpers of its own (in practice two: the program's and long work's), made by such a caller
// and so born at its value.
QThreadPool& pool(int niceness) {
  static std::mutex mutex;
  static std::map<int, QThreadPool*> pools;
  std::lock_guard lock(mutex);
  QThreadPool*& p = pools[niceness];
  if (!p) {
    p = new QThreadPool;
    p->setMaxThreadCount(helperCount());
    p->setExpiryTimeout(-1);  // kept: never made again per call
    p->setObjectName(QStringLiteral("corviahost workers, nice %1").arg(niceness));
  }
  return *p;
}

// How long the end of the program waits for long work still under way (a work whose window is
// gone stops at its next look).
constexpr int kLongWorkEndWaitMs = 10000;

void waitForLongWorkAtTheEnd();

// The threads of long work: as many as works run at once, kept once made. No bound: a pool at its
// bound queues a work until another ends (a thread reserved for it included), and a window
// opening would then wait for other windows' preparations.
QThreadPool& longWorkPool() {
  static QThreadPool* const instance = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::numeric_limits<int>::max());
    p->setExpiryTimeout(-1);
    p->setObjectName(QStringLiteral("corviahost long work"));
    // The program's end waits for its works: one still at work after main has returned (a 3D
    // preparation letting its scene go) would run into the libraries' own ends.
    qAddPostRoutine(&waitForLongWorkAtTheEnd);
    return p;
  }();
  return *instance;
}

void waitForLongWorkAtTheEnd() {
  if (!longWorkPool().waitForDone(kLongWorkEndWaitMs))
    n2::logLine(QStringLiteral("***** long work still under way at the program's end"));
}

// The program's own nice value: its main thread's, the GUI thread (whose id is the process's).
// A program started under `nice` has it raised; long work counts from it. Unknown (never seen),
// the lowest: long work then stays below whatever the GUI thread runs at.
int programNiceness() {
  errno = 0;
  const int niceness = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
  return errno == 0 ? niceness : kLowestNiceness;
}

// Long work's nice value: the program's raised by 10, at most the lowest. Never a value of its
// own (10 in a program started at 19 would put long work above the GUI thread).
int longWorkNiceness() {
  return std::min(programNiceness() + kLongWorkBelowProgram, kLowestNiceness);
}

}  // namespace

std::shared_ptr<LongWork> LongWork::start(std::function<void(const LongWork&)> work) {
  std::shared_ptr<LongWork> handle(new LongWork);
  longWorkPool().start(
      [handle, work = std::move(work)]() mutable { handle->run(std::move(work)); });
  return handle;
}

void LongWork::run(std::function<void(const LongWork&)> work) {
  // Long work gives way to the GUI thread and the window system: on a machine of two processors
  // it would otherwise keep the windows from answering while it has both. The threads it starts
  // (the preparation's helpers, VTK's) inherit this. Its threads do nothing else. Set at every
  // work, from the program's value as it is then; a thread already lower stays so (raising it
  // needs a privilege the program does not have).
  if (const int niceness = longWorkNiceness(); threadNiceness() < niceness)
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), niceness);
  work(*this);
  work = nullptr;  // what it held goes here, on this thread
  std::lock_guard lock(m_mutex);
  m_finished = true;
  m_finishedChanged.notify_all();
}

bool LongWork::isFinished() const {
  std::lock_guard lock(m_mutex);
  return m_finished;
}

void LongWork::waitForFinished() const {
  std::unique_lock lock(m_mutex);
  m_finishedChanged.wait(lock, [this] { return m_finished; });
}

int threadCount() {
  return helperCount() + 1;
}

void parallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work,
                 int maxThreads) {
  if (count == 0) return;
  grain = std::max<size_t>(grain, 1);
  const size_t parts = (count + grain - 1) / grain;
  std::atomic<size_t> next{0};
  const auto run = [&] {
    for (size_t p; (p = next.fetch_add(1, std::memory_order_relaxed)) < parts;)
      work(p * grain, std::min(count, (p + 1) * grain));
  };
  // The helpers run at the caller's priority: long work's parts below the GUI thread, and the
  // GUI thread, which waits for its parts, never behind a helper that long work lowered.
  const int niceness = threadNiceness();
  QThreadPool& workers = pool(niceness);
  size_t helpers = std::min<size_t>(parts - 1, size_t(workers.maxThreadCount()));
  if (maxThreads > 0) helpers = std::min<size_t>(helpers, size_t(maxThreads - 1));
  std::mutex mutex;
  std::condition_variable done;
  int running = 0;
  for (size_t h = 0; h < helpers; ++h) {
    {
      std::lock_guard lock(mutex);
      ++running;
    }
    const bool started = workers.tryStart([&, niceness] {
      // Born at the value of the caller that made it; set once more should it have been made
      // at another.
      thread_local int own = threadNiceness();
      if (own != niceness && ::setpriority(PRIO_PROCESS, id_t(::gettid()), niceness) == 0)
        own = niceness;
      run();
      std::lock_guard lock(mutex);
      if (--running == 0) done.notify_all();
    });
    if (!started) {
      std::lock_guard lock(mutex);
      --running;
      break;
    }
  }
  run();
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return running == 0; });
}

}  // namespace hostworkers
