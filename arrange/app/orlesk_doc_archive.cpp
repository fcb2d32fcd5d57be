// The combined-job archive: a cabinet (one folder, MSZIP) of
// "attestation.tmp" (the start key), the node files of the combined job
// under their bare names in tree order, and "treeElement.tmp" (the 4-up
// order and one record per node), packed and unpacked in process.
//
// Every path is absolute (the current folder is never changed). A load
// unpacks the whole cabinet in one pass, into memory (and what does not fit
// there into a private staging folder of the work folder), and checks the
// key, the records and every name; only an archive that passes every check
// replaces the open combined job, and only then is CMB_FOLDER written.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "arrange/app/arranger_app.h"
#include "arrange/app/cj_archive.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/app/progress_bar.h"
#include "arrange/app/unpacked_files.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/page_preview.h"
#include "arrange/engine/settings_files.h"
#include "arrange/engine/work_files.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/cab/cab.h"
#include "platform/window/menu.h"
#include "spool/job_store.h"

namespace zv::arr {

namespace {

namespace fs = std::filesystem;

uint64_t VolumeFreeBytes(const fs::path& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return 0;
  return uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
}

ArchiveFreeSpaceFn g_freeSpace = &VolumeFreeBytes;

uint64_t FileSizeOf(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
}

bool WriteAll(FILE* f, const void* data, size_t n) { return n == 0 || std::fwrite(data, 1, n, f) == n; }

bool WriteListLine(FILE* list, std::u16string_view line) {
  const std::string text = U16ToMb(line) + "\r\n";
  return WriteAll(list, text.data(), text.size());
}

// A private folder of the work folder that is removed with everything in it
// when the load ends.
struct StagingFolder {
  explicit StagingFolder(const fs::path& work) {
    std::string templ = (work / "cjload.XXXXXX").string();
    if (::mkdtemp(templ.data())) path = templ;
  }
  ~StagingFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  fs::path path;
};

bool ReadFileBytes(const fs::path& p, std::string* out, size_t limit) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  out->clear();
  char buffer[4096];
  bool ok = true;
  while (out->size() < limit) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - out->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    out->append(buffer, size_t(n));
  }
  ::close(fd);
  return ok;
}

// The node files decompressed in memory are held until every check has
// passed, up to this many bytes in all; the rest goes through the staging
// folder.
constexpr uint64_t kHeldLoadBytes = uint64_t(128) << 20;

// Writes a loaded node file into the folder `dir`. Over the file of that
// name where it is a regular file of one link: written from its start and
// cut to the new length, so the kernel makes, frees and names no file (a
// load of the archive the open job was saved to, or of the quick archive,
// names the same files). Any other entry of the name (a link, a file of
// several links, another kind) is removed first, never followed nor written
// through, and the file made anew.
bool WriteLoadedFile(int dir, const std::string& name, std::span<const uint8_t> bytes) {
  int fd = ::openat(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1)) {
    ::close(fd);
    fd = -1;
    if (::unlinkat(dir, name.c_str(), 0) != 0) return false;
  } else if (fd < 0 && errno != ENOENT && ::unlinkat(dir, name.c_str(), 0) != 0) {
    return false;
  }
  const bool made = fd < 0;
  if (made) fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    ok = w > 0;
    if (ok) done += size_t(w);
  }
  if (ok && !made && uint64_t(st.st_size) > bytes.size()) ok = ::ftruncate(fd, off_t(bytes.size())) == 0;
  return ::close(fd) == 0 && ok;
}

// A job record, a page of a job and a page node are the only forms.
bool KnownForm(const TreeElementRecord& r) {
  return (r.kind == kRecordJob && r.inJob == 0) || (r.kind == kRecordPage && r.inJob <= 1);
}

// The settings check and the preview of a loaded page (the preview's result
// as MakePageBitmapFiles gives it), from the unpacked bytes where they are
// kept; every name written in CMB_FOLDER meanwhile is told to `unpacked`.
int CheckAndPreviewLoadedPage(const WorkFolder& cmb, const ArrangerContext& app, UnpackedFiles* unpacked,
                              CPageData* page) {
  const std::u16string first = page->FileNames().first, second = page->FileNames().second;
  if (app.ui) {
    if (const std::span<const uint8_t>* settings = unpacked->Find(first)) {
      std::vector<uint8_t> rewritten;
      CheckPrintSettings(cmb, *app.ui, page, *settings, &rewritten);
      if (!rewritten.empty()) unpacked->Rewritten(first, std::move(rewritten));
    } else {
      CheckPrintSettings(cmb, *app.ui, page);
      unpacked->Written(first);
    }
  }
  const std::span<const uint8_t>* settings = unpacked->Find(first);
  const std::span<const uint8_t>* records = unpacked->Find(second);
  const int made = settings && records ? MakePageBitmapFiles(cmb, app, page, PageFileBytes{*settings, *records})
                                       : MakePageBitmapFiles(cmb, app, page);
  for (const std::u16string& written : {PreviewFileName(second), std::u16string(TEMP_PAGE_FILE)})
    unpacked->Written(written);
  return made;
}

}  // namespace

ArchiveFreeSpaceFn SetArchiveFreeSpaceProbe(ArchiveFreeSpaceFn probe) {
  const ArchiveFreeSpaceFn before = g_freeSpace;
  g_freeSpace = probe ? probe : &VolumeFreeBytes;
  return before;
}

uint64_t ArchiveFreeSpace(const fs::path& folder) { return g_freeSpace(folder); }

void COrleskDoc::ArchiveMessage(UINT id) const {
  const std::u16string text = app_.ui ? app_.ui->GetString(id) : std::u16string();
  const std::u16string title = app_.ui ? app_.ui->GetString(10000) : std::u16string();
  MessageBoxW(app_.mainWindow, text.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
}

std::u16string COrleskDoc::UiText(UINT id) const { return app_.ui ? app_.ui->GetString(id) : std::u16string(); }

bool COrleskDoc::CheckArchiveFile(const std::u16string& path, bool forWriting) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && forWriting && (attributes & FILE_ATTRIBUTE_READONLY)) {
    ArchiveMessage(10053);
    return false;
  }
  DWORD error = ERROR_FILE_INVALID;  // a folder is no archive
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    HANDLE h = CreateFileW(path.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return true;
    }
    error = GetLastError();
  }
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      if (forWriting) return true;
      ArchiveMessage(10056);
      return false;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      ArchiveMessage(10054);
      if (ini_) archivePath = ini_->defPath;
      return false;
    case ERROR_FILE_INVALID:
    case ERROR_INVALID_DATA:
    case ERROR_BAD_FORMAT:
      ArchiveMessage(10055);
      return false;
    case ERROR_DISK_FULL:
      ArchiveMessage(10057);
      return false;
    default:
      ArchiveMessage(forWriting ? 10051 : 10052);
      return false;
  }
}

size_t COrleskDoc::CountTreeElementRecords(std::span<const uint8_t> treeFile) {
  return treeFile.size() < kTreeElementHeadSize ? 0 : (treeFile.size() - kTreeElementHeadSize) / kTreeElementRecordSize;
}

bool COrleskDoc::WriteTreeElementFile(CMultiTree* tree, HTREEITEM first, FILE* list, FILE* treeFile,
                                      const char16_t* caption) {
  if (!job_ || !list || !treeFile) return false;
  if (progress && app_.mainWindow) {
    progress->SetText(UiText(10008).c_str());
    if (caption) progress->SetText(caption);
  }
  uint8_t head[kTreeElementHeadSize];
  for (size_t i = 0; i < sizeof head; ++i) head[i] = uint8_t(job_->GetFourPageOrderValue() >> (8 * i));
  bool ok = WriteAll(treeFile, head, sizeof head);
  uint8_t bytes[kTreeElementRecordSize];
  auto put = [&](const TreeElementRecord& r) {
    std::vector<std::u16string> lines;
    AppendListLines(r, &lines);
    for (const std::u16string& l : lines) ok = ok && WriteListLine(list, l);
    EncodeTreeElementRecord(r, bytes);
    ok = ok && WriteAll(treeFile, bytes, sizeof bytes);
  };
  const HWND h = tree && tree->Hwnd() ? tree->Hwnd() : nullptr;
  // The root's children in order: the top-level nodes whatever the root's
  // expansion; the pages come from the model, so a collapsed job gives the
  // same records as an expanded one.
  for (HTREEITEM item = first; h && item && ok;
       item = reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
    COrleskData* node = job_->FindNode(KeyOf(item));
    if (!node) continue;
    if (node->GetType() == kJobNode) {
      const auto* j = static_cast<const CJobData*>(node);
      put(JobRecord(*j));
      for (const CPageData* p = j->GetFirstPage(); p && ok; p = CJobData::Next(p)) {
        put(PageRecord(*p, true));
        if (progress) progress->StepIt();
      }
    } else {
      put(PageRecord(*static_cast<const CPageData*>(node), false));
      if (progress) progress->StepIt();
    }
  }
  return ok;
}

bool COrleskDoc::SaveCombinedJobArchive(const std::u16string& folder, const std::u16string& name, CMultiTree* tree,
                                        const char16_t* caption) {
  if (folder.empty() || name.empty() || !tree || !job_) return false;
  if (!CheckArchiveFile(folder + u"\\" + name, true)) return false;
  // The cabinet is made in the work folder under the archive's name, which
  // must therefore be a name of its own there.
  if (!IsBareArchiveName(name)) {
    ArchiveMessage(10054);
    return false;
  }
  const std::u16string workWin = WorkFolderPath();
  const fs::path work = workWin.empty() ? fs::path() : MapPath(std::u16string_view(workWin));
  std::error_code ec;
  if (work.empty() || !fs::is_directory(work, ec)) return false;
  const fs::path listPath = work / U16ToMb(kCabFileList, CP_UTF8);
  const fs::path treePath = work / U16ToMb(kTreeElementFile, CP_UTF8);
  const fs::path keyPath = work / U16ToMb(kAttestationFile, CP_UTF8);

  FILE* list = std::fopen(listPath.c_str(), "wb");
  FILE* treeFile = std::fopen(treePath.c_str(), "wb");
  ::unlink(keyPath.c_str());
  FILE* key = std::fopen(keyPath.c_str(), "wbx");
  const std::string keyText = U16ToMb(app_.key);
  bool ok = list && treeFile && key && WriteAll(key, keyText.data(), keyText.size());
  if (key && std::fclose(key) != 0) ok = false;
  ok = ok && WriteListLine(list, kAttestationFile);
  auto closeLists = [&] {
    bool closed = true;
    if (list && std::fclose(list) != 0) closed = false;
    if (treeFile && std::fclose(treeFile) != 0) closed = false;
    list = treeFile = nullptr;
    return closed;
  };
  if (!ok) {
    closeLists();
    return false;
  }

  const int pages = CountPages(job_.get());
  const int tail = pages / 10 + 1;
  std::unique_ptr<CProgressBar> bar;
  if (app_.mainWindow) {
    const std::u16string fallback = UiText(10070);
    bar = std::make_unique<CProgressBar>(app_.mainWindow, caption ? caption : fallback.c_str(), pages + tail, 1,
                                         false, 0, 18);
    if (!bar->Window()) {
      closeLists();
      return false;
    }
    progress = bar.get();
  }
  auto finish = [&](bool result, UINT message) {
    if (message) ArchiveMessage(message);
    progress = nullptr;
    bar.reset();
    return result;
  };

  const HWND h = tree->Hwnd();
  const HTREEITEM root = tree->GetRootItem();
  const HTREEITEM first = h && root ? reinterpret_cast<HTREEITEM>(SendMessageW(
                                          h, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)))
                                    : nullptr;
  ok = WriteTreeElementFile(tree, first, list, treeFile, caption);
  ok = ok && WriteListLine(list, kTreeElementFile);
  if (!closeLists() || !ok) return finish(false, 10051);

  // The list again: what goes in, and the room it needs.
  std::string listText;
  if (!ReadFileBytes(listPath, &listText, size_t(64) << 20)) return finish(false, 10051);
  std::vector<std::pair<std::u16string, fs::path>> files;
  std::set<std::u16string> packed;
  uint64_t need = 0;
  for (size_t at = 0; at < listText.size();) {
    size_t end = listText.find('\n', at);
    if (end == std::string::npos) end = listText.size();
    std::string line = listText.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::u16string wide = MbToU16(line);
    const fs::path source = MapPath(std::u16string_view(workWin + u"\\" + wide));
    need += FileSizeOf(source);
    // Two nodes may name one file (a job's settings file is its first
    // page's): a cabinet holds a name once, and the load unpacks it once
    // for every node that names it.
    if (packed.insert(std::u16string(ListLineName(wide))).second)
      files.emplace_back(std::u16string(ListLineName(wide)), source);
  }
  if (need > ArchiveFreeSpace(work)) return finish(false, 10051);

  const fs::path cabinet = work / U16ToMb(name, CP_UTF8);
  if (!zv::cab::Create(cabinet, files, zv::cab::Compression::MSZIP)) return finish(false, 10051);

  const uint64_t size = FileSizeOf(cabinet);
  const std::u16string targetFolder = folder.back() == u'\\' ? folder : folder + u"\\";
  const std::u16string target = targetFolder + name;
  const fs::path hostTarget = MapPath(std::u16string_view(target));
  if (hostTarget.empty()) return finish(false, 10054);
  const uint64_t room = ArchiveFreeSpace(hostTarget.parent_path()) + FileSizeOf(hostTarget);
  if (size > room) return finish(false, 10057);
  if (!CopyFileW(ToWindowsPath(cabinet).c_str(), target.c_str(), FALSE)) return finish(false, 10051);
  ::unlink(cabinet.c_str());
  for (int i = 0; i < tail; ++i)
    if (progress) progress->StepIt();
  ::unlink(listPath.c_str());
  ::unlink(treePath.c_str());
  return finish(true, 0);
}

bool COrleskDoc::LoadCombinedJobArchive(const std::u16string& folder, const std::u16string& name, CMultiTree* tree,
                                        const char16_t* caption) {
  if (folder.empty() || name.empty() || !tree || !job_) return false;
  const std::u16string full = folder + u"\\" + name;
  if (!CheckArchiveFile(full, false)) return false;
  const std::u16string workWin = WorkFolderPath();
  const fs::path work = workWin.empty() ? fs::path() : MapPath(std::u16string_view(workWin));
  std::error_code ec;
  if (work.empty() || !fs::is_directory(work, ec) || !app_.store) return false;
  const fs::path cabinet = MapPath(std::u16string_view(full));

  // One reading of the cabinet: its names checked first (nothing is written
  // for a cabinet holding any name other than the two lists and bare
  // names), then every file unpacked (below), and the bytes kept for the
  // checks and previews.
  StagingFolder staging(work);
  if (staging.path.empty()) {
    ArchiveMessage(10052);
    return false;
  }
  std::set<std::u16string> present;
  UINT refusal = 0;
  UnpackedFiles unpacked;
  auto allowed = [](const std::u16string& name) {
    return name == kAttestationFile || name == kTreeElementFile || IsBareArchiveName(name);
  };
  zv::cab::IterateHooks hooks;
  hooks.listed = [&](const std::vector<zv::cab::Entry>& entries) {
    for (const zv::cab::Entry& e : entries) {
      if (!allowed(e.name)) {
        refusal = 10055;
        return false;
      }
      present.insert(e.name);
    }
    if (!present.count(kAttestationFile)) refusal = 10058;
    return refusal == 0;
  };
  // The two lists are only read: decompressed in memory, they are held here
  // and never written anywhere. So are the node files, up to kHeldLoadBytes
  // in all: they are written into CMB_FOLDER once every check has passed,
  // and a refused archive writes nothing. Files past that amount (and every
  // file of a cabinet that goes through the cabinet layer's temporary
  // folder) are unpacked into the staging folder.
  zv::cab::HeldBytes keyHeld, treeHeld;
  std::set<std::u16string> handed;
  std::map<std::u16string, zv::cab::HeldBytes> held;  // node files held only, by name
  std::set<std::u16string> unpackedNames;
  uint64_t heldBytes = 0;
  bool lastHandOnly = false;
  auto isList = [](const zv::cab::Entry& e) { return e.name == kAttestationFile || e.name == kTreeElementFile; };
  hooks.handOnly = [&](const zv::cab::Entry& e) {
    lastHandOnly = isList(e) || (e.size <= kHeldLoadBytes - std::min(heldBytes, kHeldLoadBytes));
    if (lastHandOnly && !isList(e)) heldBytes += e.size;
    return lastHandOnly;
  };
  hooks.written = [&](const zv::cab::Entry& e, const zv::cab::HeldBytes& bytes) {
    if (!isList(e)) {
      // Of a name met twice the last is loaded, as it would be unpacked
      // over the first, and read from CMB_FOLDER.
      if (unpackedNames.insert(e.name).second)
        unpacked.Keep(e.name, bytes);
      else
        unpacked.Written(e.name);
      if (lastHandOnly)
        held[e.name] = bytes;
      else
        held.erase(e.name);
      return;
    }
    // Of a name met twice the first is read, as of every kept file.
    if (handed.insert(e.name).second) (e.name == kAttestationFile ? keyHeld : treeHeld) = bytes;
  };
  const bool done = zv::cab::Iterate(
      cabinet,
      [&](const zv::cab::Entry& e, fs::path* target) -> UINT {
        if (!allowed(e.name)) return FILEOP_ABORT;
        *target = staging.path / U16ToMb(e.name, CP_UTF8);
        return FILEOP_DOIT;
      },
      nullptr, nullptr, hooks);
  if (!done) {
    ArchiveMessage(refusal ? refusal : 10052);
    return false;
  }
  // A list's bytes (up to `limit` of them): kept from the unpacking, else
  // read from the staging folder into *read; false when it cannot be read.
  auto listBytes = [&](const char16_t* list, size_t limit, std::string* read, std::string_view* out) {
    if (handed.count(list)) {
      const std::span<const uint8_t> kept = (list == std::u16string_view(kAttestationFile) ? keyHeld : treeHeld).bytes;
      *out = std::string_view(reinterpret_cast<const char*>(kept.data()), std::min(kept.size(), limit));
      return true;
    }
    if (!ReadFileBytes(staging.path / U16ToMb(list, CP_UTF8), read, limit)) return false;
    *out = *read;
    return true;
  };

  // The key: at most 259 characters, equal to the running program's.
  std::string keyRead;
  std::string_view key;
  if (!listBytes(kAttestationFile, kRecordTextMax, &keyRead, &key)) {
    ArchiveMessage(10058);
    return false;
  }
  if (key.empty() || key != U16ToMb(app_.key)) {
    ArchiveMessage(10059);
    return false;
  }

  // The records: a whole number of them after the head, every one of a
  // known form, every name bare and unpacked.
  std::string treeRead;
  std::string_view treeList;
  if (!present.count(kTreeElementFile) || !listBytes(kTreeElementFile, SIZE_MAX, &treeRead, &treeList)) {
    ArchiveMessage(10055);
    return false;
  }
  const auto* tree8 = reinterpret_cast<const uint8_t*>(treeList.data());
  const size_t bytes = treeList.size();
  size_t count = CountTreeElementRecords(std::span<const uint8_t>(tree8, bytes));
  bool valid = bytes >= kTreeElementHeadSize && bytes == kTreeElementHeadSize + count * kTreeElementRecordSize;
  if (!valid) count = 0;
  const uint32_t order = valid ? uint32_t(tree8[0]) | uint32_t(tree8[1]) << 8 | uint32_t(tree8[2]) << 16 |
                                     uint32_t(tree8[3]) << 24
                               : 0;
  std::vector<TreeElementRecord> records;
  records.reserve(count);
  for (size_t i = 0; i < count; ++i)
    records.push_back(DecodeTreeElementRecord(tree8 + kTreeElementHeadSize + i * kTreeElementRecordSize));
  std::set<std::u16string> named;
  bool haveJob = false;
  for (const TreeElementRecord& r : records) {
    if (!valid) break;
    valid = KnownForm(r);
    if (r.kind == kRecordJob) haveJob = true;
    if (!valid || (r.inJob && !haveJob)) continue;  // a page before any job is passed by
    for (const std::u16string* n : {&r.first, &r.second}) {
      if (n->empty()) continue;
      valid = valid && IsBareArchiveName(*n) && present.count(*n);
      named.insert(*n);
    }
  }
  if (!valid) {
    ArchiveMessage(10055);
    return false;
  }

  // Room for the node files written from memory, as unpacking them beside
  // the open job's files would need: a load that cannot have it is refused
  // before anything is written.
  uint64_t need = 0;
  for (const std::u16string& n : named)
    if (const auto h = held.find(n); h != held.end()) need += h->second.bytes.size();
  if (need > ArchiveFreeSpace(work)) {
    ArchiveMessage(10057);
    return false;
  }

  // Everything checked: the open combined job goes, the archived one comes.
  // Each named file held in memory is written over the open job's file of
  // its name, or over one of its work files to spare (below), or made anew;
  // a file of the staging folder is renamed in; all relative to descriptors
  // of the folders (CMB_FOLDER opened without following a link). Then every
  // other work file of CMB_FOLDER goes, as emptying it removes them. A
  // failure here leaves the combined job empty, as New does.
  ClearCombinedJobNodes(tree);
  const WorkFolder cmb(app_.store->jobCombine);
  const fs::path cmbHost = MapPath(std::u16string_view(cmb.Path()));
  bool placed = cmb.Create();
  const int to = placed ? ::open(cmbHost.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
  int from = -1;
  placed = to >= 0;
  std::set<std::string> keep, there;
  for (const std::u16string& n : named) keep.insert(U16ToMb(n, CP_UTF8));
  // The open job's work files that no node of the archive names go anyway:
  // a file from memory whose name is not there takes one of them, renamed
  // to its name and written over, so that the kernel makes and frees no
  // file for it either.
  std::vector<std::string> spares = placed ? ListWorkFiles(to, &there) : std::vector<std::string>();
  spares.erase(std::remove_if(spares.begin(), spares.end(), [&](const std::string& f) { return keep.count(f) != 0; }),
               spares.end());
  for (const std::u16string& n : named) {
    if (!placed) break;
    const std::string host = U16ToMb(n, CP_UTF8);
    if (const auto h = held.find(n); h != held.end()) {
      if (!there.count(host) && !spares.empty()) {
        if (::renameat(to, spares.back().c_str(), to, host.c_str()) != 0) {
          placed = false;
          break;
        }
        spares.pop_back();
      }
      placed = WriteLoadedFile(to, host, h->second.bytes);
      continue;
    }
    if (from < 0) from = ::open(staging.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    placed = from >= 0 && ::renameat(from, host.c_str(), to, host.c_str()) == 0;
  }
  if (from >= 0) ::close(from);
  if (to >= 0) ::close(to);
  RemoveWorkFiles(cmbHost, placed ? &keep : nullptr);
  if (!placed) {
    ArchiveMessage(10052);
    return false;
  }

  std::unique_ptr<CProgressBar> bar;
  if (app_.mainWindow) {
    const std::u16string fallback = UiText(10070);
    bar = std::make_unique<CProgressBar>(app_.mainWindow, caption ? caption : fallback.c_str(), int(count), 1, false,
                                         0, 18);
    const std::u16string loading = UiText(10009);
    bar->SetText(caption ? caption : loading.c_str());
  }
  job_->SetFourPageOrder(order == 2 ? 2 : 0);
  const uint64_t rootKey = KeyOf(tree->GetRootItem());
  const bool duplex = app_.duplexCapable != 0;
  CJobData* current = nullptr;
  for (TreeElementRecord r : records) {
    if (!duplex) {
      r.duplex = 0;
      r.pageFlags &= ~(kPageLinked | kPageSheetMark);
    }
    JobSettings s;
    s.documentName = r.documentName;
    s.pageCount = r.kind == kRecordJob ? r.pageCount : 0;
    s.pageNumber = r.kind == kRecordJob ? 0 : r.pageNumber;
    s.optionByte = r.optionByte;
    s.pagesPerSheet = r.pagesPerSheet;
    s.resolution = r.resolution;
    s.layoutOrder = r.layoutOrder;
    s.colorMode = r.colorMode;
    s.paperSize = r.paperSize;
    s.orientation = r.orientation;
    s.duplex = r.duplex;
    s.rotation = r.rotation;
    s.rotationFlag = r.rotationFlag;
    s.modified = r.modified;
    s.pageFlags = r.pageFlags;
    s.nodeFlags = r.nodeFlags;
    s.paperSource = 263;
    s.copies = 1;
    JobFileNames names{r.first, r.second, u""};
    if (r.kind == kRecordJob) {
      current = new CJobData(&s, &names);
      job_->InsertNode(kJobNode, current, rootKey, true);
    } else if (r.inJob) {
      if (current) {
        CPageData scratch(s, names);
        if (CheckAndPreviewLoadedPage(cmb, app_, &unpacked, &scratch) == 0) names.third = scratch.GetPreviewName();
        current->AppendPage(&s, &names);
      }
    } else {
      auto* page = new CPageData(s, names);
      job_->InsertNode(kPageNode, page, rootKey, true);
      CheckAndPreviewLoadedPage(cmb, app_, &unpacked, page);
    }
    if (bar) bar->StepIt();
  }
  return true;
}

std::u16string COrleskDoc::QuickArchiveFolder() const {
  const std::u16string work = WorkFolderPath();
  return work.empty() ? work : work + u"\\" + kStoredJobFolder;
}

bool COrleskDoc::SaveQuickArchive(const std::u16string& folder, const std::u16string& name, CMultiTree* tree) {
  if (folder.empty() || !tree) return false;
  std::error_code ec;
  fs::create_directories(MapPath(std::u16string_view(folder)), ec);
  const std::u16string caption = UiText(10065);
  return SaveCombinedJobArchive(folder, name, tree, caption.empty() ? nullptr : caption.c_str());
}

bool COrleskDoc::LoadQuickArchive(const std::u16string& folder, const std::u16string& name, CMultiTree* tree) {
  if (folder.empty() || !tree) return false;
  const std::u16string caption = UiText(10066);
  return LoadCombinedJobArchive(folder, name, tree, caption.empty() ? nullptr : caption.c_str());
}

}  // namespace zv::arr
