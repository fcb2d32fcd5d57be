// Named and unnamed mutex cycles, event signalling and process start.
//   ZV_ROOT=/tmp/zvbench build/bench/bench/platform_sync/zvbench_sync
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "platform/base/files.h"
#include "platform/sync/process.h"
#include "platform/sync/sync.h"

// Each benchmark here times one cycle of a synchronisation or process call on a single thread, so
// no lock is ever contended and the figures show the bare cost of the calls. The mutex cases
// differ in what stays outside the loop, so subtracting one from another gives the cost of
// opening, naming or creating. Plain flock, std::mutex and posix_spawn loops serve as yardsticks
// for the matching platform calls.
extern char** environ;

namespace {

// What a settings-store call does: open the named mutex, take it, let go, close.
void BM_NamedMutexOpenTakeReleaseClose(benchmark::State& state) {
  for (auto _ : state) {
    HANDLE m = CreateMutexA(nullptr, FALSE, "Global\\ZvBenchStore");
    benchmark::DoNotOptimize(WaitForSingleObject(m, 100000));
    // Closing a handle does not give up ownership, so the release has to come first.
    ReleaseMutex(m);
    CloseHandle(m);
  }
}
BENCHMARK(BM_NamedMutexOpenTakeReleaseClose);

// The same with the name kept open by another handle (the object stays alive).
void BM_NamedMutexReopen(benchmark::State& state) {
  // This handle is never waited on, so the mutex stays free for the loop; it only keeps the object
  // from being destroyed at each CloseHandle below.
  HANDLE keep = CreateMutexA(nullptr, FALSE, "Global\\ZvBenchKept");
  for (auto _ : state) {
    HANDLE m = CreateMutexA(nullptr, FALSE, "Global\\ZvBenchKept");
    benchmark::DoNotOptimize(WaitForSingleObject(m, 100000));
    ReleaseMutex(m);
    CloseHandle(m);
  }
  CloseHandle(keep);
}
BENCHMARK(BM_NamedMutexReopen);

void BM_NamedMutexTakeRelease(benchmark::State& state) {
  // Created once, outside the loop, so only the wait and the release are timed.
  HANDLE m = CreateMutexA(nullptr, FALSE, "Global\\ZvBenchHeld");
  for (auto _ : state) {
    benchmark::DoNotOptimize(WaitForSingleObject(m, INFINITE));
    ReleaseMutex(m);
  }
  CloseHandle(m);
}
BENCHMARK(BM_NamedMutexTakeRelease);

void BM_UnnamedMutexTakeRelease(benchmark::State& state) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(WaitForSingleObject(m, INFINITE));
    ReleaseMutex(m);
  }
  CloseHandle(m);
}
BENCHMARK(BM_UnnamedMutexTakeRelease);

// Yardstick: open a lock file, flock it, unlock, close.
void BM_PlainFlockCycle(benchmark::State& state) {
  auto path = zv::Root() / "bench.flock";
  for (auto _ : state) {
    // O_CREAT makes the file on the first pass and later passes open the existing one. A flock
    // belongs to the open file description, so each pass locks through a fresh one.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    ::flock(fd, LOCK_EX);
    ::flock(fd, LOCK_UN);
    ::close(fd);
  }
}
BENCHMARK(BM_PlainFlockCycle);

// Yardstick: an in-process mutex.
void BM_StdMutex(benchmark::State& state) {
  std::mutex m;
  for (auto _ : state) {
    m.lock();
    m.unlock();
  }
}
BENCHMARK(BM_StdMutex);

void BM_CriticalSection(benchmark::State& state) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  for (auto _ : state) {
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
  }
  DeleteCriticalSection(&cs);
}
BENCHMARK(BM_CriticalSection);

void BM_AutoEventSetWait(benchmark::State& state) {
  HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  for (auto _ : state) {
    SetEvent(e);
    // The event is already set, so a zero timeout suffices. As an auto-reset event it is cleared
    // by this wait, which leaves it unset for the next pass.
    benchmark::DoNotOptimize(WaitForSingleObject(e, 0));
  }
  CloseHandle(e);
}
BENCHMARK(BM_AutoEventSetWait);

// Start /bin/true and wait for it.
void BM_SpawnAndWait(benchmark::State& state) {
  for (auto _ : state) {
    PROCESS_INFORMATION pi{};
    if (!zv::SpawnProcess("/bin/true", {"true"}, nullptr, nullptr, &pi)) {
      state.SkipWithError("spawn failed");
      break;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    // Process and thread handles are separate; leaving either open would leak one per iteration.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}
BENCHMARK(BM_SpawnAndWait);

// Yardstick: posix_spawn and waitpid directly.
void BM_PlainSpawnAndWait(benchmark::State& state) {
  char arg0[] = "true";
  char* argv[] = {arg0, nullptr};
  for (auto _ : state) {
    pid_t pid;
    // posix_spawn returns the error number itself rather than -1, hence the test against zero.
    if (::posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("spawn failed");
      break;
    }
    // Waiting also reaps the child; otherwise every iteration would leave a zombie.
    int status;
    ::waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_PlainSpawnAndWait);

}  // namespace

BENCHMARK_MAIN();
