/*
 * Keeps an on-disk list of a job's work files and uses the lists of ended jobs to erase what they
 * left. Open creates and locks the note, Made and Gone append a line per change and mirror it in
 * live_, and the destructor removes the note if nothing is left on it. EraseDeadJobsWorkFiles
 * takes the notes whose lock is free, replays their lines and erases the files that still match.
 * The kernel drops a flock when its process ends, even by a kill, so a dying job need not do
 * anything.
 */
#include "spool/work_note.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include "platform/base/files.h"
#include "spool/job.h"

namespace zv::spl {

namespace {

constexpr size_t kLongestNote = 4u << 20;  // far more lines than any job makes

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The live names of a note's text: name -> inode.
std::map<std::string, uint64_t> LiveNames(const std::string& text) {
  // Later lines override earlier ones: "+DSP1.tmp 7", "-DSP1.tmp", "+DSP1.tmp 9" leave DSP1.tmp
  // with inode 9.
  std::map<std::string, uint64_t> live;
  size_t at = kSignatureSize;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) break;  // a line cut short by the kill
    std::string line = text.substr(at, nl - at);
    at = nl + 1;
    if (line.size() < 2) continue;
    if (line[0] == '-') {
      live.erase(line.substr(1));
    } else if (line[0] == '+') {
      size_t sp = line.find(' ');
      if (sp == std::string::npos) continue;
      char* end = nullptr;
      unsigned long long ino = std::strtoull(line.c_str() + sp + 1, &end, 10);
      if (*end == 0) live[line.substr(1, sp - 1)] = ino;
    }
  }
  return live;
}

// Removes a work file of this user that is still the file noted.
void EraseNoted(const std::filesystem::path& folder, const std::string& name, uint64_t ino) {
  // The name comes from the note's text, so one with folder parts must not get into the path
  // below.
  if (!WorkFileName(name)) return;
  const std::filesystem::path p = folder / name;
  Fd f(::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  struct stat st;
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      uint64_t(st.st_ino) != ino)
    return;
  ::unlink(p.c_str());
}

}  // namespace

// Eight characters hold one digit (DSP1.tmp), eleven hold four (DSPA1F0.tmp).
bool WorkFileName(const std::string& name, char kind) {
  // The temporary-file naming writes the number without leading zeros: one to
  // four digits.
  if (name.size() < 8 || name.size() > 11 || name.compare(0, 2, "DS") != 0 || name[2] != kind ||
      name.compare(name.size() - 4, 4, ".tmp") != 0)
    return false;
  for (size_t i = 3; i + 4 < name.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

WorkFileNote::~WorkFileNote() {
  if (fd_ < 0) return;
  // Unlinked while the lock is still held, so that another job cannot take the note up in between.
  // If files remain, closing frees the lock and leaves them to the next job.
  if (live_.empty()) ::unlink(hostPath_.c_str());
  ::close(fd_);
}

bool WorkFileNote::Open(const std::string& workFolder) {
  std::filesystem::path folder = zv::MapPath(std::string_view(workFolder));
  if (folder.empty() || fd_ >= 0) return false;
  static thread_local std::mt19937 rng{std::random_device{}()};
  for (int tries = 0; tries < 64; ++tries) {
    char name[16];
    std::snprintf(name, sizeof name, "DSJ%04X.tmp", unsigned(rng() & 0xFFFF));
    std::filesystem::path p = folder / name;
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_APPEND, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    // Locked before the signature goes in, so a note with a whole signature has had its job's
    // lock. LOCK_NB fails at once if another process holds the lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::write(fd, kSignature, kSignatureSize) != ssize_t(kSignatureSize)) {
      ::unlink(p.c_str());
      ::close(fd);
      return false;
    }
    fd_ = fd;
    hostPath_ = p.string();
    hostFolder_ = folder.string();
    return true;
  }
  return false;
}

// Callers hold mutex_. A failed write is ignored: the job goes on, and a file whose line is
// missing is not erased through the note.
void WorkFileNote::Append(const std::string& line) {
  // One write per line on an O_APPEND descriptor: lines never interleave.
  if (fd_ >= 0) (void)!::write(fd_, line.data(), line.size());
}

void WorkFileNote::Made(const std::string& name) {
  std::lock_guard<std::mutex> l(mutex_);
  if (fd_ < 0 || !WorkFileName(name)) return;
  struct stat st;
  // The inode later tells this file from another made under the same name, so the file must
  // already exist here.
  if (::lstat((std::filesystem::path(hostFolder_) / name).c_str(), &st) != 0) return;
  live_[name] = uint64_t(st.st_ino);
  Append("+" + name + " " + std::to_string(uint64_t(st.st_ino)) + "\n");
}

void WorkFileNote::Gone(const std::string& name) {
  std::lock_guard<std::mutex> l(mutex_);
  // A name not listed, or struck already, adds no line.
  if (fd_ < 0 || !live_.erase(name)) return;
  Append("-" + name + "\n");
}

void EraseDeadJobsWorkFiles(const std::string& workFolder) {
  const std::filesystem::path folder = zv::MapPath(std::string_view(workFolder));
  if (folder.empty()) return;
  std::error_code ec;
  // Collected first, so that erasing does not change the folder while it is being walked. If the
  // folder cannot be opened, ec takes the error and the list stays empty.
  std::vector<std::filesystem::path> notes;
  for (auto& e : std::filesystem::directory_iterator(folder, ec))
    if (WorkFileName(e.path().filename().string(), 'J')) notes.push_back(e.path());
  for (const auto& p : notes) {
    Fd f(::open(p.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st, now;
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    if (::flock(f.fd, LOCK_EX | LOCK_NB) != 0) continue;  // its job is alive
    // Still the note of that name (not removed by another job meanwhile).
    if (::lstat(p.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) continue;
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = ::read(f.fd, buf, sizeof buf)) > 0 && text.size() < kLongestNote;) text.append(buf, size_t(n));
    if (text.size() < kSignatureSize) {
      // A note whose job died making it lists nothing.
      if (std::memcmp(text.data(), kSignature, text.size()) == 0) ::unlink(p.c_str());
      continue;
    }
    if (std::memcmp(text.data(), kSignature, kSignatureSize) != 0) continue;
    // The note itself goes last: if this run is killed midway, the next one replays it, and names
    // already erased fail to open and are passed over.
    for (const auto& [name, ino] : LiveNames(text)) EraseNoted(folder, name, ino);
    ::unlink(p.c_str());
  }
}

}  // namespace zv::spl
