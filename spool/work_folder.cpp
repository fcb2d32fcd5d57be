/*
 * Chooses the folder for a job's work files and clears out old ones when a document starts.
 * SplSetUpWorkFolder comes first, as it stores the folder in job.workFolder, which the other steps
 * read. SplStartWorkFiles then erases what ended jobs had listed, opens this job's own note and
 * finishes with the daily erase, which keeps its last date in the job's settings and picks files
 * by age and signature instead of by note.
 */
#include "spool/work_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/handle.h"
#include "platform/sync/sync.h"
#include "spool/job.h"
#include "spool/store_values.h"
#include "spool/work_note.h"

namespace zv::spl {

namespace {

// Stops at three characters so that "C:\" keeps the separator that makes it a root.
std::string Trim(std::string p) {
  while (p.size() > 3 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  return p;
}

bool WriteTest(const std::string& folder) {
  char name[MAX_PATH] = {};
  // With 0 as the number GetTempFileNameA creates the file, so its success shows that the folder
  // can be written.
  if (!GetTempFileNameA(folder.c_str(), "DSP", 0, name)) return false;
  DeleteFileA(name);
  return true;
}

bool Usable(const std::string& folder) { return !folder.empty() && SafeFolder(folder) && WriteTest(folder); }

}  // namespace

bool SafeFolder(const std::string& windowsPath) {
  std::filesystem::path host = zv::MapPath(std::string_view(windowsPath));
  if (host.empty()) return false;
  struct stat st;
  if (::lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Write permission for group or others rules the folder out; the sticky bit makes no difference,
  // so mode 1777 is refused.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
  return st.st_uid == ::geteuid() || st.st_uid == 0;
}

bool SplSetUpWorkFolder(SplJob& job, const StoreReading& settings) {
  std::vector<std::string> candidates;
  char buf[MAX_PATH] = {};
  if (GetTempPathA(MAX_PATH, buf)) candidates.push_back(Trim(buf));
  if (auto v = settings.Text("TempFilePath")) candidates.push_back(Trim(*v));
  if (auto v = settings.Text("TempFilePathUser")) candidates.push_back(Trim(*v));
  if (GetWindowsDirectoryA(buf, MAX_PATH)) candidates.push_back(Trim(buf));
  std::string chosen;
  for (const std::string& c : candidates)
    if (Usable(c)) {
      chosen = c;
      break;
    }
  if (chosen.empty()) return false;
  DWORD session = 0;
  ProcessIdToSessionId(GetCurrentProcessId(), &session);
  if (session != 0) {
    char sub[16];
    std::snprintf(sub, sizeof sub, "%lx", static_cast<unsigned long>(session));
    std::string folder = chosen + "\\" + sub;
    // A sub-folder that already exists may be someone else's, hence the SafeFolder test after
    // this. A failure from here on ends the setup without trying the next candidate.
    if (!CreateDirectoryA(folder.c_str(), const_cast<SECURITY_ATTRIBUTES*>(zv::OwnerOnlyFolderAttributes())) &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
    if (!SafeFolder(folder)) return false;
    chosen = folder;
  }
  job.workFolder = chosen;
  return true;
}

void SplEraseStaleWorkFiles(SplJob& job) {
  if (job.KeepFiles() || job.workFolder.empty()) return;
  WIN32_FIND_DATAA fd{};
  std::string pattern = job.workFolder + "\\DSP*.tmp";
  HANDLE f = FindFirstFileA(pattern.c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) return;
  const time_t now = ::time(nullptr);
  do {
    std::string path = job.workFolder + "\\" + fd.cFileName;
    std::filesystem::path host = zv::MapPath(std::string_view(path));
    // The checks run on the open file, not on its name: O_NOFOLLOW refuses a link, and O_NONBLOCK
    // keeps a FIFO from blocking the open.
    int h = ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (h < 0) continue;
    struct stat st;
    char sig[kSignatureSize];
    bool stale = ::fstat(h, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                 now - st.st_mtime > 86400 && ::read(h, sig, kSignatureSize) == ssize_t(kSignatureSize) &&
                 std::memcmp(sig, kSignature, kSignatureSize) == 0;
    ::close(h);
    if (stale) ::unlink(host.c_str());
  } while (FindNextFileA(f, &fd));
  FindClose(f);
}

void SplStartWorkFiles(SplJob& job) {
  // Keeping files keeps a dead job's too, as it keeps stale ones.
  if (!job.KeepFiles()) {
    EraseDeadJobsWorkFiles(job.workFolder);
    auto note = std::make_unique<WorkFileNote>();
    // If the note cannot be opened the job goes on; creating and deleting files test workNote
    // before using it.
    if (note->Open(job.workFolder)) job.workNote = std::move(note);
  }
  SplDailyErase(job);
}

void SplDailyErase(SplJob& job) {
  // One open for writing: the time read, and written when it is another day.
  StoreWriting settings(job.settingsKey);
  if (!settings.ok()) {
    SplEraseStaleWorkFiles(job);
    return;
  }
  auto last = settings.Binary("LastEraseTime");
  const SYSTEMTIME& sub = job.submitted;
  auto store = [&] {
    settings.WriteBinary("LastEraseTime", &sub, sizeof sub);
    settings.Close();
  };
  // Without a usable stored time, this start only records its own; nothing is erased yet.
  if (!last || last->size() != sizeof(SYSTEMTIME)) {
    store();
    return;
  }
  SYSTEMTIME prev;
  std::memcpy(&prev, last->data(), sizeof prev);
  // Year, month and day become one number that orders by day: year 2001, month 2, day 3 gives
  // 20010203.
  const long a = prev.wYear * 10000L + prev.wMonth * 100L + prev.wDay;
  const long b = sub.wYear * 10000L + sub.wMonth * 100L + sub.wDay;
  // A stored day later than this one, as after the clock was set back, is replaced without
  // erasing; the same day changes nothing.
  if (a > b) {
    store();
  } else if (a < b) {
    store();
    SplEraseStaleWorkFiles(job);
  }
}

}  // namespace zv::spl
