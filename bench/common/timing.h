// Timing shared by the benchmarks: the clock (wall time, or with
// ZV_BENCH_CPU_TIME set the calling thread's processor time), the best of
// several runs, and both sides of a comparison timed in alternating rounds.
#pragma once

#include <sys/resource.h>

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

// The benchmarks' clock in milliseconds: the calling thread's processor time
// with ZV_BENCH_CPU_TIME set, else the wall clock.
inline double NowMs() {
  if (CpuTime()) return ThreadMs();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The processor time of the child processes waited for so far, in
// milliseconds.
inline double ChildrenMs() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return (static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_stime.tv_sec)) * 1e3 +
         (static_cast<double>(u.ru_utime.tv_usec) + static_cast<double>(u.ru_stime.tv_usec)) / 1e3;
}

// The time of one call of f, in milliseconds.
template <class F>
double TimeOnce(F&& f) {
  const double t0 = NowMs();
  f();
  return NowMs() - t0;
}

// The same for a call that runs another program and waits for it: with
// ZV_BENCH_CPU_TIME set the program's processor time is counted too (the
// wall clock counts it anyway).
template <class F>
double TimeOnceWithChildren(F&& f) {
  if (!CpuTime()) return TimeOnce(f);
  const double c0 = ChildrenMs();
  const double t = TimeOnce(f);
  return t + (ChildrenMs() - c0);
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

// Both sides run in turn, ours first, for `rounds` rounds: the shortest time
// of each side in milliseconds, ours first (neither side always finds its
// data in the cache).
template <class A, class B>
std::pair<double, double> InterleavedBest(A&& ours, B&& theirs, int rounds) {
  double a = 1e30, b = 1e30;
  for (int i = 0; i < rounds; ++i) {
    a = std::min(a, TimeOnce(ours));
    b = std::min(b, TimeOnce(theirs));
  }
  return {a, b};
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

// The ratios theirs / ours of rounds timed alternately as AlternateMedians
// times them: their median and range (above 1: ours is faster), and the
// medians of each side's times.
struct RoundRatios {
  double median = 0, low = 0, high = 0;
  double ours = 0, theirs = 0;  // median times, milliseconds
};
template <class A, class B>
RoundRatios AlternateRatios(A&& ours, B&& theirs, int rounds) {
  std::vector<double> a, b, r;
  for (int i = 0; i < rounds; ++i) {
    double ta, tb;
    if (i % 2 == 0) {
      ta = TimeOnce(ours);
      tb = TimeOnce(theirs);
    } else {
      tb = TimeOnce(theirs);
      ta = TimeOnce(ours);
    }
    a.push_back(ta);
    b.push_back(tb);
    r.push_back(tb / std::max(ta, 1e-9));
  }
  RoundRatios out;
  out.median = Median(r);
  out.low = r.empty() ? 0 : *std::min_element(r.begin(), r.end());
  out.high = r.empty() ? 0 : *std::max_element(r.begin(), r.end());
  out.ours = Median(a);
  out.theirs = Median(b);
  return out;
}

}  // namespace zvbench

