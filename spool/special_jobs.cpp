/*
 * Runs two job-start steps through the driver UI library, which is looked up from the job's INI
 * file and bound by export name. One starts the status utility and leaves the library loaded; the
 * other asks for missing confidential texts, puts the answers into the job's frame or cancels the
 * spooler job, and frees the library. The pause before the dialog goes through a process-wide hook
 * that falls back to Sleep.
 */
#include "spool/special_jobs.h"

#include <cstring>
#include <mutex>
#include <string>

#include "common/job_password_block.h"
#include "common/module_table.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "platform/sync/sync.h"
#include "render/spoolstream/job_settings.h"
#include "spool/job.h"

namespace zv::spl {

namespace jsr = spoolstream::jsr;

namespace {

std::mutex g_pauseLock;
std::function<void(DWORD)> g_pause;

void Pause(DWORD ms) {
  std::function<void(DWORD)> p;
  {
    // The hook is copied under the lock and run outside it, so a long pause does not hold up
    // SetSplPause.
    std::lock_guard<std::mutex> l(g_pauseLock);
    p = g_pause;
  }
  if (p)
    p(ms);
  else
    Sleep(ms);
}

HMODULE LoadUi(const SplJob& job) {
  char path[MAX_PATH] = {};
  if (job.iniPath.empty() || !GetModulePath(kUserIFModule, path, job.iniPath.c_str())) return nullptr;
  return LoadLibraryA(path);
}

// The text of a fixed field, at most max characters.
std::string Field(const jsr::View& v, size_t off, size_t max) {
  // Asks for one character more than max and cuts it off, so a max of 7 yields at most 7
  // characters.
  std::string t = v.Text(off, max + 1);
  if (t.size() > max) t.resize(max);
  return t;
}

using jpb::Wipe;

}  // namespace

void SetSplPause(std::function<void(DWORD)> pause) {
  std::lock_guard<std::mutex> l(g_pauseLock);
  g_pause = std::move(pause);
}

bool SplStartStatusUtility(SplJob& job) {
  HMODULE ui = LoadUi(job);
  if (!ui) return false;
  auto fn = reinterpret_cast<PFN_ExecuteOstrel>(GetProcAddress(ui, "ExecuteOstrel"));
  if (!fn) {
    FreeLibrary(ui);
    return false;
  }
  fn(job.printerHandle, job.jobId);
  // The status utility may go on inside the library: it stays loaded.
  return true;
}

ConfidentialCheck SplCheckConfidentialJob(SplJob& job, std::span<const uint8_t> settings) {
  jsr::View v(settings);
  if (job.jobId == 1 || v.U32(jsr::kStorageMode) != 3 || !(v.U32(jsr::kJobOptions2736) & 0x800))
    return ConfidentialCheck::NotNeeded;
  std::string password = Field(v, jsr::kConfidentialPassword, 7);
  std::string userId = Field(v, jsr::kConfidentialUserId, 15);
  std::string jobName = Field(v, jsr::kConfidentialJobName, 15);
  if (password.size() == 4 && !userId.empty() && !jobName.empty()) {
    // The local copies are wiped on this early way out too, not only after the dialog.
    for (std::string* t : {&password, &userId, &jobName}) Wipe(t->data(), t->size());
    return ConfidentialCheck::NotNeeded;
  }
  Pause(1000);
  // Stays 2 when the library or its export is missing, which ends in the cancel below; only 1
  // confirms.
  int answer = 2;
  uint8_t block[jpb::kSize] = {};
  jpb::WriteField(block, jpb::kPasswordField, password);
  jpb::WriteField(block, jpb::kUserNameField, userId);
  jpb::WriteField(block, jpb::kJobNameField, jobName);
  if (HMODULE ui = LoadUi(job)) {
    if (auto fn = reinterpret_cast<PFN_DispPasswordDialog>(GetProcAddress(ui, "DispPasswordDialog")))
      answer = fn(job.printerHandle, block, nullptr);
    FreeLibrary(ui);
  }
  if (answer == 1) {
    // Each text the dialog gave replaces the frame's value.
    std::lock_guard<std::mutex> l(job.mutex);
    // An empty answer keeps the frame's old value. The copy stops one byte short of the array, so
    // the 8-byte password takes at most 7 characters and keeps its closing zero.
    auto take = [&block](char* dst, size_t size, jpb::Field f) {
      std::string t = jpb::ReadField(block, f);
      if (!t.empty()) {
        std::memset(dst, 0, size);
        std::memcpy(dst, t.data(), std::min(t.size(), size - 1));
      }
      Wipe(t);
    };
    take(job.frame.password, sizeof job.frame.password, jpb::kPasswordField);
    take(job.frame.userId, sizeof job.frame.userId, jpb::kUserNameField);
    take(job.frame.jobName, sizeof job.frame.jobName, jpb::kJobNameField);
  }
  Wipe(block, sizeof block);
  for (std::string* t : {&password, &userId, &jobName}) Wipe(t->data(), t->size());
  if (answer == 1) return ConfidentialCheck::Confirmed;
  // Set before the cancel is tried, so the job counts as failed even when SetJobW does not
  // succeed.
  job.Set(kFailed);
  return SetJobW(job.printerHandle, job.jobId, 0, nullptr, JOB_CONTROL_CANCEL) ? ConfidentialCheck::Cancelled
                                                                                : ConfidentialCheck::CancelFailed;
}

}  // namespace zv::spl
