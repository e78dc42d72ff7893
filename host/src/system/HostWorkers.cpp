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

// The lowest nice value there is.
constexpr int kLowestNiceness = 19;
// How long a thread of long work waits idle for another work before it ends (a session that
// opened many windows at once leaves no crowd of threads behind).
constexpr int kLongWorkIdleMs = 30000;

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
// privilege, so one set of helpers serving a nicer thread and the GUI thread in turn would be left
// below the GUI thread for good once the nicer one had lowered it: each nice value a caller runs
// at has helpers of its own (in practice one, the program's), made by such a caller and so born
// at its value.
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

// The threads of long work: as many as works run at once, each ending once idle for a while. No
// bound: a pool at its bound queues a work until another ends (a thread reserved for it
// included), and a window opening would then wait for other windows' preparations.
QThreadPool& longWorkPool() {
  static QThreadPool* const instance = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::numeric_limits<int>::max());
    p->setExpiryTimeout(kLongWorkIdleMs);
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
// A program started under `nice` has it raised; long work runs at it. Unknown (never seen), the
// lowest: long work then stays at or below whatever the GUI thread runs at.
int programNiceness() {
  errno = 0;
  const int niceness = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
  return errno == 0 ? niceness : kLowestNiceness;
}

}  // namespace

std::shared_ptr<LongWork> LongWork::start(std::function<void(const LongWork&)> work) {
  std::shared_ptr<LongWork> handle(new LongWork);
  longWorkPool().start(
      [handle, work = std::move(work)]() mutable { handle->run(std::move(work)); });
  return handle;
}

void LongWork::run(std::function<void(const LongWork&)> work) {
  // At the program's own value (the threads it starts inherit it): a thread born of a nicer
  // thread stays there (raising it needs a privilege the program does not have), none goes above.
  if (const int niceness = programNiceness(); threadNiceness() < niceness)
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

void setLongWorkIdleTimeout(int ms) {
  longWorkPool().setExpiryTimeout(ms);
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
  // The helpers run at the caller's priority: the parts of a nicer caller below the GUI thread,
  // and the GUI thread, which waits for its parts, never behind a helper such a caller lowered.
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
