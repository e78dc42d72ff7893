#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace kit::testing {

// The processor time of every thread of the process (the pool's included) per iteration, in
// milliseconds: what a painting costs a loaded machine, beside the time it takes. Made before a
// benchmark's loop; report() puts it in the counter "cpu_all_ms" of the benchmark's state.
class ProcessTime {
 public:
  ProcessTime() : m_start(std::clock()) {}

  template <class State>
  void report(State& state) const {
    const auto iterations = std::max<decltype(state.iterations())>(state.iterations(), 1);
    state.counters["cpu_all_ms"] =
        1000.0 * double(std::clock() - m_start) / CLOCKS_PER_SEC / double(iterations);
  }

 private:
  std::clock_t m_start;
};

// A painting timed beside its anchor in the same iterations: each iteration runs both, in turns
// (one first, then the other first), and each is timed alone, wall clock and processor time of
// every thread of the process (the pool's included: they have ended when a painting returns). So
// what the shared machine does meanwhile falls on both alike. report() puts the milliseconds per
// painting in "cpu_ms", "cpu_anchor_ms", "wall_ms", "wall_anchor_ms" and the ratios in
// "cpu_ratio" and "wall_ratio"; registered with repetitions (pairedRuns), a run prints their
// median and spread.
// A painting drawn on a pool thread and an anchor drawn on the calling thread may each get a
// core of their own, and where cores differ in speed (a virtual machine's are shared with other
// guests) the processor ratio then measures the cores too: runs of one build on two cores gave
// from 0.6x to 1.2x. Pinned to one core (`taskset -c 2 <benchmark>`) both run on the same core
// and the ratio repeats within a few hundredths; it then leaves out what spreading the work over
// several cores costs either side (the anchor's large fills handed to Qt's pool, say). Both
// figures are worth printing: the pinned one for a change's effect, several unpinned runs for
// what a user's machine pays.
class PairedTimes {
 public:
  // One iteration: `measured` and `anchor` in turns, each timed alone.
  void run(const std::function<void()>& measured, const std::function<void()>& anchor) {
    const bool first = anchorFirst();
    ++m_turns;
    if (first) time(anchor, m_anchor);
    time(measured, m_measured);
    if (!first) time(anchor, m_anchor);
  }

  // One iteration timed by the caller (a painting timed inside an event, say): each side's
  // milliseconds. anchorFirst() tells which to run first, in turns.
  bool anchorFirst() const { return (m_turns % 2) == 1; }
  void add(double cpu, double wall, double anchorCpu, double anchorWall) {
    ++m_turns;
    m_measured.cpu += cpu;
    m_measured.wall += wall;
    m_anchor.cpu += anchorCpu;
    m_anchor.wall += anchorWall;
  }

  template <class State>
  void report(State& state) const {
    const double n = double(std::max<long long>(m_turns, 1));
    state.counters["cpu_ms"] = m_measured.cpu / n;
    state.counters["cpu_anchor_ms"] = m_anchor.cpu / n;
    state.counters["wall_ms"] = m_measured.wall / n;
    state.counters["wall_anchor_ms"] = m_anchor.wall / n;
    state.counters["cpu_ratio"] = m_anchor.cpu > 0 ? m_measured.cpu / m_anchor.cpu : 0;
    state.counters["wall_ratio"] = m_anchor.wall > 0 ? m_measured.wall / m_anchor.wall : 0;
  }

  // Milliseconds of the process's processor time (every thread) and of the wall clock.
  static double processMs() { return ms(CLOCK_PROCESS_CPUTIME_ID); }
  static double wallMs() { return ms(CLOCK_MONOTONIC); }

 private:
  struct Sum {
    double cpu = 0, wall = 0;
  };
  static double ms(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
  }
  static void time(const std::function<void()>& work, Sum& sum) {
    const double cpu = processMs(), wall = wallMs();
    work();
    sum.wall += wallMs() - wall;
    sum.cpu += processMs() - cpu;
  }

  long long m_turns = 0;
  Sum m_measured, m_anchor;
};

// A paired benchmark's runs, given to Apply(): seven, the aggregates only, with the median and the
// spread (the smallest and the largest run) of every counter besides the mean.
inline void pairedRuns(benchmark::internal::Benchmark* benchmark) {
  benchmark->Repetitions(7)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min",
                          [](const std::vector<double>& v) {
                            return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
                          })
      ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
      });
}

}  // namespace kit::testing
