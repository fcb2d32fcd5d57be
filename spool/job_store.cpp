/*
 * Keeps a per-user job store that several processes share: an index file of three words, list
 * files of names, fixed-size job records and the folders around them. SplStorePaths derives the
 * paths and the mutex name from printer and user, and SplOpenJobStore then makes the folders and
 * the index, which the word functions expect to exist. Word access, record appends and
 * SplHandOverJob take the StoreLock themselves; the plain file helpers, such as AppendListEntry
 * and ReplaceStoreFile, do not. The parsers work on bytes already read and need no lock.
 */
#include "spool/job_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/sync/sync.h"
#include "platform/window/toplevel.h"

namespace zv::spl {

namespace fs = std::filesystem;

namespace {

// Milliseconds for one wait; StoreLock tries up to four, so the default can block a caller for
// about 40 seconds.
std::atomic<DWORD> g_lockWait{10000};

fs::path Host(const std::string& windowsPath) { return zv::MapPath(std::string_view(windowsPath)); }

// A folder of this account that no one else can write and that is no link.
bool OwnFolder(const fs::path& host) {
  // lstat looks at the link itself, so a link to a folder fails the directory test. The mask 0022
  // refuses write permission for group and others.
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         !(st.st_mode & 0022);
}

// A folder that several accounts share as a parent: no link, nobody but its
// owner (this account or the administrator) can write it.
bool SharedParent(const fs::path& host) {
  struct stat st;
  return ::lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_uid == ::geteuid() || st.st_uid == 0) &&
         !(st.st_mode & 0002);
}

// Creates the components of `rest` below `base` (which exists) and checks
// each one. The first `shared` components are parents that other accounts
// use too (made 0755, never world-writable); the others are this account's
// own (0700).
bool MakeFolders(const std::string& base, const std::vector<std::string>& rest, size_t shared = 0) {
  std::string path = base;
  for (size_t i = 0; i < rest.size(); ++i) {
    path += "\\" + rest[i];
    fs::path host = Host(path);
    if (host.empty()) return false;
    const bool parent = i < shared;
    // A folder that exists already is accepted here, but must still pass the check below. Checking
    // after mkdir also covers a folder that another process made first.
    if (::mkdir(host.c_str(), parent ? 0755 : 0700) != 0 && errno != EEXIST) return false;
    if (!(parent ? SharedParent(host) : OwnFolder(host))) return false;
  }
  return true;
}

// Accepts one path component only. The unsigned char matters: as signed values, bytes from 0x80 up
// would be negative and fail the test for control characters.
bool PlainName(std::string_view n) {
  if (n.empty() || n.size() >= MAX_PATH || n == "." || n == "..") return false;
  for (unsigned char c : n)
    if (c < 0x20 || c == '\\' || c == '/' || c == ':') return false;
  return true;
}

int OpenNoFollow(const std::string& windowsPath, int flags) {
  fs::path host = Host(windowsPath);
  if (host.empty()) return -1;
  // O_NOFOLLOW refuses a link only as the last component; the folders above are checked by
  // MakeFolders. The mode 0600 counts only when the flags create the file.
  return ::open(host.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// A write may take only part of the bytes, so the loop goes on with the rest. A result of 0 counts
// as failure, which keeps the loop from spinning.
bool WriteAllFd(int fd, const void* data, size_t n) {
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

bool AppendBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = OpenNoFollow(path, O_WRONLY | O_APPEND | O_CREAT);
  if (fd < 0) return false;
  struct stat st;
  // The checks use the open descriptor, so they concern the very file that is written. A failed
  // write can leave part of the bytes at the end of the file.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && WriteAllFd(fd, bytes.data(), bytes.size());
  ok = ::close(fd) == 0 && ok;
  return ok;
}

// Reads the three words; nothing unless all 12 bytes are there.
std::optional<std::array<uint32_t, 3>> ReadWords(int fd) {
  uint8_t b[kIndexSize];
  ssize_t r = ::pread(fd, b, sizeof b, 0);
  if (r != static_cast<ssize_t>(sizeof b)) return std::nullopt;
  return std::array<uint32_t, 3>{le::get32(b, 0), le::get32(b, 4), le::get32(b, 8)};
}

}  // namespace

// Replaces characters one for one, so the length stays the same: "a:b" becomes "a,b". A name of
// dots only, such as "..", becomes ",," because it would otherwise name a folder. Different names
// can give the same result.
std::string FileSafeName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    switch (c) {
      case '!': case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        c = ',';
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) c = ',';
    }
  }
  if (!out.empty() && out.find_first_not_of('.') == std::string::npos) out.assign(out.size(), ',');
  return out;
}

std::string StoreUserName() {
  char buf[UNLEN + 1] = {};
  DWORD n = sizeof buf;
  if (!GetUserNameA(buf, &n) || !buf[0]) return "user";
  return FileSafeName(buf);
}

std::optional<std::string> LocalAppDataLowFolder() {
  LPWSTR w = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppDataLow, 0, nullptr, &w)) || !w) return std::nullopt;
  // The text is converted before the shell's buffer is freed; that buffer belongs to the caller.
  std::string s = zv::U16ToMb(w);
  CoTaskMemFree(w);
  if (s.empty() || s.size() >= MAX_PATH - 1) return std::nullopt;
  return s + "\\";
}

bool SplStorePaths(JobStore& store, const char* printerName, size_t printerLength, const char* userName) {
  if (!printerName || !userName || !*userName) return false;
  // The printer name may lack a terminator within printerLength; the user name must have one.
  std::string printer(printerName, strnlen(printerName, printerLength));
  if (printer.empty()) return false;
  auto low = LocalAppDataLowFolder();
  char common[MAX_PATH] = {};
  if (!low || FAILED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common))) return false;
  // The paths are gathered in a local and moved over at the end, so a failure leaves the caller's
  // store unchanged. Printer "A:B" and user "u" give the index file ZVMI__A,B.dat and the mutex
  // name ZVMI_A,B_u.
  JobStore s;
  s.printer = FileSafeName(printer);
  s.user = FileSafeName(userName);
  s.storeFolder = *low + "ZAVRO\\ZVMI";
  s.indexFile = s.storeFolder + "\\ZVMI__" + s.printer + ".dat";
  s.storeName = "ZVMI_" + s.printer + "_" + s.user;
  s.tagFile = s.storeFolder + "\\ZVMITagFile.TMP";
  s.jobEntryBase = s.storeFolder + "\\ZVMITagFile";
  s.jobCombine = s.storeFolder + "\\" + s.printer + "\\JobCombine";
  s.commonJobCombine = std::string(common) + "\\ZAVRO\\ZVMI\\" + s.printer + "\\" + s.user + "\\JobCombine";
  for (const std::string* p : {&s.indexFile, &s.tagFile, &s.jobCombine, &s.commonJobCombine, &s.storeName})
    if (p->size() >= MAX_PATH - 16) return false;  // room for the names made in the folders
  store = std::move(s);
  return true;
}

bool SplOpenJobStore(JobStore& store, const char* printerName, size_t printerLength, const char* userName) {
  if (!SplStorePaths(store, printerName, printerLength, userName)) return false;
  // The mutex needs only its name, so it can be held before any folder exists; it keeps two
  // processes from setting up the store at the same time.
  StoreLock lock(store);
  if (!lock.held()) return false;
  // Cuts the 11 characters of the suffix and leaves the base without a trailing backslash, as
  // MakeFolders puts one before each component.
  std::string low = store.storeFolder.substr(0, store.storeFolder.size() - std::strlen("\\ZAVRO\\ZVMI"));
  if (!MakeFolders(low, {"ZAVRO", "ZVMI"})) return false;
  // An index that can be opened keeps its words; zeros go only into a newly created one. O_EXCL
  // makes the creation fail if the name is already taken, instead of overwriting that file.
  int fd = OpenNoFollow(store.indexFile, O_RDWR);
  if (fd < 0) {
    fd = OpenNoFollow(store.indexFile, O_RDWR | O_CREAT | O_EXCL | O_DSYNC);
    if (fd < 0) return false;
    const uint8_t zero[kIndexSize] = {};
    bool ok = WriteAllFd(fd, zero, sizeof zero);
    ok = ::close(fd) == 0 && ok;
    if (!ok) return false;
  } else {
    ::close(fd);
  }
  if (!MakeFolders(store.storeFolder, {store.printer, "JobCombine"})) return false;
  // The common folder is made as far as it can be; nothing relies on it.
  char common[MAX_PATH] = {};
  // With 3 shared components, the first two folders and the printer's are parents with mode 0755;
  // the user's folder and JobCombine are private with 0700.
  if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common)))
    MakeFolders(common, {"ZAVRO", "ZVMI", store.printer, store.user, "JobCombine"}, 3);
  return true;
}

void SetStoreLockWait(DWORD ms) { g_lockWait = ms; }

HANDLE OpenStoreMutex(const JobStore& store) {
  HANDLE m = CreateMutexA(nullptr, FALSE, store.storeName.c_str());
  // CreateMutexA asks for full access, which an existing mutex may deny. Opening it with just the
  // rights to wait and to release is enough for StoreLock.
  if (!m && GetLastError() == ERROR_ACCESS_DENIED)
    m = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, store.storeName.c_str());
  return m;
}

StoreLock::StoreLock(const JobStore& store) : mutex_(OpenStoreMutex(store)) { Wait(); }

// The handle stays the caller's: with owned_ false the destructor releases the lock but does not
// close the mutex.
StoreLock::StoreLock(HANDLE keptMutex) : mutex_(keptMutex), owned_(false) { Wait(); }

void StoreLock::Wait() {
  // Without a mutex held_ stays false, as it does after four waits without success, so users of
  // the lock have to test held() before touching the files.
  if (!mutex_) return;
  for (int i = 0; i < 4 && !held_; ++i) {
    DWORD r = WaitForSingleObject(mutex_, g_lockWait.load());
    // An abandoned lock is owned now; whatever its holder left half done is
    // what the readers' checks are for.
    held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
  }
}

StoreLock::~StoreLock() {
  if (mutex_) {
    // Only a wait that succeeded may be released, and the release comes before the handle is
    // closed.
    if (held_) ReleaseMutex(mutex_);
    if (owned_) CloseHandle(mutex_);
  }
}

// Changes one word by reading and rewriting all three under a single lock, so that the other two
// keep what another process stored. It does not create the index: a missing or short file makes it
// fail.
bool SplSetStoreWord(const JobStore& store, int word, uint32_t value) {
  if (word < 0 || word > 2) return false;
  StoreLock lock(store);
  if (!lock.held()) return false;
  int fd = OpenNoFollow(store.indexFile, O_RDWR | O_DSYNC);
  if (fd < 0) return false;
  auto words = ReadWords(fd);
  bool ok = false;
  if (words) {
    (*words)[word] = value;
    uint8_t b[kIndexSize];
    // Word i lies at byte 4 * i, so word 2 takes bytes 8 to 11.
    for (int i = 0; i < 3; ++i) le::put32(b, 4 * i, (*words)[i]);
    ok = ::pwrite(fd, b, sizeof b, 0) == static_cast<ssize_t>(sizeof b);
  }
  ok = ::close(fd) == 0 && ok;
  return ok;
}

// An empty result means a bad word number, a lock not obtained, or a missing or short index; a
// stored 0 comes back as 0.
std::optional<uint32_t> SplGetStoreWord(const JobStore& store, int word) {
  if (word < 0 || word > 2) return std::nullopt;
  StoreLock lock(store);
  if (!lock.held()) return std::nullopt;
  int fd = OpenNoFollow(store.indexFile, O_RDONLY);
  if (fd < 0) return std::nullopt;
  auto words = ReadWords(fd);
  ::close(fd);
  if (!words) return std::nullopt;
  return (*words)[word];
}

bool SplSetTagReady(const JobStore& store) { return SplSetStoreWord(store, 0, 1); }
bool SplSetStoreSpoolWord(const JobStore& store, uint32_t value) { return SplSetStoreWord(store, 1, value); }
std::optional<uint32_t> SplGetStoreArrangerWord(const JobStore& store) { return SplGetStoreWord(store, 2); }

bool SplAppendJobListRecord(const JobStore& store, const char* key, size_t keyLength, const char16_t* documentName,
                            size_t documentLength) {
  // The comparison with strnlen refuses a key with a zero inside its stated length. A key of
  // exactly kJobRecordKeySize bytes is allowed and then fills its field without a terminator.
  if (!key || keyLength < 1 || keyLength > kJobRecordKeySize || strnlen(key, keyLength) != keyLength) return false;
  if (documentLength && !documentName) return false;
  std::vector<uint8_t> rec(kJobRecordSize, 0);
  std::memcpy(rec.data(), key, keyLength);
  // A longer name is cut so that the last character stays zero; ParseJobRecords rejects a name
  // without that terminator.
  const size_t n = std::min(documentLength, kJobRecordNameChars - 1);
  for (size_t i = 0; i < n; ++i) le::put16(rec.data(), kJobRecordKeySize + 2 * i, documentName[i]);
  StoreLock lock(store);
  if (!lock.held()) return false;
  return AppendBytes(store.jobCombine + "\\" + kJobRecordsFile, rec);
}

bool SplHandOverJob(const JobStore& store, const std::string& jobEntryName) {
  StoreLock lock(store);
  if (!lock.held()) return false;
  return AppendListEntry(store.tagFile, jobEntryName, true);
}

// Finds a window by a property named like the store's mutex. The callback returns FALSE at the
// first match, which ends the enumeration; with no match the result is null.
HWND FindStoreWindow(const JobStore& store) {
  struct Find {
    const char* name;
    HWND found = nullptr;
  } f{store.storeName.c_str()};
  EnumWindows(
      [](HWND w, LPARAM p) {
        auto* f = reinterpret_cast<Find*>(p);
        if (!GetPropA(w, f->name)) return TRUE;
        f->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&f));
  return f.found;
}

bool AppendListEntry(const std::string& path, const std::string& name, bool endMark) {
  if (!PlainName(name)) return false;
  std::vector<uint8_t> b;
  // An entry is 1, the name, 0 and, if asked for, 0xFF: "AB" gives 01 41 42 00 FF. PlainName has
  // refused control bytes, so the name cannot contain the 0 that ends it.
  b.push_back(1);
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0);
  if (endMark) b.push_back(0xFF);
  return AppendBytes(path, b);
}

// Appending nothing creates a missing file and leaves the content of an existing one alone.
bool CreateStoreFile(const std::string& path) { return AppendBytes(path, {}); }

// Creates a new file and returns its descriptor, which the caller must close; the path is set only
// on success. The process id picks the starting number and the shared counter moves it on, but
// O_EXCL is what guarantees a name of its own: a taken name leads to the next number, any other
// error ends the search. Number 0x1A2B with prefix "ZVR" gives ZVR1A2B.tmp.
int CreateStoreTempFile(const std::string& folder, const char* prefix, std::string* path) {
  static std::atomic<unsigned> counter{0};
  const unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u;
  for (int i = 0; i < 0x10000; ++i) {
    const unsigned n = ((seed >> 16) + counter++) & 0xFFFF;
    if (!n) continue;
    char name[32];
    std::snprintf(name, sizeof name, "%.3s%04X.tmp", prefix, n);
    std::string p = folder + "\\" + name;
    int fd = OpenNoFollow(p, O_RDWR | O_CREAT | O_EXCL);
    if (fd >= 0) {
      *path = p;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

void EmptyJobCombineFolder(const JobStore& store) {
  fs::path host = Host(store.jobCombine);
  if (host.empty() || !OwnFolder(host)) return;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(host, ec)) {
    // is_regular_file follows links, so the separate link test is needed: a link with the kept
    // file's name is removed like the other entries.
    if (e.path().filename() == kKeptFile && e.is_regular_file(ec) && !e.is_symlink(ec)) continue;
    fs::remove_all(e.path(), ec);  // a link is removed itself, never followed
  }
}

// Packs day, hour, minute, second and millisecond into 5, 5, 6, 6 and 10 bits, 32 in all. Day 1 at
// 00:00:01.000 gives (32 * 64 * 64 + 1) * 1024 = 0x8000400. Month and year are left out, so the
// value can recur in another month.
uint32_t StoreTimeWord(const SYSTEMTIME& t) {
  return static_cast<uint32_t>(
      ((((static_cast<uint64_t>(t.wDay) * 32 + t.wHour) * 64 + t.wMinute) * 64 + t.wSecond) * 1024 + t.wMilliseconds));
}

std::string JobEntryPath(const JobStore& store, uint32_t jobId, uint32_t timeWord) {
  char tail[48];
  // The id is printed as signed decimal and the time as hex without padding: job 7 with 0x8000400
  // ends in _7_8000400.TMP.
  std::snprintf(tail, sizeof tail, "_%d_%x.TMP", static_cast<int>(jobId), timeWord);
  return store.jobEntryBase + tail;
}

bool ParseIndexFile(std::span<const uint8_t> bytes, std::array<uint32_t, 3>* words, std::string* error) {
  if (bytes.size() != kIndexSize) {
    *error = "index file of " + std::to_string(bytes.size()) + " bytes (12 expected)";
    return false;
  }
  for (int i = 0; i < 3; ++i) (*words)[i] = le::get32(bytes.data(), 4 * i);
  return true;
}

namespace {

// The walker behind both list readers; false (strict only) at damage.
bool WalkList(std::span<const uint8_t> bytes, bool strict, bool endMarks, std::vector<std::string>* names,
              std::string* error) {
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t b = bytes[i];
    // Outside an entry, strict reading accepts only 0xFF, while lenient reading steps over
    // whatever stands there until the next 1.
    if (b != 1) {
      if (strict && b != 0xFF) {
        *error = "stray byte " + std::to_string(b) + " at offset " + std::to_string(i);
        return false;
      }
      ++i;
      continue;
    }
    // Steps past the 1 to the name. For 01 41 00 FF, start is 1, the scan stops at 2 and the name
    // is "A"; the FF is skipped in the next round.
    const size_t start = ++i;
    while (i < bytes.size() && bytes[i] != 0) ++i;
    const bool terminated = i < bytes.size();
    std::string name(reinterpret_cast<const char*>(bytes.data()) + start, i - start);
    if (strict) {
      if (!terminated) {
        *error = "name at offset " + std::to_string(start) + " without terminator";
        return false;
      }
      if (!PlainName(name)) {
        *error = "bad file name at offset " + std::to_string(start);
        return false;
      }
      // Here i stands on the terminating zero, so the end mark must be the byte after it.
      if (endMarks && (i + 1 >= bytes.size() || bytes[i + 1] != 0xFF)) {
        *error = "entry at offset " + std::to_string(start - 1) + " without end mark";
        return false;
      }
    }
    // A name cut off by the end of the data gets here only in lenient reading and is kept as far
    // as it goes.
    if (terminated) ++i;
    names->push_back(std::move(name));
  }
  return true;
}

}  // namespace

bool IsPlainStoreName(std::string_view name) { return PlainName(name); }

// Names are returned as found, perhaps empty or with separators in them; IsPlainStoreName is the
// test for use as a file name.
std::vector<std::string> WalkListFile(std::span<const uint8_t> bytes) {
  std::vector<std::string> names;
  std::string unused;
  WalkList(bytes, false, false, &names, &unused);
  return names;
}

// Names found before the damage remain in the list when this returns false, so the result must be
// checked before they are used.
bool ParseListFile(std::span<const uint8_t> bytes, bool endMarks, std::vector<std::string>* names,
                   std::string* error) {
  return WalkList(bytes, true, endMarks, names, error);
}

// Adds to the list without clearing it, and records ahead of a bad one stay there on failure.
// Empty input is valid and adds nothing.
bool ParseJobRecords(std::span<const uint8_t> bytes, std::vector<StoreRecord>* records, std::string* error) {
  if (bytes.size() % kJobRecordSize) {
    *error = "record file of " + std::to_string(bytes.size()) + " bytes (not whole records)";
    return false;
  }
  for (size_t off = 0; off < bytes.size(); off += kJobRecordSize) {
    const uint8_t* r = bytes.data() + off;
    StoreRecord rec;
    // The bound is needed because a key may fill its whole field with no zero after it.
    rec.key.assign(reinterpret_cast<const char*>(r), strnlen(reinterpret_cast<const char*>(r), kJobRecordKeySize));
    if (!PlainName(rec.key)) {
      *error = "record at offset " + std::to_string(off) + " has a bad key";
      return false;
    }
    size_t n = 0;
    while (n < kJobRecordNameChars && le::get16(r, kJobRecordKeySize + 2 * n) != 0) ++n;
    if (n == kJobRecordNameChars) {
      *error = "record at offset " + std::to_string(off) + " has a document name without terminator";
      return false;
    }
    for (size_t i = 0; i < n; ++i) rec.documentName.push_back(static_cast<char16_t>(le::get16(r, kJobRecordKeySize + 2 * i)));
    records->push_back(std::move(rec));
  }
  return true;
}

std::optional<std::vector<uint8_t>> ReadStoreFile(const std::string& windowsPath, size_t limit,
                                                   StoreFileStamp* stamp) {
  int fd = OpenNoFollow(windowsPath, O_RDONLY);
  if (fd < 0) return std::nullopt;
  struct stat st;
  // Files above 64 MiB (67,108,864 bytes) are refused whatever the limit; smaller ones are cut to
  // the limit.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (64 << 20)) {
    ::close(fd);
    return std::nullopt;
  }
  // The stamp holds the full file size, so a caller can see from it that the limit cut the data.
  if (stamp)
    *stamp = StoreFileStamp{static_cast<uint64_t>(st.st_size),
                            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  std::vector<uint8_t> out(std::min(static_cast<size_t>(st.st_size), limit));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t r = ::read(fd, out.data() + got, out.size() - got);
    if (r < 0 && errno == EINTR) continue;
    // An early end or a read error stops the loop, and the bytes read so far are still returned;
    // the size of the result tells how many there were.
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  ::close(fd);
  out.resize(got);
  return out;
}

std::optional<StoreFileStamp> StampOfStoreFile(const std::string& windowsPath) {
  fs::path host = Host(windowsPath);
  struct stat st;
  // Looks at the path without opening the file; a link gives no stamp. Size and time are formed as
  // in ReadStoreFile, so the two stamps can be compared.
  if (host.empty() || ::lstat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return StoreFileStamp{static_cast<uint64_t>(st.st_size),
                        static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool ReplaceStoreFile(const std::string& windowsPath, std::span<const uint8_t> bytes) {
  const size_t slash = windowsPath.rfind('\\');
  if (slash == std::string::npos) return false;
  std::string temp;
  // The temporary file is made in the target's own folder, because rename cannot cross file
  // systems. Readers then find either the old content or the new, not a half-written file.
  int fd = CreateStoreTempFile(windowsPath.substr(0, slash), "ZVR", &temp);
  if (fd < 0) return false;
  // The data is flushed before the rename, so that the name does not move to content that is not
  // yet on disk.
  bool ok = WriteAllFd(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  fs::path from = Host(temp), to = Host(windowsPath);
  ok = ok && !to.empty() && ::rename(from.c_str(), to.c_str()) == 0;
  // On failure the target keeps its old content and only the temporary file is removed.
  if (!ok) ::unlink(from.c_str());
  return ok;
}

}  // namespace zv::spl
