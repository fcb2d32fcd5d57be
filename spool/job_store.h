// The job exchange store: the files through which the hook hands jobs for
// the job arranger over to it, shared by the hook in every printing process
// and by the arranger. Paths are Windows-form (ANSI); files are read and
// written through their host paths, never through a link, owner-only.
//
// Layout below the user's low-integrity application-data folder:
//   ZAVRO\ZVMI\ZVMI__<printer'>.dat      index file: three u32 words
//   ZAVRO\ZVMI\ZVMITagFile.TMP           tag file: 0x01 name 0x00 0xFF per job
//   ZAVRO\ZVMI\ZVMITagFile_<id>_<t>.TMP  job entry file: 0x01 page list 0x00 0xFF
//   ZAVRO\ZVMI\<printer'>\JobCombine\    page lists, job files, page files
//                                        ("RSNxxxx.tmp") and "ZVMIJob.TMP"
// printer' and user' are the names made file-safe (FileSafeName); the store
// name "ZVMI_<printer'>_<user'>" names the store lock and the arranger's
// window property.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/types.h"

namespace zv::spl {

struct JobStore {
  std::string indexFile;         // full path
  std::string storeName;         // lock and window-property name
  std::string tagFile;           // full path
  std::string jobEntryBase;      // full path without extension
  std::string jobCombine;        // folder, no trailing backslash
  std::string commonJobCombine;  // folder below the all-users data folder
  std::string storeFolder;       // LocalLow\ZAVRO\ZVMI
  std::string printer, user;     // the file-safe names
};

inline constexpr char kJobRecordsFile[] = "ZVMIJob.TMP";
inline constexpr char kKeptFile[] = "ZVMI.INI";
constexpr size_t kIndexSize = 12;
constexpr size_t kJobRecordSize = 160;
constexpr size_t kJobRecordKeySize = 32;
constexpr size_t kJobRecordNameChars = 64;

// Each of ! " * / : < > ? \ | becomes a comma; so do control characters, and
// a name of only dots (".", "..") becomes commas too.
std::string FileSafeName(std::string_view name);
// The account the process runs as, file-safe; "user" when it has no name.
std::string StoreUserName();
// The user's low-integrity application-data folder with a trailing backslash.
std::optional<std::string> LocalAppDataLowFolder();

// Fills the store's paths and, under the store lock, creates the store folder
// and the index file (12 zero bytes) when the index file is missing, then
// both JobCombine folders (the common one may fail). False when a name is
// empty, a folder is unusable or the lock cannot be had.
bool SplOpenJobStore(JobStore& store, const char* printerName, size_t printerLength, const char* userName);
// The paths alone (no file is touched).
bool SplStorePaths(JobStore& store, const char* printerName, size_t printerLength, const char* userName);

// The store lock: the named mutex of the store name, waited for 4 times the
// wait time. held() is false when it could not be had: the operation fails.
class StoreLock {
 public:
  explicit StoreLock(const JobStore& store);
  // Waits on a handle of the store's mutex that the caller keeps open
  // (OpenStoreMutex) instead of opening one for this operation.
  explicit StoreLock(HANDLE keptMutex);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool held() const { return held_; }

 private:
  void Wait();
  HANDLE mutex_ = nullptr;
  bool owned_ = true;  // the handle is closed at the end
  bool held_ = false;
};
// A handle of the store's mutex (created, or opened when it exists), or null;
// closed by the caller.
HANDLE OpenStoreMutex(const JobStore& store);
// The time of one wait (10,000 ms); tests shorten it.
void SetStoreLockWait(DWORD ms);

// Index words, each under the store lock: read all 12 bytes, change one
// word, write the 12 bytes back (synchronously).
bool SplSetTagReady(const JobStore& store);                        // word 0 = 1
bool SplSetStoreSpoolWord(const JobStore& store, uint32_t value);  // word 1
bool SplSetStoreWord(const JobStore& store, int word, uint32_t value);
std::optional<uint32_t> SplGetStoreWord(const JobStore& store, int word);
// Word 2 (the arranger holds the store); nothing when it cannot be read.
std::optional<uint32_t> SplGetStoreArrangerWord(const JobStore& store);

// Appends one 160-byte record to "ZVMIJob.TMP" under the lock. The key is 1 to
// 32 characters (32 fill the field without terminator); the document name at
// most 63 UTF-16 characters (longer names are cut), and may be empty.
bool SplAppendJobListRecord(const JobStore& store, const char* key, size_t keyLength, const char16_t* documentName,
                            size_t documentLength);
// The arranger's main window: the first top-level window carrying the
// property named by the store name; null when there is none.
HWND FindStoreWindow(const JobStore& store);

// Appends the job entry file's name to the tag file under the lock.
bool SplHandOverJob(const JobStore& store, const std::string& jobEntryName);

// Appends 0x01, name, 0x00 (and 0xFF when asked) to a list file, creating it
// owner-only when missing; never through a link.
bool AppendListEntry(const std::string& path, const std::string& name, bool endMark);
// Creates the file empty, owner-only, when it does not exist; true when it
// is (now) a regular file of this account.
bool CreateStoreFile(const std::string& path);
// A new owner-only "<prefix>xxxx.tmp" file in the folder: its path and an
// open descriptor for writing (the caller closes it); -1 on failure.
int CreateStoreTempFile(const std::string& folder, const char* prefix, std::string* path);
// Deletes every file of the JobCombine folder except "ZVMI.INI" at its top,
// empties and removes its sub-folders; links are removed, never followed.
void EmptyJobCombineFolder(const JobStore& store);
// The time word of a job entry name.
uint32_t StoreTimeWord(const SYSTEMTIME& utc);
// "ZVMITagFile_<id>_<time word in hex>.TMP" below the job entry base.
std::string JobEntryPath(const JobStore& store, uint32_t jobId, uint32_t timeWord);

// Whether a name taken from a store file may be opened in a store folder: a
// bare file name (no separator, no drive, not "." or "..", no control byte,
// shorter than MAX_PATH).
bool IsPlainStoreName(std::string_view name);

// The one walker of list files. Lenient (the arranger's reading): a byte 1
// starts an entry whose name runs to the next NUL or to the end of the file,
// every other byte is skipped by itself; every entry is given as it stands
// (empty names and names that are no bare file name included: the caller
// counts them and never opens them). Strict (the dump tool): see
// ParseListFile.
std::vector<std::string> WalkListFile(std::span<const uint8_t> bytes);

// Readers of the store's files (the dump tool, tests and fuzzing): a damaged
// file gives false with a message, never a guess.
struct StoreRecord {
  std::string key;
  std::u16string documentName;
};
bool ParseIndexFile(std::span<const uint8_t> bytes, std::array<uint32_t, 3>* words, std::string* error);
// List files: entries 0x01 name 0x00, with 0xFF between them; names must be
// plain file names. With endMarks each entry must be followed by 0xFF.
bool ParseListFile(std::span<const uint8_t> bytes, bool endMarks, std::vector<std::string>* names,
                   std::string* error);
bool ParseJobRecords(std::span<const uint8_t> bytes, std::vector<StoreRecord>* records, std::string* error);
// Size and modification time (ns) of a store file, for readers that keep
// what they parsed while the file is unchanged (ReadStoreFile gives the stamp
// of what it read); nothing when it is missing.
struct StoreFileStamp {
  uint64_t size = 0;
  int64_t modified = 0;
  bool operator==(const StoreFileStamp&) const = default;
};
// A store file's bytes (at most 64 MiB, or its first `limit` bytes); nothing
// when it cannot be read (a link, not a regular file, larger than 64 MiB).
std::optional<std::vector<uint8_t>> ReadStoreFile(const std::string& windowsPath, size_t limit = SIZE_MAX,
                                                   StoreFileStamp* stamp = nullptr);
std::optional<StoreFileStamp> StampOfStoreFile(const std::string& windowsPath);
// Replaces a store file with the bytes: written to a new owner-only file in
// the same folder, then renamed over it. False (the file as it was) on failure.
bool ReplaceStoreFile(const std::string& windowsPath, std::span<const uint8_t> bytes);

}  // namespace zv::spl
