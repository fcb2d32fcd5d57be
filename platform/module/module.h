// Run-time loaded modules with the Windows loader's calls.
//
// A code module is a shared object opened with dlopen; GetProcAddress by name
// is dlsym restricted to the module itself. Binding by ordinal reads the
// module's exported table `zv_ordinals` (ZvOrdinal pairs ended by ordinal 0,
// see platform/base/types.h): MAKEINTRESOURCEA(n) as the name looks n up there.
//
// LoadLibraryEx with LOAD_LIBRARY_AS_DATAFILE, LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE,
// LOAD_LIBRARY_AS_IMAGE_RESOURCE or DONT_RESOLVE_DLL_REFERENCES never opens the
// file with dlopen and never runs any of its code: it reads the module's
// resource section (".zvres", see platform/module/rescontainer.h) from the
// file. Such a handle serves the resource calls of platform/module/resource.h;
// GetProcAddress on it finds nothing.
//
// Module names:
//  - "C:\X\Y.DLL" and "\X\Y.DLL" (Windows form) are mapped under $ZV_ROOT with
//    zv::MapPath; "/x/y.so" is a host path; other names with a folder are
//    relative to the current directory.
//  - In the folder, a name "X.DLL" finds X.DLL, then X.so, then libX.so; a name
//    without extension gets ".DLL" first, as Windows appends it. The last path
//    component is matched case-insensitively when the exact name is absent.
//  - A bare name (no folder) is first looked for among the modules already
//    loaded, then in the folder of the calling module, then of the program,
//    then in every folder of the environment variable ZV_MODULE_PATH
//    (separated by ':').
// Errors: ERROR_MOD_NOT_FOUND (no such file, or a library it needs is
// missing), ERROR_BAD_EXE_FORMAT (not a loadable module, or a damaged resource
// section when loaded as data), ERROR_PROC_NOT_FOUND (a symbol it needs is
// missing). zv::ModuleErrorText() tells what went wrong in words.
//
// The loader does not call a DllMain: modules that need start-up work use
// static constructors, and a module that wants its own handle asks
// zv::ModuleFromAddress (or GetModuleHandle with its name).
//
// Handles are counted like Windows' loader counts them: every successful
// LoadLibrary* of a module needs one FreeLibrary; GetModuleHandle and
// zv::ModuleFromAddress do not count. Every call validates the handle it is
// given; an unknown handle fails with ERROR_INVALID_HANDLE.
#pragma once

#include <filesystem>
#include <string>

#include "platform/base/types.h"

constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x00000001;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
constexpr DWORD LOAD_IGNORE_CODE_AUTHZ_LEVEL = 0x00000010;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;
constexpr DWORD LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR = 0x00000100;
constexpr DWORD LOAD_LIBRARY_SEARCH_APPLICATION_DIR = 0x00000200;
constexpr DWORD LOAD_LIBRARY_SEARCH_USER_DIRS = 0x00000400;
constexpr DWORD LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x00000800;
constexpr DWORD LOAD_LIBRARY_SEARCH_DEFAULT_DIRS = 0x00001000;

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

HMODULE LoadLibraryA(LPCSTR lpLibFileName);
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);
HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
HMODULE LoadLibraryExW(LPCWSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
BOOL FreeLibrary(HMODULE hLibModule);

// By name (a terminated string) or by ordinal (MAKEINTRESOURCEA(n)).
// Missing: NULL with ERROR_PROC_NOT_FOUND.
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);

// NULL gives the program's own module. A name finds a module that is loaded in
// the process (by any means), matched on its file name as LoadLibrary matches
// it ("X.DLL" also finds X.so and libX.so). Not found: NULL with
// ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
HMODULE GetModuleHandleW(LPCWSTR lpModuleName);

// The module's file: in Windows form ("C:\...") when it lies under the root
// (zv::ToWindowsPath), else its absolute host path; data-file handles answer
// too. NULL asks for the program's. Returns the
// length copied without the terminator; when the buffer is too small the path
// is cut to nSize - 1 characters and terminated, nSize is returned and the
// error is ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// Accepted for modules that call it from their entry code; nothing to do here.
BOOL DisableThreadLibraryCalls(HMODULE hLibModule);

namespace zv {

// The module (shared object or program) whose image contains `address`, e.g.
// a module asking for its own handle with ModuleFromAddress((void*)&SomeFunction).
// NULL when the address belongs to no loaded image.
HMODULE ModuleFromAddress(const void* address);

// The host file that LoadLibrary would open for `name`, searched as described
// above with `callerFolder` as the calling module's folder (may be empty).
// Empty when nothing is found.
std::filesystem::path ResolveModulePath(const std::string& name, const std::filesystem::path& callerFolder);

// True when the handle was loaded as a data file (no code).
bool IsDataModule(HMODULE h);

// The host path of a loaded module ("" for an unknown handle).
std::filesystem::path ModulePath(HMODULE h);

// Words describing the last loader failure of this thread (file, reason).
std::string ModuleErrorText();

// For tools and tests only: for the rest of this process, a module asked for
// under the file stem `stem` (compared without case and extension, so
// "zvspool" stands for "zvspool.dll" and "zvspool.so" in any folder) is loaded
// from `replacement` instead. An empty replacement removes the substitution.
// Nothing on disk changes; other processes load the modules as named.
void SetModuleSubstitute(const std::string& stem, const std::filesystem::path& replacement);
// A system module this layer stands in for: the library holding `symbol` is
// the module asked for as `stem` (never a file of that name found in a
// folder). True, so that a library can make itself known by a static
// initialiser.
bool SubstituteModuleHolding(const std::string& stem, const void* symbol);

}  // namespace zv
