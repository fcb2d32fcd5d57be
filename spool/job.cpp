#include "spool/job.h"

#include <unistd.h>

#include <map>
#include <new>

#include "platform/spool/spool.h"
#include "spool/store_job.h"

namespace zv::spl {

namespace {
std::mutex gJobsMutex;
// The table of open jobs lives in the module's own static storage and is
// never destroyed (a job may still be closed while the process ends). It
// used to be allocated on the heap: when the module was unloaded after its
// jobs, the table (48 bytes) was left with nothing pointing at it, a leak per
// loading of the module.
using JobTable = std::map<const void*, std::shared_ptr<SplJob>>;
JobTable& Jobs() {
  alignas(JobTable) static unsigned char storage[sizeof(JobTable)];
  static JobTable* jobs = new (storage) JobTable();
  return *jobs;
}
}  // namespace

SplJob::~SplJob() {
  if (saveFd >= 0) ::close(saveFd);
  if (printerStream) OutputStreamClose(printerStream);
  if (outputLock) {
    if (outputLock->useSecondJob && outputLock->secondJobPrinter) {
      EndDocPrinter(outputLock->secondJobPrinter);
      ClosePrinter(outputLock->secondJobPrinter);
    }
    DeleteCriticalSection(&outputLock->lock);
    delete outputLock;
  }
}

std::shared_ptr<SplJob> NewJob() {
  std::shared_ptr<SplJob> job;
  try {
    job = std::make_shared<SplJob>();
    job->self = job;
    std::lock_guard<std::mutex> l(gJobsMutex);
    Jobs()[job.get()] = job;
  } catch (...) {
    return nullptr;
  }
  return job;
}

std::shared_ptr<SplJob> FindJob(const void* handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> l(gJobsMutex);
  auto it = Jobs().find(handle);
  return it == Jobs().end() ? nullptr : it->second;
}

void ReleaseJob(SplJob* job) {
  std::shared_ptr<SplJob> keep;
  {
    std::lock_guard<std::mutex> l(gJobsMutex);
    auto it = Jobs().find(job);
    if (it == Jobs().end()) return;
    keep = std::move(it->second);
    Jobs().erase(it);
  }
  // `keep` goes here, outside the registry lock; a worker still running holds
  // its own reference and frees the job when it ends.
}

}  // namespace zv::spl
