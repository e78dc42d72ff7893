#include "HostWorkers.h"

#include <sys/resource.h>
#include <unistd.h>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace hostworkers {

namespace {

// At most four helpers: the work is memory-bound beyond that, and the machine is shared with the
// program's other threads (VTK's renderer, Qt's pool).
QThreadPool& pool() {
  static QThreadPool* const instance = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
    p->setExpiryTimeout(-1);  // kept: never made again per call
    p->setObjectName(QStringLiteral("corviahost workers"));
    return p;
  }();
  return *instance;
}

// The threads of long work: as many as works run at once (a thread is reserved for each work, past
// the pool's count if need be), kept once made.
QThreadPool& longWorkPool() {
  static QThreadPool* const instance = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    p->setExpiryTimeout(-1);
    p->setObjectName(QStringLiteral("corviahost long work"));
    return p;
  }();
  return *instance;
}

}  // namespace

std::shared_ptr<LongWork> LongWork::start(std::function<void(const LongWork&)> work) {
  std::shared_ptr<LongWork> handle(new LongWork);
  QThreadPool& threads = longWorkPool();
  threads.reserveThread();
  threads.startOnReservedThread(
      [handle, work = std::move(work)]() mutable { handle->run(std::move(work)); });
  return handle;
}

void LongWork::run(std::function<void(const LongWork&)> work) {
  // Long work gives way to the GUI thread and the window system: on a machine of two processors
  // it would otherwise keep the windows from answering while it has both. The threads it starts
  // (the preparation's helpers, VTK's) inherit this. Its threads do nothing else.
  thread_local const bool lowered = ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10) == 0;
  (void)lowered;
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
  return pool().maxThreadCount() + 1;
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
  QThreadPool& workers = pool();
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
    const bool started = workers.tryStart([&] {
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
