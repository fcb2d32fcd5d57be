/*
 * Answers questions about the jobs in the store by following a chain of files: the tag file names
 * list files, whose entries name page lists, whose entries name page files, whose heads name a
 * settings file. The calls that search this chain hold the store lock for one call at a time and
 * leave the walk to helpers that take no lock themselves. Lists, page heads and settings records
 * are cached by path and read again once their stamp changes. Names found in the files are tested
 * before they become part of a path.
 */
#include "arrange/engine/store_reader.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/module_table.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/page_head.h"

namespace zv::arr {

namespace jsr = spoolstream::jsr;
namespace ph = spoolstream::pagehead;
using spl::StoreLock;

const std::vector<std::string> StoreReader::kNoEntries;

namespace {

constexpr size_t kLayoutOrderWord = 684;  // order of the pages on a sheet

std::string In(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

// The record's key: at most 32 bytes, without its terminator.
std::string_view RecordKey(const uint8_t* record) {
  const char* k = reinterpret_cast<const char*>(record);
  return std::string_view(k, strnlen(k, spl::kJobRecordKeySize));
}

}  // namespace

// A word that cannot be read comes back as 0, so a caller cannot tell it from a stored 0.
uint32_t StoreReader::GetStoreState() { return spl::SplGetStoreWord(store_, 0).value_or(0); }
bool StoreReader::SetStoreState(uint32_t value) { return spl::SplSetStoreWord(store_, 0, value); }
uint32_t StoreReader::GetStoreSpoolWord() { return spl::SplGetStoreWord(store_, 1).value_or(0); }
bool StoreReader::SetStoreArrangerWord(uint32_t value) { return spl::SplSetStoreWord(store_, 2, value); }

StoreReader::StoreReader(const spl::JobStore& store) : store_(store), mutex_(spl::OpenStoreMutex(store)) {}

StoreReader::~StoreReader() {
  if (mutex_) CloseHandle(mutex_);
}

// Opens the mutex again if the constructor got none; the handle is then kept until the destructor.
HANDLE StoreReader::Mutex() {
  if (!mutex_) mutex_ = spl::OpenStoreMutex(store_);
  return mutex_;
}

// The cached value of a file while its stamp is unchanged (within a pass
// the stamp is looked at once); else the file is read anew (up to `limit`
// bytes) and parse makes the value of its bytes (false: the file is damaged).
// Null when the file is missing or cannot be read.
template <class T, class Parse>
StoreReader::Cached<T>* StoreReader::Lookup(std::map<std::string, Cached<T>>& cache, const std::string& path,
                                            size_t limit, Parse parse) {
  auto it = cache.find(path);
  if (it != cache.end()) {
    // Within a pass one look at the stamp is enough, so a file changed meanwhile shows only in the
    // next pass.
    if (inPass_ && it->second.pass == pass_) return &it->second;
    auto stamp = spl::StampOfStoreFile(path);
    if (stamp && it->second.stamp == *stamp) {
      it->second.pass = pass_;
      return &it->second;
    }
  }
  spl::StoreFileStamp stamp;
  auto bytes = spl::ReadStoreFile(path, limit, &stamp);
  if (!bytes) {
    if (it != cache.end()) cache.erase(it);
    return nullptr;
  }
  Cached<T>& c = cache[path];
  c.stamp = stamp;
  c.pass = pass_;
  // A damaged file is cached too, with ok false, and is not parsed again while its stamp stays the
  // same.
  c.ok = parse(*bytes, &c.value);
  return &c;
}

// The reference points into the cache. std::map keeps its elements in place on insertion, so
// FindStoreJob can go through the tag file's list while other lists are added. A missing file and
// an empty one look the same to the caller.
const std::vector<std::string>& StoreReader::List(const std::string& path) {
  auto* c = Lookup(lists_, path, SIZE_MAX, [](const std::vector<uint8_t>& bytes, std::vector<std::string>* names) {
    *names = spl::WalkListFile(bytes);  // an empty file has no entries
    return true;
  });
  return c && c->ok ? c->value : kNoEntries;
}

const std::vector<uint8_t>* StoreReader::SettingsRecord(const std::string& path) {
  auto* c = Lookup(records_, path, kSettingsFileHead + jsr::kSize,
                   [](const std::vector<uint8_t>& file, std::vector<uint8_t>* rec) {
                     // A short file gives zero for the fields beyond its end.
                     rec->assign(jsr::kSize, 0);
                     // The read limit is the head plus one record, so what follows the head fits
                     // into rec.
                     if (file.size() > kSettingsFileHead)
                       std::memcpy(rec->data(), file.data() + kSettingsFileHead, file.size() - kSettingsFileHead);
                     return true;
                   });
  return c && c->ok ? &c->value : nullptr;
}

// Jobs are numbered from 1 straight through all list files. With 2 entries in the first file and 3
// in the second, job 4 is the second entry of the second file.
bool StoreReader::FindStoreJob(int job, std::string* pageList) {
  if (job < 1) return false;
  int counter = 0;
  for (const std::string& jobFile : List(store_.tagFile)) {
    if (jobFile.empty() || !spl::IsPlainStoreName(jobFile)) continue;
    for (const std::string& entry : List(In(store_.storeFolder, jobFile))) {
      // An empty entry takes up a number but is no job; the check after the inner loop then ends
      // the search.
      if (++counter == job && !entry.empty()) {
        if (!spl::IsPlainStoreName(entry)) return false;
        *pageList = entry;
        return true;
      }
    }
    if (counter >= job) return false;
  }
  return false;
}

bool StoreReader::FindPage(int job, int page, std::string* pageFile) {
  std::string pageList;
  if (page < 1 || !FindStoreJob(job, &pageList)) return false;
  int n = 0;
  for (const std::string& entry : List(In(store_.jobCombine, pageList))) {
    // Empty entries do not count here, unlike in the job lists: of "a", "" and "b", page 2 is "b".
    if (entry.empty() || ++n != page) continue;
    if (!spl::IsPlainStoreName(entry)) return false;
    *pageFile = entry;
    return true;
  }
  return false;
}

bool StoreReader::FindSettingsName(int job, int page, std::string* settings) {
  std::string pageFile;
  if (!FindPage(job, page, &pageFile)) return false;
  const std::string path = In(store_.jobCombine, pageFile);
  auto* c = Lookup(heads_, path, ph::kSize, [](const std::vector<uint8_t>& head, std::string* name) {
    if (head.size() < ph::kSize) return false;
    // NUL-terminated within the head: a name running to the head's end is damage.
    const char* slot = reinterpret_cast<const char*>(head.data()) + ph::kSettingsFile;
    const size_t length = strnlen(slot, kPageHeadNameSpace);
    if (length == kPageHeadNameSpace) return false;
    name->assign(slot, length);
    return spl::IsPlainStoreName(*name);
  });
  if (!c || !c->ok) return false;
  *settings = c->value;
  return true;
}

// Counts empty entries as well, to agree with the numbering in FindStoreJob; the result is the
// highest number that can name a job.
int StoreReader::CountStoreJobs() {
  StoreLock lock(Mutex());
  if (!lock.held()) return 0;
  int counter = 0;
  for (const std::string& jobFile : List(store_.tagFile))
    if (!jobFile.empty() && spl::IsPlainStoreName(jobFile))
      counter += static_cast<int>(List(In(store_.storeFolder, jobFile)).size());
  return counter;
}

bool StoreReader::GetStoreJobFileName(int job, std::string* name) {
  StoreLock lock(Mutex());
  return lock.held() && name && FindStoreJob(job, name);
}

int StoreReader::CountJobPages(int job) {
  StoreLock lock(Mutex());
  std::string pageList;
  if (!lock.held() || !FindStoreJob(job, &pageList)) return 0;
  int n = 0;
  // Skips empty entries as FindPage does, so 1 to n are the page numbers it can reach.
  for (const std::string& entry : List(In(store_.jobCombine, pageList))) n += !entry.empty();
  return n;
}

bool StoreReader::GetJobPageFileName(int job, int page, std::string* name) {
  StoreLock lock(Mutex());
  return lock.held() && name && FindPage(job, page, name);
}

bool StoreReader::GetJobPageSettingsName(int job, std::string* name, int page) {
  StoreLock lock(Mutex());
  return lock.held() && name && FindSettingsName(job, page, name);
}

// The answer is kept for the life of the reader, without a stamp: a module added or removed later
// is not noticed.
bool StoreReader::ResourceModulePresent(const std::string& iniPath) {
  auto it = resourceModule_.find(iniPath);
  if (it != resourceModule_.end()) return it->second;
  // Loaded as a data file: its resources are read, its code never runs; the
  // module table refuses a value that is not a plain name in the INI's folder.
  HMODULE m = iniPath.empty() ? nullptr : LoadResourceModule(iniPath.c_str());
  if (m) FreeLibrary(m);
  return resourceModule_[iniPath] = m != nullptr;
}

bool StoreReader::ReadJobPageInfo(int job, JobPageInfo* info, int page) {
  StoreLock lock(Mutex());
  std::string settingsName;
  if (!lock.held() || !info || !FindSettingsName(job, page, &settingsName)) return false;
  static const std::vector<uint8_t> kZeroRecord(jsr::kSize, 0);
  // An unreadable record gives false but still fills *info, from zeros: the empty INI path has no
  // module, and so PaperSize becomes 9. When the settings name is not found, *info stays
  // untouched.
  const std::vector<uint8_t>* record = SettingsRecord(In(store_.jobCombine, settingsName));
  const bool read = record != nullptr;
  const std::vector<uint8_t>& rec = read ? *record : kZeroRecord;
  const uint8_t* r = rec.data();
  const char* ini = reinterpret_cast<const char*>(r + jsr::kIniPath);
  const std::string iniPath(ini, strnlen(ini, jsr::kIniPathSize));
  JobPageInfo out;
  out.PaperSize = ResourceModulePresent(iniPath) ? le::get16(r, jsr::kPaperCode) : 9;
  out.Orientation = le::get16(r, jsr::kOrientation);
  out.LayoutFlags = le::get16(r, jsr::kLayoutFlags);
  out.NupKind = le::get16(r, jsr::kLayoutKind);
  out.LayoutOrder = le::get16(r, kLayoutOrderWord);
  out.Resolution = le::get16(r, jsr::kResolutionX);
  out.ColorMode = (le::get32(r, jsr::kJobOptions2760) & 0x10000) ? 1 : le::get16(r, jsr::kColor);
  out.DuplexKind = le::get16(r, jsr::kDuplexWord688);
  *info = out;
  return read;
}

// Here the number is a position in the tag file, not the running number of FindStoreJob; the two
// agree as long as each list file holds one entry.
bool StoreReader::GetStoreListEntry(int job, std::string* name) {
  StoreLock lock(Mutex());
  if (!lock.held() || !name || job < 1) return false;
  const auto& tags = List(store_.tagFile);
  if (static_cast<size_t>(job) > tags.size()) return false;
  const std::string& entry = tags[static_cast<size_t>(job) - 1];
  if (entry.empty() || !spl::IsPlainStoreName(entry)) return false;
  *name = entry;
  return true;
}

bool StoreReader::FindJobDocumentName(const char* key, char16_t* out, size_t outBytes) {
  if (!key || !out) return false;
  StoreLock lock(Mutex());
  if (!lock.held()) return false;
  auto file = spl::ReadStoreFile(In(store_.jobCombine, spl::kJobRecordsFile));
  if (!file) return false;
  // Takes one character more than a record key can have, so an overlong key matches nothing
  // instead of matching by its first 32.
  const std::string_view wanted(key, strnlen(key, spl::kJobRecordKeySize + 1));
  for (size_t off = 0; off + spl::kJobRecordSize <= file->size(); off += spl::kJobRecordSize) {
    const uint8_t* r = file->data() + off;
    if (!EqualsNoCase(RecordKey(r), wanted)) continue;
    size_t n = 0;
    while (n < spl::kJobRecordNameChars && le::get16(r, spl::kJobRecordKeySize + 2 * n)) ++n;
    // The name is given in full or not at all: a 128-byte buffer takes 63 characters, since 2 * 63
    // + 2 = 128.
    if (outBytes < 2 * n + 2) return false;
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(le::get16(r, spl::kJobRecordKeySize + 2 * i));
    out[n] = 0;
    return true;
  }
  return false;
}

bool StoreReader::RemoveJobRecord(const char* key) {
  if (!key) return false;
  StoreLock lock(Mutex());
  if (!lock.held()) return false;
  const std::string path = In(store_.jobCombine, spl::kJobRecordsFile);
  auto file = spl::ReadStoreFile(path);
  if (!file || file->empty()) return false;
  const std::string_view wanted(key, strnlen(key, spl::kJobRecordKeySize + 1));
  std::vector<uint8_t> kept;
  // Every record with the key goes, and the file is rewritten even if none matched; the result is
  // then false.
  bool dropped = false;
  for (size_t off = 0; off + spl::kJobRecordSize <= file->size(); off += spl::kJobRecordSize) {
    const uint8_t* r = file->data() + off;
    if (EqualsNoCase(RecordKey(r), wanted))
      dropped = true;
    else
      kept.insert(kept.end(), r, r + spl::kJobRecordSize);
  }
  // A trailing partial record is dropped with the rewrite; a failed write
  // leaves the file as it was.
  return spl::ReplaceStoreFile(path, kept) && dropped;
}

// A folder longer than MAX_PATH - 1 characters is handed over cut off, and false says so.
bool StoreReader::GetJobCombineFolder(std::string* out) const {
  if (!out) return false;
  *out = store_.jobCombine.substr(0, MAX_PATH - 1);
  return out->size() == store_.jobCombine.size();
}

bool StoreReader::GetStoreCommonFolder(std::string* out) const {
  if (!out) return false;
  *out = store_.commonJobCombine.substr(0, MAX_PATH - 1);
  return out->size() == store_.commonJobCombine.size();
}

bool StoreReader::GetStoreTagFilePath(std::string* out, size_t length) const {
  // length includes the terminator, so a path of 259 characters needs 260; on false *out is
  // unchanged.
  if (!out || length < 1 || length > 0x7FFFFFFF || store_.jobEntryBase.size() >= length) return false;
  *out = store_.jobEntryBase;
  return true;
}

bool GetLocalAppDataLowFolder(std::string* out) {
  auto low = spl::LocalAppDataLowFolder();
  if (!low || !out) return false;
  *out = *low;
  return true;
}

bool CreateDirectoryPath(const std::string& path) {
  // Runs one step past the last character so that the full path is a prefix too: "C:\a\b" gives
  // "C:", which is skipped, then "C:\a" and "C:\a\b".
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\') continue;
    const std::string prefix = path.substr(0, i);
    if (prefix.empty() || prefix.back() == ':') continue;  // the root, a drive
    std::filesystem::path host = MapPath(std::string_view(prefix));
    if (host.empty()) return false;
    struct stat st;
    const bool last = i == path.size();
    // Parents may exist already, but the last folder must be new: mkdir fails on an existing one
    // and the result is false. lstat looks at a link itself, not at its target.
    if (!last && ::lstat(host.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;  // never through a link
      continue;
    }
    if (::mkdir(host.c_str(), 0700) != 0) return false;
  }
  return true;
}

}  // namespace zv::arr
