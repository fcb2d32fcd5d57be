// The common file dialogs and the folder browser, answered by the input
// source.
#include "platform/window/commdlg.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/dialog_results.h"
#include "platform/base/memory.h"
#include "platform/window/menu.h"
#include "platform/window/model.h"

namespace {

// Answers the file dialogs and the folder browser from two queues, one for files and one for
// folders, filled beforehand through the Queue functions. A dialog takes answers until one is
// accepted, a cancel comes or the queue is empty, which counts as a cancel. The window lock is
// held only while a queue is touched, so message boxes run outside it. A dialog whose arguments
// pass the first checks is recorded as a window event with its request and outcome.
struct Answer {
  std::u16string path;
  bool cancel = false;
};

struct Answers {
  std::deque<Answer> files, folders;
};

// Made on first use and never deleted, so the queues stay usable while static objects are
// destroyed at exit.
Answers& A() {
  static Answers* a = new Answers;
  return *a;
}

// Kept per thread and reset at the start of each file dialog, so it describes the thread's latest
// one.
thread_local DWORD tExtendedError = 0;

bool TakeAnswer(std::deque<Answer>& q, Answer* out) {
  std::lock_guard g(zv::win::Mu());
  if (q.empty()) return false;
  *out = std::move(q.front());
  q.pop_front();
  return true;
}

std::u16string TextOrEmpty(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// The texts of a filter list: pairs of 0-ended texts, ended by an empty one.
std::vector<std::u16string> FilterTexts(LPCWSTR filter) {
  std::vector<std::u16string> out;
  if (!filter) return out;
  // "Text\0*.txt\0\0" gives two entries: p moves on by 5, then by 6, and stops at the empty text.
  for (const char16_t* p = filter; *p;) {
    std::u16string t(p);
    p += t.size() + 1;
    out.push_back(std::move(t));
  }
  return out;
}

// Index of the last path component, with either slash as separator: 5 for "C:\a\b.txt", 0 for a
// bare name, the full length when the path ends in a slash.
size_t NameStart(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? 0 : slash + 1;
}

// The answer with the default extension added when its name has none.
std::u16string WithDefaultExtension(std::u16string path, LPCWSTR defExt) {
  const size_t name = NameStart(path);
  // The search starts at the name, so a dot in a folder does not count: "C:\v1.2\doc" still gets
  // its extension. A path ending in a slash has no name to extend.
  if (defExt && *defExt && path.find(u'.', name) == std::u16string::npos && name < path.size())
    path += u"." + std::u16string(defExt);
  return path;
}

DWORD Attributes(const std::u16string& path) { return GetFileAttributesW(path.c_str()); }
bool IsFile(const std::u16string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
bool IsFolder(const std::u16string& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}
bool FolderOfExists(const std::u16string& path) {
  const size_t name = NameStart(path);
  // A bare name has no folder part to check, so it passes.
  return name == 0 || IsFolder(path.substr(0, name));
}

// Whether the answer passes the checks a person would meet in the dialog;
// a refusal shows its message box.
bool Acceptable(const OPENFILENAMEW& ofn, bool save, const std::u16string& path, const std::u16string& title) {
  const std::u16string caption = title.empty() ? (save ? u"Save As" : u"Open") : title;
  if (IsFolder(path)) return false;
  // A file that must exist needs its folder too; testing that first gives a missing folder its own
  // message.
  if (((ofn.Flags & OFN_PATHMUSTEXIST) || (ofn.Flags & OFN_FILEMUSTEXIST)) && !FolderOfExists(path)) {
    const std::u16string text = path + u"\nPath does not exist.\nCheck the path and try again.";
    MessageBoxW(ofn.hwndOwner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    return false;
  }
  if ((ofn.Flags & OFN_FILEMUSTEXIST) && !IsFile(path)) {
    const std::u16string text = path + u"\nFile not found.\nCheck the file name and try again.";
    MessageBoxW(ofn.hwndOwner, text.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
    return false;
  }
  if (save && (ofn.Flags & OFN_OVERWRITEPROMPT) && IsFile(path)) {
    const std::u16string text = path + u" already exists.\nDo you want to replace it?";
    // Any reply but Yes refuses the answer, and the dialog goes on to the next one in the queue.
    return MessageBoxW(ofn.hwndOwner, text.c_str(), caption.c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) ==
           IDYES;
  }
  return true;
}

BOOL RunFileDialog(LPOPENFILENAMEW ofn, bool save) {
  tExtendedError = 0;
  // Accepts the shorter form of the structure that ends before pvReserved.
  if (!ofn || ofn->lStructSize < offsetof(OPENFILENAMEW, pvReserved)) {
    tExtendedError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    tExtendedError = CDERR_INITIALIZATION;
    return FALSE;
  }
  zv::WindowEvent e;
  e.kind = save ? zv::WindowEvent::SaveFile : zv::WindowEvent::OpenFile;
  e.owner = ofn->hwndOwner;
  e.caption = TextOrEmpty(ofn->lpstrTitle);
  e.style = ofn->Flags;
  e.items = FilterTexts(ofn->lpstrFilter);
  e.extension = TextOrEmpty(ofn->lpstrDefExt);
  e.size = ofn->nMaxFile;
  std::u16string chosen;
  // A refused answer does not end the dialog; the next one is tried, as a person would type again.
  for (Answer a; TakeAnswer(A().files, &a);) {
    if (a.cancel) break;
    if (a.path.empty() || IsFolder(a.path)) continue;  // a folder is opened, not chosen
    std::u16string path = WithDefaultExtension(a.path, ofn->lpstrDefExt);
    if (Acceptable(*ofn, save, path, e.caption)) {
      chosen = std::move(path);
      break;
    }
  }
  BOOL ok = FALSE;
  if (!chosen.empty()) {
    // The terminator needs room too: 20 characters do not fit a buffer of 20.
    if (chosen.size() + 1 > ofn->nMaxFile) {
      tExtendedError = FNERR_BUFFERTOOSMALL;
      // The first character then holds the size needed, not text: 21 for a path of 20 characters,
      // capped at what 16 bits can hold.
      if (ofn->nMaxFile >= 1) ofn->lpstrFile[0] = char16_t(std::min<size_t>(chosen.size() + 1, 0xFFFF));
    } else {
      std::memcpy(ofn->lpstrFile, chosen.c_str(), (chosen.size() + 1) * sizeof(char16_t));
      const size_t name = NameStart(chosen);
      const size_t dot = chosen.find_last_of(u'.');
      ofn->nFileOffset = WORD(name);
      // For "C:\a\b.txt" the name starts at 5 and the extension at 7. Without a dot in the name
      // the offset points at the terminator.
      ofn->nFileExtension = WORD(dot != std::u16string::npos && dot >= name ? dot + 1 : chosen.size());
      if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        // Cut to leave space for the terminator; a title buffer that is too small does not fail
        // the dialog.
        const std::u16string title = chosen.substr(name).substr(0, ofn->nMaxFileTitle - 1);
        std::memcpy(ofn->lpstrFileTitle, title.c_str(), (title.size() + 1) * sizeof(char16_t));
      }
      ofn->Flags &= ~OFN_READONLY;
      e.text = chosen;
      ok = TRUE;
    }
  }
  e.result = ok;
  // Cancelled dialogs and too small buffers are recorded as well, with result FALSE and no text.
  zv::RecordWindowEvent(std::move(e));
  return ok;
}

// The item list of a folder: one item holding the path's UTF-16 text, then
// the ending zero.
PIDLIST_ABSOLUTE MakeIdList(const std::u16string& path) {
  const size_t textBytes = (path.size() + 1) * sizeof(char16_t);
  // The size counts its own two bytes: "C:\" takes 8 bytes of text, so the item is 10 and the
  // block 12 with the ending zero.
  const size_t itemBytes = sizeof(USHORT) + textBytes;
  // The size field has 16 bits, so a longer item cannot be described.
  if (itemBytes > 0xFFFF) return nullptr;
  auto* p = static_cast<BYTE*>(CoTaskMemAlloc(itemBytes + sizeof(USHORT)));
  if (!p) return nullptr;
  const USHORT cb = USHORT(itemBytes), end = 0;
  std::memcpy(p, &cb, sizeof cb);
  std::memcpy(p + sizeof cb, path.c_str(), textBytes);
  std::memcpy(p + itemBytes, &end, sizeof end);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(p);
}

// Forwards to the CoTaskMem functions that MakeIdList allocates with, so an item list can be
// released through this object.
class ShellMalloc : public zv::ComObject<IMalloc> {
 public:
  void* STDMETHODCALLTYPE Alloc(SIZE_T cb) override { return CoTaskMemAlloc(cb); }
  void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) override { return CoTaskMemRealloc(pv, cb); }
  void STDMETHODCALLTYPE Free(void* pv) override { CoTaskMemFree(pv); }
  // -1 stands for "not known", here and in DidAlloc, as no record of blocks is kept.
  SIZE_T STDMETHODCALLTYPE GetSize(void*) override { return SIZE_T(-1); }
  int STDMETHODCALLTYPE DidAlloc(void*) override { return -1; }
  void STDMETHODCALLTYPE HeapMinimize() override {}
};

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, true); }
DWORD CommDlgExtendedError() { return tExtendedError; }

PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW bi) {
  if (!bi) return nullptr;
  zv::WindowEvent e;
  e.kind = zv::WindowEvent::Folder;
  e.owner = bi->hwndOwner;
  e.caption = TextOrEmpty(bi->lpszTitle);
  e.style = bi->ulFlags;
  e.size = MAX_PATH;
  PIDLIST_ABSOLUTE pidl = nullptr;
  for (Answer a; TakeAnswer(A().folders, &a);) {
    if (a.cancel) break;
    // Trailing slashes are dropped, but not below three characters: "C:\dir\" becomes "C:\dir",
    // while "C:\" keeps its slash.
    std::u16string path = a.path;
    while (path.size() > 3 && (path.back() == u'\\' || path.back() == u'/')) path.pop_back();
    // Staying under MAX_PATH ensures that SHGetPathFromIDListW can return the path with its
    // terminator.
    if (path.size() >= MAX_PATH || !IsFolder(path)) {
      const std::u16string text = path + u"\nThe folder cannot be chosen.";
      MessageBoxW(bi->hwndOwner, text.c_str(), e.caption.empty() ? u"Browse For Folder" : e.caption.c_str(),
                  MB_OK | MB_ICONWARNING);
      continue;
    }
    pidl = MakeIdList(path);
    if (!pidl) break;
    if (bi->pszDisplayName) {
      // Only the last component is shown; for a root such as "C:\" it is empty.
      const std::u16string name = path.substr(NameStart(path)).substr(0, MAX_PATH - 1);
      std::memcpy(bi->pszDisplayName, name.c_str(), (name.size() + 1) * sizeof(char16_t));
    }
    e.text = path;
    break;
  }
  e.result = pidl != nullptr;
  zv::RecordWindowEvent(std::move(e));
  return pidl;
}

BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath) {
  if (!pidl || !pszPath) return FALSE;
  const auto* p = reinterpret_cast<const BYTE*>(pidl);
  USHORT cb = 0;
  std::memcpy(&cb, p, sizeof cb);
  // Emptied before the size checks, so a refused list leaves an empty text.
  pszPath[0] = 0;
  // The smallest item is the size field and one character, 4 bytes; an empty list, with size 0,
  // fails here.
  if (cb < sizeof(USHORT) + sizeof(char16_t)) return FALSE;
  // The count includes the terminator: an item of 10 bytes gives 4 characters for "C:\".
  const size_t chars = (cb - sizeof(USHORT)) / sizeof(char16_t);
  if (chars > MAX_PATH) return FALSE;
  std::memcpy(pszPath, p + sizeof(USHORT), chars * sizeof(char16_t));
  // Ends the text even if the item carried no terminator.
  pszPath[chars - 1] = 0;
  return pszPath[0] != 0;
}

HRESULT SHGetMalloc(LPMALLOC* ppMalloc) {
  if (!ppMalloc) return E_INVALIDARG;
  *ppMalloc = new (std::nothrow) ShellMalloc;
  return *ppMalloc ? S_OK : E_OUTOFMEMORY;
}

void zv::QueueFileAnswer(std::u16string path, bool cancel) {
  std::lock_guard g(zv::win::Mu());
  A().files.push_back(Answer{std::move(path), cancel});
}

void zv::QueueFolderAnswer(std::u16string path, bool cancel) {
  std::lock_guard g(zv::win::Mu());
  A().folders.push_back(Answer{std::move(path), cancel});
}

// Empties the folder queue as well as the file queue.
void zv::ClearFileAnswers() {
  std::lock_guard g(zv::win::Mu());
  A().files.clear();
  A().folders.clear();
}
