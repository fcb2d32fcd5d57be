// Opening a web address for a person: the shell's "open" of a URL starts the
// opener program the settings store names (REG_SZ "UrlOpener" of
// HKEY_LOCAL_MACHINE\SOFTWARE\ZV\Shell, a host path; "xdg-open" from the PATH
// when missing) with the URL as its one argument, through posix_spawn and
// never through a shell.  The opener is not waited for.
#pragma once

#include "platform/base/types.h"

constexpr INT SW_SHOWNORMAL = 1;
// Results below 33 are failures.
constexpr uintptr_t SE_ERR_FNF = 2;
constexpr uintptr_t SE_ERR_NOASSOC = 31;

// Only "open" (or no verb) of an "http://" or "https://" URL of printable
// ASCII without parameters; anything else gives SE_ERR_NOASSOC, an opener
// that cannot be started SE_ERR_FNF.  Success: a value above 32.
HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT showCmd);
