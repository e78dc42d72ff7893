#pragma once
// Painting work run on threads of Qt's global thread pool while the calling thread waits.
//
// Qt 6 spreads every antialiased fill of more than a few rows over that pool, unless it already
// paints on one of its threads; for a diagram's many small paths the hand-overs cost several times
// the painting (a liver 3D view of 1588 x 1000 pixels: 35 ms on the GUI thread, 16 ms on a pool
// thread, the same pixels). So a drawing into a bitmap is best made on a pool thread. The work must
// not touch objects bound to a thread (widgets, the GUI palette, timers, signals to them); it may
// read whatever the waiting thread owns, as that thread does nothing meanwhile.

#include <functional>
#include <vector>

namespace kit {

// How many threads a painting that the calling thread waits for is best spread over: one per
// processor, at most eight. A first painting is the one time every layer of a diagram is drawn,
// and the layers are a handful of about equal cost, so the last to end sets the time (eight
// layers of a full BI-RADS diagram at a pixel ratio of 2 took 36 ms on four threads of eight
// processors, the costliest layer 16 ms).
int paintingThreads();

// Runs `jobs`, at most `threads` at a time, each on a thread of the pool (on this one, in order,
// when this is a pool thread already), and returns when all are done. Every job runs even when
// one throws; the first exception comes out once all are done.
void runOnPoolThreads(const std::vector<std::function<void()>>& jobs, int threads);

// Runs `job` on a thread of the pool and returns when it is done (its exception comes out here).
void runOnPoolThread(const std::function<void()>& job);

// Runs jobs[0] on this thread and each other job on a thread of the pool reserved for it, all at
// the same time, from any thread (a pool thread too: reserved threads wait for no other to end),
// and returns when all are done. Every job runs even when one throws; the first exception (in
// the jobs' order) comes out once all are done.
void runAlongside(const std::vector<std::function<void()>>& jobs);

}  // namespace kit
