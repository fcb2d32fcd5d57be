// Timing helper shared by the engine benchmarks.
#pragma once

#include <algorithm>
#include <chrono>

namespace zvbench {

// The shortest of `runs` timed calls of f, in milliseconds.
template <class F>
double Best(F&& f, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

}  // namespace zvbench
