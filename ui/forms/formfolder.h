// The forms data folder, where the form files and the presets of the
// printer's forms live: "ZAVRO\ZAVRO Pane!5 Data" in the common documents
// folder, made group-writable at most.  With the platform's kind, the date of
// a file and the creation of a shared folder.
#pragma once

#include "platform/base/types.h"

namespace Forms {

// 0 version query failed or another platform, 1 the old consumer line, 2 NT 4
// or older, 3 NT 5, 4 NT 6 or newer.
int GetPlatformKind();
// buffer of 260 characters; the path ends with a backslash.  1, or 0 with an
// empty buffer.
int GetFormDataFolder(LPWSTR buffer);
// 1 when the folder exists afterwards; a new folder is made group-writable
// at most (never writable by others), an existing one is kept unchanged.
int CreateSharedFolder(LPCWSTR path);
// The local date of the file's last write.
int GetFileDate(LPCWSTR path, int* year, int* month, int* day);

}  // namespace Forms
