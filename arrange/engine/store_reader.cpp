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

uint32_t StoreReader::GetStoreState() { return spl::SplGetStoreWord(store_, 0).value_or(0); }
bool StoreReader::SetStoreState(uint32_t value) { return spl::SplSetStoreWord(store_, 0, value); }
uint32_t StoreReader::GetStoreSpoolWord() { return spl::SplGetStoreWord(store_, 1).value_or(0); }
bool StoreReader::SetStoreArrangerWord(uint32_t value) { return spl::SplSetStoreWord(store_, 2, value); }

const std::vector<std::string>& StoreReader::List(const std::string& path) {
  auto stamp = spl::StampOfStoreFile(path);
  if (!stamp || stamp->size == 0) {
    lists_.erase(path);
    return kNoEntries;  // a missing or empty file has no entries
  }
  auto it = lists_.find(path);
  if (it != lists_.end() && it->second.stamp == *stamp) return it->second.names;
  auto bytes = spl::ReadStoreFile(path);
  if (!bytes) {
    lists_.erase(path);
    return kNoEntries;
  }
  CachedList& c = lists_[path];
  c.stamp = *stamp;
  c.names = spl::WalkListFile(*bytes);
  return c.names;
}

bool StoreReader::FindStoreJob(int job, std::string* pageList) {
  if (job < 1) return false;
  int counter = 0;
  for (const std::string& jobFile : List(store_.tagFile)) {
    if (jobFile.empty() || !spl::IsPlainStoreName(jobFile)) continue;
    for (const std::string& entry : List(In(store_.storeFolder, jobFile))) {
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
  auto head = spl::ReadStoreFile(In(store_.jobCombine, pageFile), ph::kSize);
  if (!head || head->size() < ph::kSize) return false;
  const char* slot = reinterpret_cast<const char*>(head->data()) + ph::kSettingsFile;
  // NUL-terminated within the head: a name running to the head's end is damage.
  const size_t length = strnlen(slot, kPageHeadNameSpace);
  if (length == kPageHeadNameSpace) return false;
  std::string name(slot, length);
  if (!spl::IsPlainStoreName(name)) return false;
  *settings = std::move(name);
  return true;
}

int StoreReader::CountStoreJobs() {
  StoreLock lock(store_);
  if (!lock.held()) return 0;
  int counter = 0;
  for (const std::string& jobFile : List(store_.tagFile))
    if (!jobFile.empty() && spl::IsPlainStoreName(jobFile))
      counter += static_cast<int>(List(In(store_.storeFolder, jobFile)).size());
  return counter;
}

bool StoreReader::GetStoreJobFileName(int job, std::string* name) {
  StoreLock lock(store_);
  return lock.held() && name && FindStoreJob(job, name);
}

int StoreReader::CountJobPages(int job) {
  StoreLock lock(store_);
  std::string pageList;
  if (!lock.held() || !FindStoreJob(job, &pageList)) return 0;
  int n = 0;
  for (const std::string& entry : List(In(store_.jobCombine, pageList))) n += !entry.empty();
  return n;
}

bool StoreReader::GetJobPageFileName(int job, int page, std::string* name) {
  StoreLock lock(store_);
  return lock.held() && name && FindPage(job, page, name);
}

bool StoreReader::GetJobPageSettingsName(int job, std::string* name, int page) {
  StoreLock lock(store_);
  return lock.held() && name && FindSettingsName(job, page, name);
}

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
  StoreLock lock(store_);
  std::string settingsName;
  if (!lock.held() || !info || !FindSettingsName(job, page, &settingsName)) return false;
  std::vector<uint8_t> rec(jsr::kSize, 0);
  bool read = false;
  if (auto file = spl::ReadStoreFile(In(store_.jobCombine, settingsName), kSettingsFileHead + jsr::kSize)) {
    read = true;
    // A short file gives zero for the fields beyond its end.
    if (file->size() > kSettingsFileHead)
      std::memcpy(rec.data(), file->data() + kSettingsFileHead, file->size() - kSettingsFileHead);
  }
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

bool StoreReader::GetStoreListEntry(int job, std::string* name) {
  StoreLock lock(store_);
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
  StoreLock lock(store_);
  if (!lock.held()) return false;
  auto file = spl::ReadStoreFile(In(store_.jobCombine, spl::kJobRecordsFile));
  if (!file) return false;
  const std::string_view wanted(key, strnlen(key, spl::kJobRecordKeySize + 1));
  for (size_t off = 0; off + spl::kJobRecordSize <= file->size(); off += spl::kJobRecordSize) {
    const uint8_t* r = file->data() + off;
    if (!EqualsNoCase(RecordKey(r), wanted)) continue;
    size_t n = 0;
    while (n < spl::kJobRecordNameChars && le::get16(r, spl::kJobRecordKeySize + 2 * n)) ++n;
    if (outBytes < 2 * n + 2) return false;
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(le::get16(r, spl::kJobRecordKeySize + 2 * i));
    out[n] = 0;
    return true;
  }
  return false;
}

bool StoreReader::RemoveJobRecord(const char* key) {
  if (!key) return false;
  StoreLock lock(store_);
  if (!lock.held()) return false;
  const std::string path = In(store_.jobCombine, spl::kJobRecordsFile);
  auto file = spl::ReadStoreFile(path);
  if (!file || file->empty()) return false;
  const std::string_view wanted(key, strnlen(key, spl::kJobRecordKeySize + 1));
  std::vector<uint8_t> kept;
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
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '\\') continue;
    const std::string prefix = path.substr(0, i);
    if (prefix.empty() || prefix.back() == ':') continue;  // the root, a drive
    std::filesystem::path host = MapPath(std::string_view(prefix));
    if (host.empty()) return false;
    struct stat st;
    const bool last = i == path.size();
    if (!last && ::lstat(host.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;  // never through a link
      continue;
    }
    if (::mkdir(host.c_str(), 0700) != 0) return false;
  }
  return true;
}

}  // namespace zv::arr
