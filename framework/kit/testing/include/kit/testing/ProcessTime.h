#pragma once

#include <algorithm>
#include <ctime>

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

}  // namespace kit::testing
