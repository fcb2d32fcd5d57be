#include "spool/store_job.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/module_table.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/sync/process.h"
#include "platform/window/toplevel.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/records.h"
#include "spool/job.h"
#include "spool/job_info.h"
#include "spool/notifier.h"
#include "spool/rkp_frame.h"
#include "spool/work_files.h"

namespace zv::spl {

namespace jsr = spoolstream::jsr;
namespace ph = spoolstream::pagehead;

namespace {

constexpr DWORD kArrangerIdleWait = 10000;

bool WriteFd(int fd, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n) {
    ssize_t r = ::write(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

std::string NameOf(const std::string& path) {
  size_t p = path.rfind('\\');
  return p == std::string::npos ? path : path.substr(p + 1);
}

void DeleteStoreFile(std::string& path) {
  if (path.empty()) return;
  std::filesystem::path host = zv::MapPath(std::string_view(path));
  if (!host.empty()) ::unlink(host.c_str());
  path.clear();
}

// Marks the store failed and tells the user once; the caller returns FALSE.
BOOL Fail(SplJob& job) {
  StoreJob& s = *job.store;
  s.failed = true;
  job.Set(kFailed);
  if (!s.notified) {
    s.notified = true;
    SplNotify(u"The document could not be handed over to the job arranger; it was not stored.",
              "ZAVRO/PrinterDriver");
  }
  SetLastError(ERROR_PRINT_CANCELLED);
  return FALSE;
}

bool StartArranger(SplJob& job) {
  char exe[MAX_PATH] = {};
  if (job.iniPath.empty() || !GetModulePath(kPreviewJobEditExe, exe, job.iniPath.c_str())) return false;
  const JobStore& s = job.store->store;
  std::string arg = job.driverName.substr(0, MAX_PATH - 1) + "," + job.printerName.substr(0, MAX_PATH - 1) + "," +
                    s.user.substr(0, MAX_PATH - 1);
  // The names are file-safe or the driver's own; a quote would end the argument.
  std::replace(arg.begin(), arg.end(), '"', '\'');
  // The program's path is quoted too: a blank in it would split it.
  std::string cmd = "\"" + std::string(exe) + "\" \"" + arg + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = 4;  // show without activating
  PROCESS_INFORMATION pi{};
  // The program is named apart from the command line, so a blank in its path
  // cannot make another program of it.
  if (!CreateProcessA(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  WaitForInputIdle(pi.hProcess, kArrangerIdleWait);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// The job file: signature, record head, the settings with job flag 0x400 cleared.
bool WriteJobFile(SplJob& job, std::span<const uint8_t> settings) {
  StoreJob& s = *job.store;
  std::string path;
  int fd = CreateStoreTempFile(s.store.jobCombine, "RSN", &path);
  if (fd < 0) return false;
  std::vector<uint8_t> b(kSignatureSize + 4 + settings.size());
  std::copy(kSignature, kSignature + kSignatureSize, b.begin());
  b[kSignatureSize] = spoolstream::RecJobSettings;
  std::copy(settings.begin(), settings.end(), b.begin() + kSignatureSize + 4);
  le::put32(b.data(), kSignatureSize + 4 + jsr::kJobFlags, jsr::View(settings).JobFlags() & ~jsr::kJobFlagArranger);
  bool ok = WriteFd(fd, b.data(), b.size());
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    DeleteStoreFile(path);
    return false;
  }
  s.jobFilePath = path;
  s.created.push_back(path);
  return true;
}

}  // namespace

StoreJob::~StoreJob() {
  if (pageFd >= 0) ::close(pageFd);
}

bool BringArrangerForward(const JobStore& store) {
  HWND w = FindStoreWindow(store);
  return w && SetForegroundWindow(w);
}

BOOL StoreSettingsRecord(SplJob& job, std::span<const uint8_t> record, uint8_t kind) {
  auto settings = record.subspan(spoolstream::kSettingsRecordHead, jsr::kSize);
  // Arranger jobs keep no settings work file.
  DeleteWorkFile(job, job.settingsFileName);
  job.settingsFileName.clear();
  if (job.store && job.store->failed) return FALSE;
  if (kind == spoolstream::RecJobSettings) {
    if (!job.store) {
      try {
        job.store = std::make_unique<StoreJob>();
      } catch (...) {
        return FALSE;
      }
      if (!SplOpenJobStore(job.store->store, job.printerName.c_str(), job.printerName.size(),
                           StoreUserName().c_str())) {
        Fail(job);
        job.store.reset();
        return FALSE;
      }
    }
    if (!SplSetStoreSpoolWord(job.store->store, 1)) return Fail(job);
    if (!StartArranger(job)) return Fail(job);
  } else if (!job.store) {
    return FALSE;  // a settings change before the job start
  }
  StoreJob& s = *job.store;
  if (s.jobEntryPath.empty()) {
    SYSTEMTIME t = job.submitted;
    if (!job.frame.jobInfoFound) GetSystemTime(&t);
    s.jobEntryPath = JobEntryPath(s.store, job.jobId, StoreTimeWord(t));
    if (NameOf(s.jobEntryPath).size() > kJobRecordKeySize) return Fail(job);
    if (!CreateStoreFile(s.jobEntryPath)) return Fail(job);
    s.created.push_back(s.jobEntryPath);
  }
  // A new job file for every settings record, so that later pages name it.
  if (!WriteJobFile(job, settings)) return Fail(job);
  if (s.pageListPath.empty()) {
    int fd = CreateStoreTempFile(s.store.jobCombine, "RSN", &s.pageListPath);
    if (fd < 0) return Fail(job);
    ::close(fd);
    s.created.push_back(s.pageListPath);
  }
  return TRUE;
}

BOOL StoreStartPage(SplJob& job) {
  StoreJob& s = *job.store;
  if (s.failed) return FALSE;
  if (!SplSetStoreSpoolWord(s.store, 1)) return Fail(job);
  if (s.pageFd >= 0) ::close(s.pageFd);
  s.pageFd = CreateStoreTempFile(s.store.jobCombine, "RSN", &s.pageFilePath);
  if (s.pageFd < 0) return Fail(job);
  s.created.push_back(s.pageFilePath);
  std::vector<uint8_t> head = job.pageHead;
  std::memcpy(head.data(), kSignature, kSignatureSize);
  le::put32(head.data(), ph::kPageNumber, static_cast<uint32_t>(job.pagesEnded.load() + 1));
  std::string name = NameOf(s.jobFilePath);
  std::memset(head.data() + ph::kSettingsFile, 0, ph::kSettingsFileSize);
  std::memcpy(head.data() + ph::kSettingsFile, name.data(), std::min(name.size(), ph::kSettingsFileSize - 1));
  if (!WriteFd(s.pageFd, head.data(), head.size())) return Fail(job);
  return TRUE;
}

BOOL StoreWrite(SplJob& job, const uint8_t* bytes, DWORD size) {
  StoreJob& s = *job.store;
  if (s.failed || s.pageFd < 0) return FALSE;
  if (!WriteFd(s.pageFd, bytes, size)) {
    ::close(s.pageFd);
    s.pageFd = -1;
    return Fail(job);
  }
  return TRUE;
}

BOOL StoreEndPage(SplJob& job) {
  StoreJob& s = *job.store;
  if (s.failed) return FALSE;
  if (s.pageFd < 0) return Fail(job);
  bool closed = ::close(s.pageFd) == 0;
  s.pageFd = -1;
  if (!closed || !SplSetStoreSpoolWord(s.store, 1) || !AppendListEntry(s.pageListPath, NameOf(s.pageFilePath), false))
    return Fail(job);
  s.pageListUsed = true;
  job.pagesEnded.fetch_add(1);
  return TRUE;
}

BOOL StoreEndDoc(SplJob& job) {
  if (IsWsdPort(job)) WriteRkpDummyComment(job.printerHandle);
  StoreJob& s = *job.store;
  if (s.failed) return FALSE;
  BringArrangerForward(s.store);
  if (!SplSetStoreSpoolWord(s.store, 1)) return Fail(job);
  if (!s.pageListUsed) return TRUE;  // nothing to hand over; the close drops the files
  if (!AppendListEntry(s.jobEntryPath, NameOf(s.pageListPath), true)) return Fail(job);
  const std::string key = NameOf(s.jobEntryPath);
  const std::u16string& doc = job.documentName;
  if (!SplAppendJobListRecord(s.store, key.c_str(), key.size(), doc.c_str(), std::min<size_t>(doc.size(), 63)))
    return Fail(job);
  s.documentEnded = true;
  return TRUE;
}

void StoreClose(SplJob& job) {
  StoreJob& s = *job.store;
  if (!s.failed) {
    if (!s.pageListUsed || !s.documentEnded) {
      // An empty job is not handed over, nor one whose document never ended:
      // its job entry would name no page list.
      s.failed = true;
    } else if (!SplHandOverJob(s.store, NameOf(s.jobEntryPath))) {
      Fail(job);
    }
  }
  if (s.pageFd >= 0) ::close(s.pageFd);
  s.pageFd = -1;
  SplSetStoreWord(s.store, 0, 1);
  SplSetStoreSpoolWord(s.store, 0);
  // A job that is not handed over leaves none of its files behind.
  if (s.failed && !job.KeepFiles())
    for (std::string& f : s.created) DeleteStoreFile(f);
  auto arranger = SplGetStoreArrangerWord(s.store);
  // Emptied only when the arranger is known not to hold the store.
  if (arranger && *arranger == 0) EmptyJobCombineFolder(s.store);
  job.store.reset();
}

}  // namespace zv::spl
