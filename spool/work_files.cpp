/*
 * Creates, opens, reads and deletes the files a job keeps in its work folder. Creation draws
 * random names until one is free, writes the signature if asked and then enters the file in the
 * job's note; deletion strikes it from the note before the file goes. Opening goes by bare name
 * and insists on the signature. The job's workFolder must be set first, as the paths are built
 * from it.
 */
#include "spool/work_files.h"

#include <sys/stat.h>

#include <cstdio>
#include <random>

#include "platform/base/files.h"
#include "platform/base/handle.h"
#include "platform/sync/sync.h"
#include "spool/job.h"

namespace zv::spl {

std::string BaseName(const std::string& path) {
  size_t p = path.find_last_of("\\/");
  return p == std::string::npos ? path : path.substr(p + 1);
}

// The colon is refused too, since "C:x" would name a place on a drive rather than in the work
// folder.
bool PlainWorkName(const std::string& name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name != "." && name != "..";
}

std::string FullWorkPath(const SplJob& job, const std::string& name) {
  std::string folder = job.workFolder;
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + name;
}

bool WriteAll(HANDLE h, const void* bytes, size_t length) {
  if (h == INVALID_HANDLE_VALUE || !h) return false;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  while (length) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(length, 1u << 30));
    DWORD done = 0;
    if (!WriteFile(h, p, chunk, &done, nullptr) || done != chunk) return false;
    p += chunk;
    length -= chunk;
  }
  return true;
}

HANDLE SplCreateWorkFile(SplJob& job, std::string* path, const char* prefix, bool withSignature) {
  std::string folder = job.workFolder;
  // A bare "C:" would mean the drive's current folder, not its root.
  if (!folder.empty() && folder.back() == ':') folder += '\\';
  static thread_local std::mt19937 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt) Sleep(300);
    // Several names per attempt: a taken name is no reason to wait.
    for (int tries = 0; tries < 64; ++tries) {
      // A nonzero number makes GetTempFileNameA only build the name; with 0 it would create the
      // file itself, and CREATE_NEW below would find it taken. Setting the low bit rules out 0.
      UINT unique = (rng() & 0xFFFF) | 1;
      char name[MAX_PATH] = {};
      if (!GetTempFileNameA(folder.c_str(), prefix, unique, name)) break;
      HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0,
                             const_cast<SECURITY_ATTRIBUTES*>(zv::OwnerOnlyFileAttributes()), CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) continue;
        // Any other error, such as a missing folder, ends this round; the next starts after 300
        // ms, so giving up takes nine waits, 2.7 seconds.
        break;
      }
      if (withSignature && !WriteAll(h, kSignature, kSignatureSize)) {
        CloseHandle(h);
        DeleteFileA(name);
        return INVALID_HANDLE_VALUE;
      }
      job.Set2(k2AclMade);
      // Comes after the creation because the note records the file's inode, and after the
      // signature so that a failed file is not listed.
      if (job.workNote) job.workNote->Made(BaseName(name));
      *path = name;
      return h;
    }
  }
  return INVALID_HANDLE_VALUE;
}

HANDLE SplOpenWorkFile(const SplJob& job, const std::string& name) {
  if (!PlainWorkName(name)) return INVALID_HANDLE_VALUE;
  std::string path = FullWorkPath(job, name);
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  char sig[kSignatureSize];
  DWORD got = 0;
  if (!ReadFile(h, sig, kSignatureSize, &got, nullptr) || got != kSignatureSize ||
      std::memcmp(sig, kSignature, kSignatureSize) != 0) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

std::optional<std::vector<uint8_t>> ReadWorkFile(const std::string& path, size_t limit) {
  return zv::ReadWholeFileBytes(zv::MapPath(std::string_view(path)), limit);
}

std::optional<std::vector<uint8_t>> ReadWorkFileHead(const SplJob& job, const std::string& name, size_t n) {
  HANDLE h = SplOpenWorkFile(job, name);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<uint8_t> out(n, 0);
  // Opening has already read past the signature, so it is put back from the constant: for n = 20
  // the loop reads 4 bytes, for n = 16 or less none.
  std::memcpy(out.data(), kSignature, std::min(n, kSignatureSize));
  size_t have = std::min(n, kSignatureSize);
  while (have < n) {
    DWORD got = 0;
    if (!ReadFile(h, out.data() + have, static_cast<DWORD>(n - have), &got, nullptr) || got == 0) break;
    have += got;
  }
  CloseHandle(h);
  if (have < n) return std::nullopt;
  return out;
}

void DeleteWorkFile(const SplJob& job, const std::string& nameOrPath) {
  if (job.KeepFiles() || nameOrPath.empty()) return;
  std::string path;
  if (nameOrPath.find_first_of("\\/") == std::string::npos) {
    if (!PlainWorkName(nameOrPath)) return;
    path = FullWorkPath(job, nameOrPath);
  } else {
    // Only files of the job's own work folder.
    std::string folder = job.workFolder;
    // With folder "C:\T", "C:\T\DSP1.tmp" passes, while "C:\T2\DSP1.tmp" fails on the separator
    // and "C:\T\x\DSP1.tmp" on the plain-name test.
    if (nameOrPath.size() <= folder.size() + 1 || nameOrPath.compare(0, folder.size(), folder) != 0 ||
        nameOrPath[folder.size()] != '\\' || !PlainWorkName(nameOrPath.substr(folder.size() + 1)))
      return;
    path = nameOrPath;
  }
  if (job.workNote) job.workNote->Gone(BaseName(path));
  DeleteFileA(path.c_str());
}

}  // namespace zv::spl
