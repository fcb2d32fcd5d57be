// The document's operations on the work folder and on files. Every path is
// absolute: the process's current folder is never changed (the spooler
// hook's playback thread runs in this process during a print). Deletions
// remove a link itself and never what it points to.
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "arrange/app/arranger_app.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/engine/work_files.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "platform/sync/process.h"
#include "platform/window/commdlg.h"
#include "spool/job_store.h"

namespace zv::arr {

namespace {

namespace fs = std::filesystem;

constexpr size_t kPathChars = 260;  // the callers' path buffers, terminator included

// A regular file's bytes into an open descriptor; the source is never
// opened through a link.
bool CopyInto(const fs::path& source, int out) {
  const int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  // The type is checked on the open descriptor and not on the path, so the file checked is the one
  // that is read.
  bool ok = ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
  std::vector<char> buffer(1 << 16);
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes is the end of the file and means success; a negative count here is a read error
    // other than EINTR.
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    // A write may take fewer bytes than asked: of 65536 read, a first write of 40000 leaves done
    // at 40000, and the next one asks for the remaining 25536.
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      // A write of zero bytes counts as a failure, since the loop would otherwise repeat without
      // getting on.
      ok = w > 0;
      if (ok) done += w;
    }
  }
  ::close(in);
  return ok;
}

// FNM_PERIOD is not set, so a leading dot gets no special treatment: ".bmp" matches "*.bmp".
bool NameMatches(const char* name, const char* pattern) { return ::fnmatch(pattern, name, FNM_CASEFOLD) == 0; }

// The work files that emptying CMB_FOLDER removes: "*.bmp", "*.tmp" and
// "*.zcj" in any letter case.
bool IsClearedWorkFile(const char* name) {
  return NameMatches(name, "*.bmp") || NameMatches(name, "*.tmp") || NameMatches(name, "*.zcj");
}

// Makes a new temporary file in `folder`, fills it from `sourcePath` and puts its bare name into
// *name. On failure *name and *newOut keep their values, while *sourceOut is set in each case.
// kCopyNoName means that no target could be made, kCopyFailed that the bytes did not get into it.
int Copy(const std::u16string& sourcePath, const std::u16string& folder, const std::u16string& prefix,
         std::u16string* name, std::u16string* sourceOut, std::u16string* newOut) {
  // The longest path handed out has 259 characters, which leaves room for the terminator. A longer
  // source gives an empty *sourceOut here and kCopyFailed below.
  if (sourceOut) *sourceOut = sourcePath.size() < kPathChars ? sourcePath : std::u16string();
  std::string made;
  const int out = spl::CreateStoreTempFile(U16ToMb(folder), U16ToMb(prefix.substr(0, 3)).c_str(), &made);
  if (out < 0) return kCopyNoName;
  const bool copied = sourcePath.size() < kPathChars && CopyInto(MapPath(std::u16string_view(sourcePath)), out);
  // The result of the close counts too, because some file systems report a failed write only then.
  const bool closed = ::close(out) == 0;
  std::u16string path = MbToU16(made);
  if (!copied || !closed) {
    // The new name is given back: nothing is left under it.
    ::unlink(MapPath(std::string_view(made)).c_str());
    return kCopyFailed;
  }
  // The full path has to be handed out before KeepFileName cuts `path` down to the bare name.
  if (newOut) *newOut = path;
  COrleskDoc::KeepFileName(&path);
  *name = path;
  return 0;
}

}  // namespace

// Without a store the result is empty, which the functions here that take or fetch this folder
// treat as nothing to do.
std::u16string COrleskDoc::WorkFolderPath() const {
  return app_.store ? MbToU16(app_.store->jobCombine) : std::u16string();
}

// Returns the names to be cleared; `all`, when given, receives each entry read, "." and ".."
// included. `dir` stays open and belongs to the caller, but it shares its read position with the
// duplicate, so it must not have been read before.
std::vector<std::string> COrleskDoc::ListWorkFiles(int dir, std::set<std::string>* all) {
  // One pass over the folder for the three kinds ("*.bmp", "*.tmp", "*.zcj",
  // any letter case); a folder of such a name is not one.
  const int scan = ::dup(dir);
  // fdopendir takes over the descriptor it is given, and closedir closes it. Working on a
  // duplicate keeps `dir` usable for the fstatat below and the caller's unlinkat.
  DIR* d = scan >= 0 ? ::fdopendir(scan) : nullptr;
  // A failed fdopendir has not taken the descriptor over, so it is closed here.
  if (!d && scan >= 0) ::close(scan);
  std::vector<std::string> names;
  while (dirent* e = d ? ::readdir(d) : nullptr) {
    if (all) all->insert(e->d_name);
    if (e->d_type == DT_DIR || !IsClearedWorkFile(e->d_name)) continue;
    struct stat st {};
    // Some file systems report DT_UNKNOWN, and only then is the entry looked up. Links are not
    // followed, so a link to a folder is listed like a file.
    if (e->d_type != DT_UNKNOWN || (::fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)))
      names.emplace_back(e->d_name);
  }
  if (d) ::closedir(d);
  return names;
}

// Names in `keep` stay, compared with exact letter case although the patterns ignore it; null
// keeps nothing. The list is complete before the first removal, so the folder does not change
// while it is read. A removal that fails is passed over.
void COrleskDoc::RemoveWorkFiles(const fs::path& folder, const std::set<std::string>* keep) {
  // The folder itself must not be a link: opened without following one.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  // The removals relative to the folder (unlinkat refuses a folder too).
  for (const std::string& n : ListWorkFiles(dir, nullptr))
    if (!keep || !keep->count(n)) ::unlinkat(dir, n.c_str(), 0);
  ::close(dir);
}

// The files must go before the rmdir, which fails on a folder that is not empty. The nodes are
// cleared even when there is no store and so no folder.
void COrleskDoc::ClearWorkFolder(CMultiTree* tree) {
  const std::u16string work = WorkFolderPath();
  if (!work.empty()) {
    const fs::path folder = MapPath(std::u16string_view(work + u"\\" + kCmbFolderName));
    RemoveWorkFiles(folder, nullptr);
    // Only an empty folder goes; a folder with other files stays.
    ::rmdir(folder.c_str());
  }
  ClearCombinedJobNodes(tree);
}

// Finds the nodes through the top-level tree items, whose handles are the node keys. Without a
// tree window no node is deleted, but the page order is still reset.
void COrleskDoc::ClearCombinedJobNodes(CMultiTree* tree) {
  if (!job_) return;
  if (tree && tree->Hwnd()) {
    const HWND h = tree->Hwnd();
    const HTREEITEM root = tree->GetRootItem();
    // Only the node is deleted in the loop; the item `c` is left in the tree because the step to
    // the next sibling starts from it.
    for (HTREEITEM c = root ? reinterpret_cast<HTREEITEM>(
                                  SendMessageW(h, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)))
                            : nullptr;
         c; c = reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(c))))
      job_->DeleteNode(KeyOf(c));
  }
  job_->SetFourPageOrder(0);
}

// Source and copy both lie in CMB_FOLDER. *name is the source on entry and the copy on success;
// with an empty folder the result is 0 and *name is unchanged.
int COrleskDoc::CopyWithinWorkFolder(const std::u16string& folder, std::u16string* name, std::u16string* sourcePath,
                                     std::u16string* newPath, const std::u16string& prefix) {
  if (!name || folder.empty()) return 0;
  const std::u16string cmb = folder + u"\\" + kCmbFolderName;
  return Copy(cmb + u"\\" + *name, cmb, prefix, name, sourcePath, newPath);
}

// Unlike CopyWithinWorkFolder, this reads from the work folder itself and writes into CMB_FOLDER,
// which CopyFilesIntoCmbFolder creates beforehand.
int COrleskDoc::CopyIntoWorkFolder(const std::u16string& folder, std::u16string* name, std::u16string* sourcePath,
                                   std::u16string* newPath) {
  if (!name || folder.empty()) return 0;
  return Copy(folder + u"\\" + *name, folder + u"\\" + kCmbFolderName, PREFIX_CMB, name, sourcePath, newPath);
}

// Only a refused removal is an error. A file already missing gives 0, so DeleteCmbFiles goes on to
// the next slot. The name is joined as it is; DeleteCmbFiles checks it with IsBareWorkName first.
int COrleskDoc::DeleteWorkFile(const std::u16string& folder, const std::u16string& name, std::u16string* path) {
  if (folder.empty() || name.empty()) return 0;
  const std::u16string full = folder + u"\\" + kCmbFolderName + u"\\" + name;
  if (path) *path = full.size() < kPathChars ? full : std::u16string();
  if (::unlink(MapPath(std::u16string_view(full)).c_str()) != 0 && (errno == EACCES || errno == EPERM))
    return kDeleteDenied;
  return 0;
}

// Returns the number of characters cut: "C:\a\b.tmp" becomes "b.tmp" and gives 5. Without a
// backslash the path stays whole and the result is 0.
size_t COrleskDoc::KeepFileName(std::u16string* path) {
  if (!path) return 0;
  const size_t slash = path->rfind(u'\\');
  if (slash == std::u16string::npos) return 0;
  path->erase(0, slash + 1);
  return slash + 1;
}

// Wildcards count only in the part behind the last backslash, and folders never match.
int COrleskDoc::FileExists(const std::u16string& pattern) {
  if (pattern.empty()) return 0;
  const size_t slash = pattern.rfind(u'\\');
  const std::u16string last = slash == std::u16string::npos ? pattern : pattern.substr(slash + 1);
  const fs::path host = MapPath(std::u16string_view(pattern));
  std::error_code ec;
  // The link itself is looked at for existence, so a dangling link gives 1, while a link to a
  // folder gives 0.
  if (last.find_first_of(u"*?") == std::u16string::npos)
    return fs::exists(fs::symlink_status(host, ec)) && !fs::is_directory(host, ec) ? 1 : 0;
  if (slash == std::u16string::npos) return 0;
  const std::string want = U16ToMb(last, CP_UTF8);
  // A folder that can't be opened sets `ec` and yields an empty range, so the result is 0.
  for (const auto& e : fs::directory_iterator(MapPath(std::u16string_view(pattern).substr(0, slash)), ec))
    if (!e.is_directory(ec) && NameMatches(e.path().filename().c_str(), want.c_str())) return 1;
  return 0;
}

// Gives 0 when the program ended by itself, -1 for a relative path, -2 when it did not start and
// -3 when it was terminated. *exitCode is written only once the program has started.
int COrleskDoc::RunProgram(const fs::path& program, const std::vector<std::string>& argv, DWORD timeoutMs,
                           DWORD* exitCode) {
  if (!program.is_absolute()) return -1;
  PROCESS_INFORMATION pi{};
  if (!SpawnProcess(program, argv, nullptr, nullptr, &pi)) return -2;
  int result = 0;
  if (WaitForSingleObject(pi.hProcess, timeoutMs) != 0) {
    TerminateProcess(pi.hProcess, 9);
    // Termination need not be complete at once; this wait of at most five seconds lets the exit
    // code below be the final one.
    WaitForSingleObject(pi.hProcess, 5000);
    result = -3;
  }
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  if (exitCode) *exitCode = code;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return result;
}

// The dialog structure receives a pointer into the strings of `ini_`, which must stay unchanged
// while `ofn` is in use.
void COrleskDoc::GetSaveFolder(OPENFILENAMEW* ofn) const {
  if (!ofn || !ini_) return;
  std::error_code ec;
  const bool usable = !ini_->path.empty() && fs::is_directory(MapPath(std::u16string_view(ini_->path)), ec);
  ofn->lpstrInitialDir = usable ? ini_->path.c_str() : ini_->defPath.c_str();
}

// A job passes only if it has pages and each one passes; the first failing page sets the reason.
// Paper is tested first, so unsupported paper at 300 reports kCombinablePaper. A null node or a
// job without pages gives 0 with the reason still kCombinableOk.
int COrleskDoc::CheckCombinable(const COrleskData* node, int* reason) const {
  int why = kCombinableOk, result = 0;
  auto test = [&](uint32_t paper, uint32_t resolution) {
    if (!app_.supportedPaper.count(paper)) {
      why = kCombinablePaper;
      return false;
    }
    if (resolution != 600) {
      why = kCombinableResolution;
      return false;
    }
    return true;
  };
  if (node && node->GetType() == kJobNode) {
    const auto* j = static_cast<const CJobData*>(node);
    bool tested = false, failed = false;
    for (const CPageData* p = j->GetFirstPage(); p && !failed; p = CJobData::Next(p)) {
      tested = true;
      failed = !test(p->GetPaperSize(), p->GetResolution());
    }
    result = tested && !failed ? 1 : 0;
  } else if (node) {
    const JobSettings s = static_cast<const CPageData*>(node)->GetSettings();
    result = test(s.paperSize, uint32_t(s.resolution)) ? 1 : 0;
  }
  if (reason) *reason = why;
  return result;
}

// The result is 0 in every case; the outcome is in `portName_`, which keeps its old value when the
// printer can't be read.
int COrleskDoc::ReadPortName() {
  HANDLE printer = nullptr;
  std::u16string name = printerName_.empty() ? app_.printerName : printerName_;
  if (name.empty() || !OpenPrinterW(name.data(), &printer, nullptr)) return 0;
  DWORD need = 0;
  // The first call has no buffer and only fetches the size needed.
  GetPrinterW(printer, 2, nullptr, 0, &need);
  if (need >= sizeof(PRINTER_INFO_2W) && need < (1u << 20)) {
    std::vector<BYTE> info(need);
    if (GetPrinterW(printer, 2, info.data(), need, &need)) {
      const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
      // The name lies inside `info`, so it has to be taken before that buffer goes.
      if (p->pPortName) portName_ = p->pPortName;
    }
  }
  ClosePrinter(printer);
  return 0;
}

int COrleskDoc::HasStoredCombinedJob() const {
  const std::u16string work = WorkFolderPath();
  if (work.empty()) return 0;
  return FileExists(work + u"\\" + kStoredJobFolder + u"\\" + kStoredJobName);
}

}  // namespace zv::arr
