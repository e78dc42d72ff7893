#pragma once
// A few threads of the host library, made once and kept for the life of the process, for work
// that splits into independent parts (the curved reformations' sampling, the reading of many
// DICOM headers): no thread is made per call. The calling thread takes part in the work, and
// only threads of the pool that are free at once help it, so a busy pool only makes a call
// slower, never stuck.

#include <cstddef>
#include <functional>

namespace hostworkers {

// Runs `work(begin, end)` over [0, count) in parts of `grain` items (the last may be shorter),
// on the calling thread and on up to `maxThreads` - 1 threads of the pool (0: as many as the
// pool has), and returns once every part is done. Parts may run in any order and at the same
// time. `work` must not call parallelFor itself.
void parallelFor(size_t count, size_t grain, const std::function<void(size_t, size_t)>& work,
                 int maxThreads = 0);

// The number of threads that can work on one call (the pool's, plus the caller).
int threadCount();

}  // namespace hostworkers
