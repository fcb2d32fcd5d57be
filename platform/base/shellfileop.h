// SHFileOperationW as the shell declares it, for FO_DELETE only: each path
// of the double-zero-terminated pFrom list is removed with everything below
// it.  The delete stays inside the folder it is given: a link (to a file or a
// folder, at the top or anywhere below) is removed itself and never
// followed.  Wildcards, a drive's root and relative paths are refused
// (ERROR_INVALID_PARAMETER); a path that does not exist gives
// ERROR_FILE_NOT_FOUND and leaves the later paths undone; another function
// gives ERROR_INVALID_FUNCTION.  No dialog is ever shown: the
// confirmation and progress flags change nothing.
#pragma once

#include "platform/base/types.h"

constexpr UINT FO_MOVE = 0x1;
constexpr UINT FO_COPY = 0x2;
constexpr UINT FO_DELETE = 0x3;
constexpr UINT FO_RENAME = 0x4;

using FILEOP_FLAGS = WORD;
constexpr FILEOP_FLAGS FOF_SILENT = 0x4;
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x10;
constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x40;
constexpr FILEOP_FLAGS FOF_SIMPLEPROGRESS = 0x100;
constexpr FILEOP_FLAGS FOF_NOERRORUI = 0x400;

struct SHFILEOPSTRUCTW {
  HWND hwnd;
  UINT wFunc;
  LPCWSTR pFrom;
  LPCWSTR pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  void* hNameMappings;
  LPCWSTR lpszProgressTitle;
};
using LPSHFILEOPSTRUCTW = SHFILEOPSTRUCTW*;

int SHFileOperationW(LPSHFILEOPSTRUCTW op);
