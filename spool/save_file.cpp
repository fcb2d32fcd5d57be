/*
 * Carries a job's output into a file through a descriptor kept on the SplJob. SplOpenSaveFile
 * builds the path from the settings, checks it and stores descriptor and paths on the job;
 * SplWriteSaveFile writes to that descriptor; SplFinishSaveFile closes it and then patches and
 * analyses the file by its path. Without an open descriptor a write fails and the finish does
 * nothing. The list of analysed files is shared by the whole process under its own lock.
 */
#include "spool/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "render/spoolstream/job_settings.h"
#include "spool/form_registration.h"
#include "spool/job.h"
#include "spool/job_info.h"
#include "spool/rkp_frame.h"
#include "ui/analyser/analyser.h"

namespace zv::spl {

namespace jsr = spoolstream::jsr;
namespace fs = std::filesystem;

namespace {

constexpr size_t kSideWordOffset = 285;

std::mutex g_analysedLock;
// Returns the shared list itself, so g_analysedLock must be held while it is used.
std::vector<std::string>& Analysed() {
  static std::vector<std::string> files;
  return files;
}
void NoteAnalysedFile(const std::string& path) {
  std::lock_guard<std::mutex> l(g_analysedLock);
  Analysed().push_back(path);
}

// A UTF-16 text of at most max characters with its terminator inside the
// field; nothing when it runs over.
std::optional<std::u16string> WideText(const jsr::View& v, size_t off, size_t max) {
  std::u16string t;
  // Runs one step past max to find the terminator after a full text: with max 30, 30 characters
  // pass and 31 give nothing.
  for (size_t i = 0; i <= max; ++i) {
    const char16_t c = static_cast<char16_t>(v.U16(off + 2 * i));
    if (!c) return t;
    t.push_back(c);
  }
  return std::nullopt;
}

// The folder exists below the root, no component of it below the root is a
// link, and this account may write it.
bool UsableFolder(const fs::path& host) {
  const fs::path root = zv::Root();
  // This comparison is textual and sees no links, so the loop below checks every component with
  // lstat, which does not follow them.
  auto rel = host.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return false;
  fs::path p = root;
  for (const auto& c : rel) {
    p /= c;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return ::access(host.c_str(), W_OK) == 0;
}

}  // namespace

bool SplPathHasDotDot(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    // Only a whole component counts: "C:\a\..\b" gives true, "a..b" does not.
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

std::optional<std::string> SplSaveFilePath(std::span<const uint8_t> settings) {
  jsr::View v(settings);
  if (v.U16(jsr::kLanguageId) == 1041 || !(v.U32(jsr::kSaveToFile) & 1) || v.U16(jsr::kSaveToFileKind) != 2)
    return std::nullopt;
  // None of these texts enters the path, but one that overruns its limit voids the request, and
  // SplOpenSaveFile then succeeds without a file.
  static const struct {
    size_t off, max;
  } kLimits[] = {{4064, 26}, {4120, 30}, {4184, 26}, {4240, 30}, {4304, 252}, {4808, 42}, {4892, 26}};
  for (const auto& l : kLimits)
    if (!WideText(v, l.off, l.max)) return std::nullopt;
  auto folder = WideText(v, jsr::kSaveToFileFolder, 260);
  auto name = WideText(v, 4948, 30);
  if (!folder || !name) return std::nullopt;
  std::string f = zv::U16ToMb(*folder), n = zv::U16ToMb(*name);
  while (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  std::string path = f + "\\" + n;
  if (path.size() > 259) return std::nullopt;
  return path;
}

bool SplOpenSaveFile(SplJob& job, std::span<const uint8_t> settings) {
  // An output already open is kept; opening it again would empty it.
  if (job.Has(kFileOutput)) return true;
  auto path = SplSaveFilePath(settings);
  if (!path) return true;
  auto refuse = [&] {
    job.Set(kFailed);
    return false;
  };
  // The joined path is split anew at its last backslash, so a backslash inside the name setting
  // moves its front part into the folder, where the folder checks cover it.
  const size_t cut = path->rfind('\\');
  const std::string folder = path->substr(0, cut), name = path->substr(cut + 1);
  if (name.empty() || name == "." || name.find_first_of("/:") != std::string::npos || SplPathHasDotDot(*path))
    return refuse();
  const fs::path hostFolder = zv::MapPath(std::string_view(folder));
  if (hostFolder.empty() || !UsableFolder(hostFolder)) return refuse();
  const fs::path host = hostFolder / name;
  // O_NONBLOCK keeps the open from waiting on a special file; it is cleared once fstat has shown a
  // regular one. An existing file is emptied, and mode 0600 applies only to a new one.
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return refuse();
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse();
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  job.saveFd = fd;
  job.savePath = *path;
  job.saveHostPath = host.string();
  job.Set(kFileOutput);
  return true;
}

bool SplWriteSaveFile(SplJob& job, const void* bytes, size_t length) {
  if (job.saveFd < 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  // A write may take only part of the bytes, so the rest is offered again. A failure is only
  // returned; the job is not marked failed here.
  while (length) {
    ssize_t r = ::write(job.saveFd, p, length);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    length -= static_cast<size_t>(r);
  }
  return true;
}

uint16_t SplFormSideValue(const std::string& pageFileHostPath, int colourMode) {
  if (colourMode == 1) return 0;
  int fd = ::open(pageFileHostPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st;
  uint8_t tail[4] = {};
  bool ok = ::fstat(fd, &st) == 0 && st.st_size >= 4 && ::pread(fd, tail, 4, st.st_size - 4) == 4;
  ::close(fd);
  if (!ok) return 0;
  // The flags are the second of the file's last four bytes: 0x02 gives 0x8000, 0x06 gives 0. An
  // unreadable file gives 0 as well.
  return (tail[1] & 0x2) && !(tail[1] & 0x4) ? 0x8000 : 0;
}

void SplFinishSaveFile(SplJob& job, bool played) {
  if (job.saveFd < 0) return;
  ::close(job.saveFd);
  job.saveFd = -1;
  // The spooler job on a WSD port is not left empty.
  if (IsWsdPort(job) && job.outputLock) {
    // The comment takes several WritePrinter calls, so the lock is held across all of them.
    EnterCriticalSection(&job.outputLock->lock);
    WriteRkpDummyComment(job.printerHandle);
    LeaveCriticalSection(&job.outputLock->lock);
  }
  jsr::View v(job.sectionSettings);
  const bool analyse = v.U16(jsr::kAnalyserLevel) >= 100;
  if (v.I16(jsr::kColor) != 1 && analyse && v.U16(jsr::kLanguageId) != 1041) {
    // Bit 15 of the word at offset 285 of the page data becomes the form side
    // bit, when the file holds that word.
    const off_t at = static_cast<off_t>(job.outputBase + kSideWordOffset);
    int fd = ::open(job.saveHostPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    uint8_t w[2];
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= at + 2 &&
        ::pread(fd, w, 2, at) == 2) {
      // Only bit 15 changes: 0x0123 with formSide 0x8000 becomes 0x8123, and 0x8123 with formSide
      // 0 becomes 0x0123.
      uint16_t word = le::get16(w, 0);
      word = static_cast<uint16_t>((word & 0x7FFF) | (job.formSide & 0x8000));
      le::put16(w, 0, word);
      if (::pwrite(fd, w, 2, at) != 2) job.Set(kFailed);
    }
    if (fd >= 0) ::close(fd);
  }
  // A failing analyser run is ignored.
  if (analyse) {
    NoteAnalysedFile(job.savePath);
    zv::analyser::CPrintDataAnalyzer().AnalyzeFile(nullptr, job.savePath, 1);
  }
  if (played) SplRegisterFormFile(job);
}

std::vector<std::string> AnalysedFiles() {
  std::lock_guard<std::mutex> l(g_analysedLock);
  return Analysed();
}

}  // namespace zv::spl
