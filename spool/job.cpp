#include "spool/job.h"

#include <unistd.h>

#include <map>

#include "platform/spool/spool.h"
#include "spool/store_job.h"

namespace zv::spl {

namespace {
std::mutex gJobsMutex;
std::map<const void*, std::shared_ptr<SplJob>>& Jobs() {
  static auto* jobs = new std::map<const void*, std::shared_ptr<SplJob>>();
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
