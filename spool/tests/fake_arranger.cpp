// A stand-in for the job arranger, for tests: started by the hook with the
// quoted "driver,printer,user" argument, it opens the store, sets index word 2
// under the store lock, signals that its main loop runs, shows a top-level
// window carrying the property named by the store name, records the requests
// to come forward, and clears word 2 when it ends. A second instance for the
// same store records its start and ends at once.
//
// Environment: ZV_FAKEARR_LOG (host path of the log, lines appended),
// ZV_FAKEARR_DELAY_MS (a slow start: the wait before the store is opened),
// ZV_FAKEARR_LIFE_MS (how long it runs; it also ends when "<log>.stop" exists).
// "zvfakearr --hold-lock NAME MS" instead holds the named mutex for MS ms
// ("held" is logged once it is held).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/sync/process.h"
#include "platform/sync/sync.h"
#include "platform/window/toplevel.h"
#include "spool/job_store.h"

namespace {

std::string g_log;

void Log(const std::string& line) {
  if (g_log.empty()) return;
  if (FILE* f = std::fopen(g_log.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

long EnvMs(const char* name, long def) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtol(v, nullptr, 10) : def;
}

bool StopAsked() { return !g_log.empty() && ::access((g_log + ".stop").c_str(), F_OK) == 0; }

struct FindStore {
  const char* name;
  bool found = false;
};

BOOL Find(HWND w, LPARAM p) {
  auto* f = reinterpret_cast<FindStore*>(p);
  if (GetPropA(w, f->name)) {
    f->found = true;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zv::spl;
  // A windowed program: it keeps none of its starter's output streams open
  // (a starter reading them to their end would wait for it).
  if (int null = ::open("/dev/null", O_RDWR); null >= 0) {
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (null > 2) ::close(null);
  }
  if (const char* l = std::getenv("ZV_FAKEARR_LOG")) g_log = l;
  if (argc == 4 && std::string(argv[1]) == "--hold-lock") {
    HANDLE m = CreateMutexA(nullptr, FALSE, argv[2]);
    if (!m || WaitForSingleObject(m, 10000) != WAIT_OBJECT_0) return 2;
    Log("held");
    zv::SignalInputIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[3])));
    ReleaseMutex(m);
    CloseHandle(m);
    return 0;
  }
  if (argc != 2) return 2;
  const std::string arg = argv[1];
  Log("args " + arg);
  const size_t first = arg.find(','), last = arg.rfind(',');
  if (first == std::string::npos || first == last) return 2;
  const std::string printer = arg.substr(first + 1, last - first - 1), user = arg.substr(last + 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(EnvMs("ZV_FAKEARR_DELAY_MS", 0)));
  JobStore store;
  if (!SplOpenJobStore(store, printer.c_str(), printer.size(), user.c_str())) {
    Log("no store");
    return 3;
  }
  FindStore f{store.storeName.c_str()};
  EnumWindows(Find, reinterpret_cast<LPARAM>(&f));
  if (f.found) {
    Log("second instance");
    zv::SignalInputIdle();
    return 0;
  }
  if (!SplSetStoreWord(store, 2, 1)) {
    Log("no word 2");
    return 3;
  }
  HWND w = zv::CreateSharedTopLevelWindow();
  if (!w || !SetPropA(w, store.storeName.c_str(), reinterpret_cast<HANDLE>(1))) return 3;
  Log("ready");
  zv::SignalInputIdle();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(EnvMs("ZV_FAKEARR_LIFE_MS", 20000));
  while (std::chrono::steady_clock::now() < end && !StopAsked()) {
    if (UINT n = zv::TakeForegroundRequests(w)) Log("forward " + std::to_string(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (UINT n = zv::TakeForegroundRequests(w)) Log("forward " + std::to_string(n));
  SplSetStoreWord(store, 0, 0);
  SplSetStoreWord(store, 2, 0);
  zv::DestroySharedTopLevelWindow(w);
  Log("exit");
  return 0;
}
