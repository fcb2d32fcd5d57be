/*
 * Binds and releases the job-control module of one job; the job's fields are written after the
 * load and all five lookups succeed, so a failed bind leaves them as they were.
 */
#include "spool/job_control.h"

#include "common/module_table.h"
#include "platform/module/module.h"
#include "spool/job.h"

namespace zv::spl {

bool SplBindJobControl(SplJob& job) {
  if (job.jobControlModule) return true;
  if (job.iniPath.empty()) return false;
  char path[MAX_PATH] = {};
  if (!GetModulePath(kJobConModule, path, job.iniPath.c_str())) return false;
  HMODULE m = LoadLibraryA(path);
  if (!m) return false;
  void* entries[5] = {};
  for (int i = 0; i < 5; ++i) {
    // The lookup goes by ordinal, so slot i holds ordinal i + 1: slot 0 is ordinal 1, slot 4
    // ordinal 5.
    entries[i] = reinterpret_cast<void*>(GetProcAddress(m, MAKEINTRESOURCEA(i + 1)));
    if (!entries[i]) {
      FreeLibrary(m);
      return false;
    }
  }
  job.jobControlModule = m;
  for (int i = 0; i < 5; ++i) job.jobControlEntries[i] = entries[i];
  return true;
}

void SplUnbindJobControl(SplJob& job) {
  if (job.jobControlModule) FreeLibrary(job.jobControlModule);
  job.jobControlModule = nullptr;
  for (void*& e : job.jobControlEntries) e = nullptr;
}

}  // namespace zv::spl
