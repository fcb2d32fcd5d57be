// Files, folders, paths and times.
//
// The whole simulated machine lives under one root folder, zv::Root():
// $ZV_ROOT, or ./var below the current folder when unset (created on demand).
// Windows-form paths map under it:
//   "C:\X\Y"              -> $ZV_ROOT/c/X/Y         (any drive letter, lower-cased)
//   "\X\Y"                -> $ZV_ROOT/c/X/Y         (root of the current drive, C:)
//   "\\server\share\x"    -> $ZV_ROOT/unc/server/share/x
//   "\\?\C:\X"            -> as "C:\X"
//   "x\y", ".\x"          -> relative to the current folder
//   "/abs/host/path"      -> used as it stands (a host path, e.g. from Root())
// Both separators are accepted. A Windows-form path whose ".." would climb above
// its drive or share is refused (ERROR_BAD_PATHNAME). When the mapped path does
// not exist, each component is looked up again case-insensitively, as Windows
// would find it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/types.h"

// ---- Times -----------------------------------------------------------------
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;
struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;
static_assert(sizeof(FILETIME) == 8 && sizeof(SYSTEMTIME) == 16);

// LARGE_INTEGER is defined with the clocks in platform/sync/sync.h (include
// platform/win.h to call SetFilePointerEx / GetFileSizeEx); ULARGE_INTEGER is
// in platform/base/types.h.
union LARGE_INTEGER;

void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
// FALSE (ERROR_INVALID_PARAMETER) for FILETIMEs past year 30827 / fields out of range.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// Time zones. GetTimeZoneInformation describes the process's zone (TZ) for the
// current year: Bias and the daylight rule (month, weekday, week 1-5 where 5 is
// the last, local time of the change) derived from the zone's transitions;
// names are the zone's abbreviations. SystemTimeToTzSpecificLocalTime with a
// null zone converts with the process's zone as it was at that date; with a
// zone given it applies that zone's bias and rule.
struct TIME_ZONE_INFORMATION {
  LONG Bias;  // minutes, UTC = local + Bias
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);
using LPTIME_ZONE_INFORMATION = TIME_ZONE_INFORMATION*;
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFFu;
constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION lpTimeZoneInformation);
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* lpTimeZoneInformation,
                                     const SYSTEMTIME* lpUniversalTime, LPSYSTEMTIME lpLocalTime);

namespace zv {
// 100-ns intervals since 1601-01-01 UTC.
constexpr uint64_t kFileTimeUnixEpoch = 11644473600ULL * 10000000ULL;
inline uint64_t FileTimeToU64(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME U64ToFileTime(uint64_t v) {
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}
// Unix time (seconds, nanoseconds) <-> FILETIME. Times before 1601 clamp to 0.
FILETIME UnixToFileTime(int64_t sec, int64_t nsec);
void FileTimeToUnix(const FILETIME& ft, int64_t* sec, int64_t* nsec);
}  // namespace zv

// ---- Paths and known folders ----------------------------------------------
namespace zv {
// The root folder of the simulated machine (created on demand).
std::filesystem::path Root();
// The same as its text, for a caller that appends names to it and makes the
// whole into one path (each `/` of a path parses it again).
std::string RootText();
// Windows-form (or host) path -> host path. On refusal returns an empty path
// and sets the last error (ERROR_BAD_PATHNAME, ERROR_INVALID_NAME, or
// ERROR_PATH_NOT_FOUND for an empty path).
std::filesystem::path MapPath(std::u16string_view winPath);
std::filesystem::path MapPath(std::string_view winPath);  // narrow text in the ANSI code page
std::filesystem::path MapPathUtf8(std::string_view winPath);
// What a mapping learnt of the path it returned: when it looked at the whole
// path and found it there, the path's status (a last link not followed).
struct MappedStatus {
  bool seen = false;
  struct stat st {};
};
// MapPath, also saying in *seen what it learnt of the path.
std::filesystem::path MapPath(std::u16string_view winPath, MappedStatus* seen);
std::filesystem::path MapPath(std::string_view winPath, MappedStatus* seen);
// The status of a mapped path (links followed), as ::stat gives it: from what
// the mapping saw when that was the path itself, otherwise looked at now.
bool StatMapped(const std::filesystem::path& hostPath, const MappedStatus& seen, struct stat* st);
// For a path that data names (a port, an output file, a file of a package):
// like MapPath, but the result always lies inside the root. A path rooted with
// "/" is rooted on the current drive (as "\\" is), a relative path is refused,
// and so is a path whose existing part leads out of the root through a
// symbolic link (ERROR_ACCESS_DENIED). Empty with the last error set on refusal.
std::filesystem::path MapPathInRoot(std::u16string_view winPath);
// The Windows-form path for a host path under the root ("C:\X\Y" for
// $ZV_ROOT/c/X/Y); host paths outside the root come back as they are.
std::u16string ToWindowsPath(const std::filesystem::path& hostPath);
// Creates a folder and its parents; the folders created get mode (-1: 0755)
// whatever the umask.
bool CreateDirectories(const std::filesystem::path& hostPath, int mode = -1);
// Writes bytes to a temporary file in the same folder, flushes it to disk and
// renames it over path. On any failure the old file stays as it was and the
// temporary file is removed; returns false with the last error set. mode -1
// keeps the mode of the file replaced (0644 for a new file, whatever the umask).
bool ReplaceFileAtomic(const std::filesystem::path& hostPath, std::span<const uint8_t> bytes, int mode = -1);
bool ReplaceFileAtomic(const std::filesystem::path& hostPath, std::string_view bytes, int mode = -1);
// Reads a whole file (host path); nullopt with the last error set when it cannot.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& hostPath, size_t maxBytes = SIZE_MAX);
// The same, as bytes.
std::optional<std::vector<uint8_t>> ReadWholeFileBytes(const std::filesystem::path& hostPath,
                                                     size_t maxBytes = SIZE_MAX);
// Maps errno to a Win32 error code.
DWORD Win32ErrorFromErrno(int err);

// Test hook: when set, every write to a file by this layer (WriteFile,
// ReplaceFileAtomic) first asks the hook, giving the host path and the byte
// count about to be written; a non-zero errno from the hook makes the write
// fail with it (ENOSPC simulates a full disk). Pass nullptr to remove.
using WriteFaultHook = std::function<int(const std::filesystem::path&, size_t)>;
void SetWriteFaultHook(WriteFaultHook hook);
// Asks the hook about a write of n bytes to a host path (0 when there is no
// hook): for the writers of the platform layer that write files themselves.
int WriteFault(const std::filesystem::path& hostPath, size_t n);

// The spooler's printer-driver folder, Windows form
// ("C:\Windows\System32\spool\drivers\x64").
std::u16string SpoolerDriverDirectory();
}  // namespace zv

constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_MYDOCUMENTS = CSIDL_PERSONAL;
constexpr int CSIDL_APPDATA = 0x001a;
constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_COMMON_DOCUMENTS = 0x002e;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// Known folders as Windows paths (no trailing separator):
//   CSIDL_COMMON_APPDATA "C:\ProgramData", CSIDL_LOCAL_APPDATA
//   "C:\Users\<user>\AppData\Local", CSIDL_APPDATA "...\AppData\Roaming",
//   CSIDL_PERSONAL "C:\Users\<user>\Documents", CSIDL_COMMON_DOCUMENTS
//   "C:\Users\Public\Documents", CSIDL_WINDOWS "C:\Windows", CSIDL_SYSTEM
//   "C:\Windows\System32", CSIDL_PROGRAM_FILES "C:\Program Files".
// <user> is the login name of the process. pszPath holds MAX_PATH characters.
// With fCreate (or CSIDL_FLAG_CREATE) the folder is created; per-user folders
// are created owner-only (0700).
BOOL SHGetSpecialFolderPathA(HWND hwnd, LPSTR pszPath, int csidl, BOOL fCreate);
BOOL SHGetSpecialFolderPathW(HWND hwnd, LPWSTR pszPath, int csidl, BOOL fCreate);
HRESULT SHGetFolderPathA(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPSTR pszPath);

// Known folders by id. FOLDERID_LocalAppDataLow is the user's folder for
// low-integrity programs ("C:\Users\<user>\AppData\LocalLow", owner-only);
// the others are those of the CSIDLs above. *ppszPath is a CoTaskMemAlloc
// block the caller frees with CoTaskMemFree (null on failure); E_INVALIDARG
// for an id this platform does not know.
using KNOWNFOLDERID = GUID;
using REFKNOWNFOLDERID = const GUID&;
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppDataLow = {
    0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
inline constexpr KNOWNFOLDERID FOLDERID_RoamingAppData = {
    0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
inline constexpr KNOWNFOLDERID FOLDERID_ProgramData = {
    0x62AB5D82, 0xFDC1, 0x4DC3, {0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97}};
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD dwFlags, HANDLE hToken, LPWSTR* ppszPath);
HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath);

// Length copied without terminator, or the size needed (with terminator) when
// nBufferLength is too small, as Windows. GetTempPath ends with a backslash:
// "C:\Users\<user>\AppData\Local\Temp\" (created on demand, 0700).
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
DWORD GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer);
// "<path>\<up to 3 chars of prefix><4 hex digits>.tmp"; with uUnique 0 the
// name is new and the file is created empty (O_EXCL); returns the number used,
// 0 on failure. lpTempFileName holds MAX_PATH characters.
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
UINT GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName);
UINT GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
UINT GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
UINT GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
UINT GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
// Makes a path absolute in Windows form (drive-relative and relative paths
// against the current folder) and removes "." and ".." components.
DWORD GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);
DWORD GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart);
BOOL PathFileExistsA(LPCSTR pszPath);
BOOL PathFileExistsW(LPCWSTR pszPath);

constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_REMOVABLE = 2;
constexpr UINT DRIVE_FIXED = 3;
constexpr UINT DRIVE_REMOTE = 4;
constexpr UINT DRIVE_CDROM = 5;
constexpr UINT DRIVE_RAMDISK = 6;
// "X:" is a fixed drive when its folder exists under the root (C: always
// does), "\\server\share\" a remote one when it exists; null means C:.
UINT GetDriveTypeA(LPCSTR lpRootPathName);
UINT GetDriveTypeW(LPCWSTR lpRootPathName);

// ---- Files -----------------------------------------------------------------
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD GENERIC_EXECUTE = 0x20000000u;
constexpr DWORD GENERIC_ALL = 0x10000000u;
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000u;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000u;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000u;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// Synchronous only: an OVERLAPPED given to ReadFile/WriteFile supplies the
// file offset (Offset/OffsetHigh) and the call completes before returning.
struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

// Share modes are honoured between handles of this process (a second open
// whose access the first's share mode does not allow fails with
// ERROR_SHARING_VIOLATION). dwFlagsAndAttributes: FILE_FLAG_DELETE_ON_CLOSE
// (removed when the last handle closes), FILE_FLAG_WRITE_THROUGH (O_DSYNC),
// other attributes accepted. OPEN_ALWAYS / CREATE_ALWAYS on an existing file
// succeed with last error ERROR_ALREADY_EXISTS (0 otherwise). The mode of a
// created file comes from lpSecurityAttributes (see zv::FileModeDescriptor).
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
// All bytes or failure: a write cut short (full disk) fails with
// ERROR_DISK_FULL (or the error met), *lpNumberOfBytesWritten telling how much
// reached the file.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh, DWORD dwMoveMethod);
BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, LARGE_INTEGER* lpNewFilePointer,
                      DWORD dwMoveMethod);
BOOL SetEndOfFile(HANDLE hFile);
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
BOOL GetFileSizeEx(HANDLE hFile, LARGE_INTEGER* lpFileSize);
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime, LPFILETIME lpLastWriteTime);
BOOL SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                 const FILETIME* lpLastWriteTime);
BOOL FlushFileBuffers(HANDLE hFile);

namespace zv {
// The host file descriptor behind a file handle (-1 and ERROR_INVALID_HANDLE
// if h is not a file handle), and its host path.
int FileDescriptor(HANDLE h);
std::filesystem::path FileHostPath(HANDLE h);
}  // namespace zv

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

// CopyFile copies through a temporary file and a rename, so the target is
// never seen half-written; bFailIfExists -> ERROR_FILE_EXISTS.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
// Without MOVEFILE_REPLACE_EXISTING an existing target fails with ERROR_ALREADY_EXISTS.
BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags);
BOOL DeleteFileA(LPCSTR lpFileName);
BOOL DeleteFileW(LPCWSTR lpFileName);
// Creates one folder (the parent must exist: ERROR_PATH_NOT_FOUND);
// ERROR_ALREADY_EXISTS when it is there.
BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
BOOL RemoveDirectoryA(LPCSTR lpPathName);
BOOL RemoveDirectoryW(LPCWSTR lpPathName);
// FILE_ATTRIBUTE_DIRECTORY / READONLY (no write bit) / NORMAL, plus the
// hidden/system/archive/temporary bits last set on the file in this process.
DWORD GetFileAttributesA(LPCSTR lpFileName);
DWORD GetFileAttributesW(LPCWSTR lpFileName);
BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);

// ---- Finding files -----------------------------------------------------------
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;

// "folder\pattern" with * and ? (case-insensitive, "*.*" matches every name,
// "." and ".." are listed for a wildcard search as Windows does). No match:
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND when
// the folder is missing). Names that do not fit MAX_PATH are skipped.
HANDLE FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);  // ERROR_NO_MORE_FILES at the end
BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

namespace zv {
// Windows wildcard match (* and ?), case-insensitive.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name);
}  // namespace zv

// ---- File mappings -------------------------------------------------------------
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_WRITECOPY = 0x08;
constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// Mappings of files (hFile a file handle; INVALID_HANDLE_VALUE gives anonymous
// shared memory of the size asked, unnamed). A size of 0 maps the current
// length of the file; an empty file cannot be mapped (ERROR_FILE_INVALID as
// on Windows). A view stays valid after its mapping handle is closed, until
// UnmapViewOfFile.
HANDLE CreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpAttributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);
BOOL FlushViewOfFile(LPCVOID lpBaseAddress, SIZE_T dwNumberOfBytesToFlush);
