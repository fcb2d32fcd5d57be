// The common file dialogs (open, save) and the folder browser, answered by
// the input source: the next file or folder answer queued (zv::QueueFileAnswer,
// zv::QueueFolderAnswer, or an "answer file" / "answer folder" step of a
// dialog's script), a Windows-form path or a cancel. Without an answer the
// dialog is cancelled. Each dialog is recorded (zv::TakeWindowEvents: kind
// OpenFile, SaveFile or Folder; owner, title as caption, the chosen path as
// text, flags as style, filter pairs as items, default extension, the
// caller's buffer size, and the result).
//
// What a person would meet in the dialog is played as message boxes of the
// same input source: with OFN_FILEMUSTEXIST or OFN_PATHMUSTEXIST a missing
// file or folder is refused with a warning (MB_OK), with
// OFN_OVERWRITEPROMPT a save dialog asks before it chooses an existing file
// (MB_YESNO, default No); a refused answer takes the next one.
#pragma once

#include "platform/com/com.h"
#include "platform/window/window.h"

using LPOFNHOOKPROC = UINT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;        // pairs of texts, each ended by 0, the list by another 0
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;           // in: initial name; out: the chosen path
  DWORD nMaxFile;             // characters of lpstrFile, with its terminator
  LPWSTR lpstrFileTitle;      // out: the file name without folder
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;           // out: index of the file name in lpstrFile
  WORD nFileExtension;        // out: index of the extension (of the terminator when none)
  LPCWSTR lpstrDefExt;        // appended (after a dot) to a name without extension
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
using LPOPENFILENAMEW = OPENFILENAMEW*;

constexpr DWORD OFN_READONLY = 0x1, OFN_OVERWRITEPROMPT = 0x2, OFN_HIDEREADONLY = 0x4, OFN_NOCHANGEDIR = 0x8,
                OFN_PATHMUSTEXIST = 0x800, OFN_FILEMUSTEXIST = 0x1000, OFN_CREATEPROMPT = 0x2000,
                OFN_EXPLORER = 0x80000;
// CommDlgExtendedError after a FALSE answer: 0 when the user cancelled.
constexpr DWORD CDERR_STRUCTSIZE = 0x1, CDERR_INITIALIZATION = 0x2, FNERR_BUFFERTOOSMALL = 0x3003;

// TRUE with the chosen path in lpstrFile; FALSE when cancelled, or when the
// path does not fit nMaxFile (FNERR_BUFFERTOOSMALL, the needed size in the
// first character of lpstrFile when it has room for one).
BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn);
BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn);
DWORD CommDlgExtendedError();

// ---- The folder browser -------------------------------------------------------
struct SHITEMID {
  USHORT cb;  // bytes of this item with cb itself
  BYTE abID[1];
};
struct ITEMIDLIST {
  SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);
struct BROWSEINFOW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;  // null: the desktop
  LPWSTR pszDisplayName;       // out: the chosen folder's name (MAX_PATH characters)
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
using LPBROWSEINFOW = BROWSEINFOW*;
constexpr UINT BIF_RETURNONLYFSDIRS = 0x1, BIF_NEWDIALOGSTYLE = 0x40;

// The chosen folder as an item list in the shell's memory (free it with the
// allocator of SHGetMalloc, or CoTaskMemFree); null when cancelled. An answer
// that is not an existing folder is refused with a warning and the next one
// taken.
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW bi);
// The path of an item list from SHBrowseForFolderW into a MAX_PATH buffer.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR pszPath);

inline constexpr IID IID_IMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
struct IMalloc : IUnknown {
  virtual void* STDMETHODCALLTYPE Alloc(SIZE_T cb) = 0;
  virtual void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) = 0;
  virtual void STDMETHODCALLTYPE Free(void* pv) = 0;
  virtual SIZE_T STDMETHODCALLTYPE GetSize(void* pv) = 0;
  virtual int STDMETHODCALLTYPE DidAlloc(void* pv) = 0;
  virtual void STDMETHODCALLTYPE HeapMinimize() = 0;

 protected:
  ~IMalloc() = default;
};
using LPMALLOC = IMalloc*;
ZV_DECLARE_INTERFACE(IMalloc, IUnknown, IID_IMalloc);
// The shell's allocator (COM task memory), AddRef'd for the caller.
HRESULT SHGetMalloc(LPMALLOC* ppMalloc);

namespace zv {
// Answers for the next file dialogs and folder browsers, each taken once, in
// order: a Windows-form path, or a cancel.
void QueueFileAnswer(std::u16string path, bool cancel = false);
void QueueFolderAnswer(std::u16string path, bool cancel = false);
void ClearFileAnswers();
}  // namespace zv
