/*
 * Runs batches of jobs on Qt's global thread pool and returns only after all of them have
 * finished. In runOnPoolThreads, workers share an atomic counter, and each worker keeps taking the
 * next unclaimed job until the list runs out. The first exception caught is rethrown on the
 * caller's thread once every worker is done. runAlongside instead gives each job after the first
 * its own reserved thread and runs the first job on the caller.
 */
#include "kit/PoolThreads.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace kit {

// The result is never below one or above eight, whatever the machine reports.
int paintingThreads() {
  return std::clamp(QThread::idealThreadCount(), 1, 8);
}

void runOnPoolThreads(const std::vector<std::function<void()>>& jobs, int threads) {
  if (jobs.empty()) return;
  std::exception_ptr failure;
  std::mutex failureLock;
  std::atomic<size_t> next{0};
  const auto work = [&] {
    // next++ hands each index to exactly one worker, and a worker stops when it draws an index
    // past the end.
    for (size_t i = next++; i < jobs.size(); i = next++) {
      try {
        jobs[i]();
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failureLock);
        // Only the first failure is kept and later ones are dropped; the remaining jobs still run.
        if (!failure) failure = std::current_exception();
      }
    }
  };
  QThreadPool* pool = QThreadPool::globalInstance();
  // On a pool thread, the jobs run one after another on this thread and no workers are started.
  if (pool->contains(QThread::currentThread())) {
    work();
  } else {
    // Example: 3 jobs with threads 8 start 3 workers, while threads 0 still starts 1.
    const int workers = std::clamp(threads, 1, int(jobs.size()));
    QSemaphore done;
    for (int w = 0; w < workers; ++w) {
      pool->reserveThread();  // a thread even when the pool is busy
      pool->startOnReservedThread([&] {
        work();
        done.release();
      });
    }
    // This waits until every worker has released once, so the locals the workers capture by
    // reference outlive their use.
    done.acquire(workers);
  }
  if (failure) std::rethrow_exception(failure);
}

void runOnPoolThread(const std::function<void()>& job) {
  runOnPoolThreads({job}, 1);
}

void runAlongside(const std::vector<std::function<void()>>& jobs) {
  if (jobs.empty()) return;
  // Failures are stored by job index, so after all jobs finish the exception of the
  // lowest-numbered failing job is the one rethrown.
  std::vector<std::exception_ptr> failures(jobs.size());
  const auto run = [&](size_t i) {
    try {
      jobs[i]();
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  QThreadPool* pool = QThreadPool::globalInstance();
  QSemaphore done;
  for (size_t i = 1; i < jobs.size(); ++i) {
    pool->reserveThread();
    pool->startOnReservedThread([&run, &done, i] {
      run(i);
      done.release();
    });
  }
  run(0);
  done.acquire(int(jobs.size()) - 1);
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kit
