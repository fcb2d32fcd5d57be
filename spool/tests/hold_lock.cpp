// A test program that holds a named mutex: "zvholdlock NAME MS" takes the
// mutex, appends "held" to $ZV_HOLDLOCK_LOG, signals that its main loop runs,
// holds it MS milliseconds and releases it. Any other arguments end it at
// once with status 2 (so a test can also name it as a program that starts
// and ends).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/sync/process.h"
#include "platform/sync/sync.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE m = CreateMutexA(nullptr, FALSE, argv[1]);
  if (!m || WaitForSingleObject(m, 10000) != WAIT_OBJECT_0) return 2;
  if (const char* log = std::getenv("ZV_HOLDLOCK_LOG"))
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "held\n");
      std::fclose(f);
    }
  zv::SignalInputIdle();
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[2])));
  ReleaseMutex(m);
  CloseHandle(m);
  return 0;
}
