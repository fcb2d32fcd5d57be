// Names and paths of the resident forms: the form-name rule, joining a folder
// and a file name within the 260-character path limit, and the conversions
// between UTF-16 and the system code page the form files use.
#pragma once

#include "platform/base/types.h"

namespace Forms {

constexpr int kMaxPath = 260;
constexpr int kMaxFormName = 24;

// 1 to 24 characters, each one of ! % ' ( ) - 0-9 A-Z _ a-z.
bool IsValidFormNameW(LPCWSTR name);
bool IsValidFormName(LPCSTR name);

// Adds a backslash when path is not empty and does not end with one, then
// name. path is a buffer of 260 characters; false without change when
// path + name + 2 exceed 260.
bool AppendPathComponent(LPWSTR path, LPCWSTR name);

// New allocations with a terminating zero, freed with delete[]; null on
// failure (a null text, a conversion that fails).
char* WideToAnsiAlloc(LPCWSTR text);
WCHAR* AnsiToWideAlloc(LPCSTR text);

}  // namespace Forms
