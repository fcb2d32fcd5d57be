// zvarrange, the job arranger, in its first form: the store side of its
// start-up and end, without windows. Started by the spooler hook with one
// argument "driver,printer,user", it ends at once when a field is empty or
// when another copy serves the same three names; otherwise it opens the job
// exchange store of the printer and user, empties its work folder but
// ZVMI.INI, sets index word 2, registers its main window (a shared top-level
// window carrying the property named by the store name) and signals that its
// main loop runs. On every tick (100 ms) it takes the requests to come
// forward and reads the store's new jobs into its pool. When its window is
// asked to close it gives the store back: words 0 and 2 to 0, the work
// folder emptied.
//
// $ZV_ARRANGE_TRACE names a file to which it appends what it does: "args
// <argument>", "ready", "second instance", "forward <n>", "pool <jobs>" when
// the pool changes, "exit".
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "arrange/app/command_line.h"
#include "arrange/engine/pooled_job.h"
#include "arrange/engine/store_jobs.h"
#include "arrange/engine/store_reader.h"
#include "platform/sync/process.h"
#include "platform/sync/sync.h"
#include "platform/window/toplevel.h"
#include "spool/job_store.h"

namespace {

using namespace zv::arr;

constexpr auto kTick = std::chrono::milliseconds(100);

void Trace(const std::string& line) {
  const char* path = std::getenv("ZV_ARRANGE_TRACE");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

// The store's jobs beyond those pooled, read when the hook has handed one
// over (word 0) or is writing one (word 1). Word 0 is left to the intake.
void ReadNewJobs(StoreReader& reader, CPooledJob& pool, int* next) {
  const uint32_t spooling = reader.GetStoreSpoolWord();
  if (!spooling && reader.GetStoreState() != 1) return;
  // Passes until the count stops growing; each pass a snapshot of the files.
  for (;;) {
    reader.BeginPass();
    const int count = reader.CountStoreJobs();
    for (; *next <= count; ++*next) {
      StoreJob job;
      if (ReadStoreJob(reader, *next, &job)) AddStoreJobToPool(pool, job);
    }
    reader.EndPass();
    if (reader.CountStoreJobs() < *next) break;
  }
}

int Run(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string arg = argv[1];
  Trace("args " + arg);
  ArrangerArgument a;
  if (!ParseArrangerArgument(arg, &a)) return 2;
  // Another copy serves these names.
  if (HANDLE other = OpenMutexA(SYNCHRONIZE, FALSE, a.instanceName.c_str())) {
    CloseHandle(other);
    Trace("second instance");
    zv::SignalInputIdle();
    return 0;
  }
  HANDLE instance = CreateMutexA(nullptr, FALSE, a.instanceName.c_str());
  if (!instance) return 3;
  // The user name is made file-safe as the hook makes it.
  const std::string user = zv::spl::FileSafeName(a.user);
  zv::spl::JobStore store;
  if (!zv::spl::SplOpenJobStore(store, a.printer.c_str(), a.printer.size(), user.c_str())) {
    Trace("no store");
    CloseHandle(instance);
    return 3;
  }
  zv::spl::EmptyJobCombineFolder(store);
  StoreReader reader(store);
  if (!reader.SetStoreArrangerWord(1)) Trace("word 2 not set");
  HWND window = zv::CreateSharedTopLevelWindow();
  if (!window || !SetPropA(window, store.storeName.c_str(), reinterpret_cast<HANDLE>(1))) {
    reader.SetStoreArrangerWord(0);
    CloseHandle(instance);
    return 3;
  }
  Trace("ready");
  zv::SignalInputIdle();

  CPooledJob pool;
  int next = 1, shown = -1;
  for (;;) {
    if (UINT n = zv::TakeForegroundRequests(window)) Trace("forward " + std::to_string(n));
    if (zv::TakeCloseRequests(window)) break;
    ReadNewJobs(reader, pool, &next);
    if (pool.GetJobCount() != shown) {
      shown = pool.GetJobCount();
      Trace("pool " + std::to_string(shown));
    }
    std::this_thread::sleep_for(kTick);
  }
  if (UINT n = zv::TakeForegroundRequests(window)) Trace("forward " + std::to_string(n));
  // The store given back.
  reader.SetStoreState(0);
  zv::spl::EmptyJobCombineFolder(store);
  reader.SetStoreArrangerWord(0);
  zv::spl::EmptyJobCombineFolder(store);
  zv::DestroySharedTopLevelWindow(window);
  CloseHandle(instance);
  Trace("exit");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A windowed program: it keeps none of its starter's output streams open
  // (a starter reading them to their end would wait for it).
  if (int null = ::open("/dev/null", O_RDWR); null >= 0) {
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (null > 2) ::close(null);
  }
  return Run(argc, argv);
}
