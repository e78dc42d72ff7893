#pragma once
// A few threads of the host library, made once and kept for the life of the process, for work
// that splits into independent parts (the curved reformations' sampling, the reading of many
// DICOM headers): no thread is made per call. The calling thread takes part in the work, and
// only threads of the pool that are free at once help it, so a busy pool only makes a call
// slower, never stuck. The threads that help a call run at its caller's priority (its nice
// value): a nicer caller's parts stay below the GUI thread, and the GUI thread's never wait on a
// thread such a caller lowered.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace hostworkers {

// Runs `work(begin, end)` over [0, count) in parts of `grain` items (the last may be shorter),
// on the calling thread and on up to `maxThreads` - 1 threads of the pool (0: as many as the
// pool has), and returns once every part is done. Parts may run in any order and at the same
// time. `work` must not call parallelFor itself.
void parallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work,
                 int maxThreads = 0);

// The number of threads that can work on one call (the pool's, plus the caller).
int threadCount();

// How long a thread of long work stays idle, waiting for another work, before it ends (30 s;
// tests shorten it). Threads idle already keep the time they began waiting with.
void setLongWorkIdleTimeout(int ms);

// Work that takes long (a series read, the preparation of a 3D rendering or of an MPR window), on
// threads kept for it alone: never on Qt's global pool, whose threads Qt's own painting waits for
// (the raster engine hands parts of large fills and scalings to them), so that no long work can
// hold a window. Every work gets a thread at once, so one never waits for another. The thread that
// started it looks whether it is finished (a timer of the GUI thread): nothing is posted back
// across threads, so the work may outlive whoever started it. Its threads, those they start and
// the helpers of its parallelFor calls run at the program's own nice value, beside the GUI thread:
// every such work is one a user waits for in a window (the images of a series, a 3D view's first
// picture), and below the program it would come after every other program on the machine. A
// thread left idle for a while ends; the next work makes another.
class LongWork {
 public:
  // Runs `work` on a thread of its own; it reads isCancelled() to stop early. What `work` holds
  // (its captures) is let go on that thread before the work counts as finished.
  static std::shared_ptr<LongWork> start(std::function<void(const LongWork&)> work);

  // Asks the work to stop (it stops at its next look).
  void cancel() { m_cancelled = true; }
  bool isCancelled() const { return m_cancelled.load(); }
  const std::atomic<bool>& cancelFlag() const { return m_cancelled; }
  bool isFinished() const;
  void waitForFinished() const;

  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;

 private:
  LongWork() = default;
  void run(std::function<void(const LongWork&)> work);
  std::atomic<bool> m_cancelled{false};
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_finishedChanged;
  bool m_finished = false;
};

}  // namespace hostworkers
