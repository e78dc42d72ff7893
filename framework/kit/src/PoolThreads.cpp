#include "kit/PoolThreads.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace kit {

void runOnPoolThreads(const std::vector<std::function<void()>>& jobs, int threads) {
  if (jobs.empty()) return;
  std::exception_ptr failure;
  std::mutex failureLock;
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < jobs.size(); i = next++) {
      try {
        jobs[i]();
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureLock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  QThreadPool* pool = QThreadPool::globalInstance();
  if (pool->contains(QThread::currentThread())) {
    work();
  } else {
    const int workers = std::clamp(threads, 1, int(jobs.size()));
    QSemaphore done;
    for (int w = 0; w < workers; ++w) {
      pool->reserveThread();  // a thread even when the pool is busy
      pool->startOnReservedThread([&] {
        work();
        done.release();
      });
    }
    done.acquire(workers);
  }
  if (failure) std::rethrow_exception(failure);
}

void runOnPoolThread(const std::function<void()>& job) {
  runOnPoolThreads({job}, 1);
}

}  // namespace kit
