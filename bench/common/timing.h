// Timing shared by the benchmarks: the clock (wall time, or with
// ZV_BENCH_CPU_TIME set the calling thread's processor time), the best of
// several runs, and both sides of a comparison timed in alternating rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

namespace zvbench {

// Whether the benchmarks time the calling thread's processor time instead of
// the wall clock (ZV_BENCH_CPU_TIME set): on a machine shared with other
// work, the time the thread waited for a processor is then left out. Both
// sides of every comparison run single-threaded on this thread.
inline bool CpuTime() {
  static const bool cpu = std::getenv("ZV_BENCH_CPU_TIME") != nullptr;
  return cpu;
}

inline double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The time of one call of f, in milliseconds.
template <class F>
double TimeOnce(F&& f) {
  if (CpuTime()) {
    const double t0 = ThreadMs();
    f();
    return ThreadMs() - t0;
  }
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// The shortest of `runs` timed calls of f, in milliseconds.
template <class F>
double Best(F&& f, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) best = std::min(best, TimeOnce(f));
  return best;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Both sides timed alternately for `rounds` rounds (the side going first
// changing every round, so that neither always runs on a warm or a cold
// cache, nor always in the same moment of the machine's load); the medians of
// each side's times in milliseconds, ours first.
template <class A, class B>
std::pair<double, double> AlternateMedians(A&& ours, B&& theirs, int rounds) {
  std::vector<double> a, b;
  for (int i = 0; i < rounds; ++i) {
    if (i % 2 == 0) {
      a.push_back(TimeOnce(ours));
      b.push_back(TimeOnce(theirs));
    } else {
      b.push_back(TimeOnce(theirs));
      a.push_back(TimeOnce(ours));
    }
  }
  return {Median(a), Median(b)};
}

}  // namespace zvbench
