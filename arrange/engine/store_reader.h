// The arranger's side of the job exchange store: the index words, the store
// jobs and their pages as the hook left them, each page's settings summary
// and file names, the document names of "ZVMIJob.TMP", and the store's
// folders. Every locked operation holds the store lock (the store library's,
// shared with the hook) for its whole duration and fails (false or 0) when
// the lock cannot be had, so the next tick tries again.
//
// Where the files lie: the store list and the job files in the store folder
// (JobStore::tagFile, JobStore::storeFolder), page lists, page files,
// settings files and "ZVMIJob.TMP" in the per-user work folder
// (JobStore::jobCombine). A name taken from a file is opened only when it is
// a bare file name.
//
// Numbering: store jobs count every entry of every job file the store list
// names, from 1, empty names included; pages count the entries of a page
// list with a non-empty name. What was read of a file (a list file's entries,
// a page head's settings-file name, a settings record) is kept while the
// file's size and modification time stay the same (the hook only appends and
// never rewrites). Within one intake pass (BeginPass to EndPass) a file is
// looked at once: the pass works on that snapshot, and what the hook appends
// meanwhile is seen by the next pass (the intake counts the store jobs again
// after each pass). The store's mutex stays open for the reader's life and is
// waited for by each operation.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "spool/job_store.h"

namespace zv::arr {

// The summary of one page's settings, as the intake takes it.
struct JobPageInfo {
  uint16_t PaperSize = 0;
  uint16_t Orientation = 0;
  uint16_t LayoutFlags = 0;
  uint16_t NupKind = 0;
  uint16_t LayoutOrder = 0;
  uint16_t Resolution = 0;
  uint16_t ColorMode = 0;
  uint16_t DuplexKind = 0;
};

// Offsets of the settings file: signature, record head, the settings record.
constexpr size_t kSettingsFileHead = 20;
// The page head's settings-file name: from offset 924 to the head's end.
constexpr size_t kPageHeadNameSpace = 44;

class StoreReader {
 public:
  explicit StoreReader(const spl::JobStore& store);
  ~StoreReader();
  StoreReader(const StoreReader&) = delete;
  StoreReader& operator=(const StoreReader&) = delete;

  // Index words (locked). The getters give 0 when the file cannot be read.
  uint32_t GetStoreState();
  bool SetStoreState(uint32_t value);
  uint32_t GetStoreSpoolWord();
  bool SetStoreArrangerWord(uint32_t value);

  // Store jobs and pages (locked). Numbers from 1.
  int CountStoreJobs();
  bool GetStoreJobFileName(int job, std::string* name);
  int CountJobPages(int job);
  bool GetJobPageFileName(int job, int page, std::string* name);
  bool GetJobPageSettingsName(int job, std::string* name, int page);
  // The output is untouched when the page's settings-file name cannot be
  // found; a settings file that cannot be opened gives the summary of an
  // all-zero record and false.
  bool ReadJobPageInfo(int job, JobPageInfo* info, int page);
  bool GetStoreListEntry(int job, std::string* name);

  // "ZVMIJob.TMP" (locked). Keys compare without regard to case, within the
  // record's 32-byte key field.
  bool FindJobDocumentName(const char* key, char16_t* out, size_t outBytes);
  bool RemoveJobRecord(const char* key);

  // Folders (not locked).
  bool GetJobCombineFolder(std::string* out) const;
  bool GetStoreCommonFolder(std::string* out) const;
  bool GetStoreTagFilePath(std::string* out, size_t length) const;

  // An intake pass: every file is looked at again once (the resource module
  // too); until EndPass each file is looked at only once.
  void BeginPass() {
    resourceModule_.clear();
    ++pass_;
    inPass_ = true;
  }
  void EndPass() { inPass_ = false; }
  const spl::JobStore& store() const { return store_; }

 private:
  template <class T>
  struct Cached {
    spl::StoreFileStamp stamp;
    uint64_t pass = 0;  // the pass in which the stamp was last looked at
    bool ok = false;
    T value;
  };
  template <class T, class Parse>
  Cached<T>* Lookup(std::map<std::string, Cached<T>>& cache, const std::string& path, size_t limit, Parse parse);
  HANDLE Mutex();
  const std::vector<std::string>& List(const std::string& path);
  // The settings record of a settings file (7,420 bytes, zero beyond a short
  // file's end); null when the file cannot be read.
  const std::vector<uint8_t>* SettingsRecord(const std::string& path);
  // Store job n's page-list name (unlocked); false when there is none.
  bool FindStoreJob(int job, std::string* pageList);
  bool FindPage(int job, int page, std::string* pageFile);
  bool FindSettingsName(int job, int page, std::string* settings);
  bool ResourceModulePresent(const std::string& iniPath);

  const spl::JobStore& store_;
  HANDLE mutex_ = nullptr;
  uint64_t pass_ = 0;
  bool inPass_ = false;
  std::map<std::string, Cached<std::vector<std::string>>> lists_;
  std::map<std::string, Cached<std::string>> heads_;
  std::map<std::string, Cached<std::vector<uint8_t>>> records_;
  std::map<std::string, bool> resourceModule_;
  static const std::vector<std::string> kNoEntries;
};

// The user's LocalAppDataLow folder with a trailing backslash; false on failure.
bool GetLocalAppDataLowFolder(std::string* out);
// Creates the missing folders of a Windows path (owner-only, never through a
// link); false as soon as one creation fails, so a path whose last folder
// exists already gives false.
bool CreateDirectoryPath(const std::string& path);

}  // namespace zv::arr
