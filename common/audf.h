// The driver's settings store: a registry-shaped tree of keys and typed values
// kept in the hidden file "ZVAUDL01.AUD" under the common application data
// folder ("\ZAVRO\PRINTER\ZVAUDL01.AUD"), shared by every module and process
// under the global mutex "Global\ZVMUTEX_ZVAUDFSR0105_ZVAUDL01".
//
// One engine, two interfaces:
//  - the narrow one (ANSI key paths, value names and string data, converted
//    with the ANSI code page) for zvspool, zvrender and the players;
//  - the wide one (UTF-16 throughout, data stored byte for byte) for zvui,
//    which also creates, deletes and enumerates keys.
// Both read and write the same file; each interface reads what the other wrote.
//
// Every operation returns a Win32 error code: 0 success, 2 key or value not
// found, 13 any other failure, 234 buffer too small, 259 no more sub-keys,
// 267 the common application data folder could not be found at write-back,
// 1013 the write-back failed (or was refused for a damaged image).
//
// A handle owns the store mutex from its open to its close and works on a
// private copy of the file taken at open; changes reach the file only at the
// close, which replaces the file atomically. Open, do a few operations, close.
#pragma once

#include "platform/base/handle.h"
#include "platform/base/types.h"

// ---- Narrow interface ---------------------------------------------------------

// Opens the key at keyPath (backslash-separated, case-insensitive for A-Z;
// null opens a root handle whose current key is the first top-level key).
// access: KEY_ALL_ACCESS, or a mask whose bits 0x2001F equal KEY_WRITE or
// 0x2001F, opens the store for reading and writing (creating the file when it
// is missing); bits 0x2001F equal to KEY_READ opens an existing file for
// reading; any other mask gives 13. The root key is not used.
// Returns 0 with *result set, 2 when the key is missing, 13 otherwise
// (*result is null on failure).
DWORD ZVAUDFOpenKeyEx(HKEY root, LPCSTR keyPath, DWORD access, HKEY* result);

// The same with creation of the missing keys of the path (zvrender's create
// option). *disposition (may be null) receives REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY. A damaged store file is started afresh (the damaged
// file is first kept aside as "ZVAUDL01.AUD.bad"). A null path gives 13.
DWORD ZVAUDFCreateKeyEx(HKEY root, LPCSTR keyPath, DWORD access, HKEY* result, LPDWORD disposition);

// Reads a value. Type REG_SZ data is returned in the ANSI code page and the
// size needed is that of the ANSI form. With data and size: 234 (and the size
// needed) when *size is too small. With size only: the size needed. Returns 0,
// 2 (no such value), 13 or 234.
DWORD ZVAUDFQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size);

// Creates or replaces a value of the handle's key. Type REG_SZ data is ANSI
// (size counts the bytes given, usually with the terminator) and is stored as
// UTF-16. A size of 0 stores nothing and gives 0. Returns 0 or 13 (13 also
// for a root handle on an empty store, which has no key to hold the value).
DWORD ZVAUDFSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);

// Writes the image back when it changed, releases the mutex and frees the
// handle (also when the result is a failure; a failed close loses that
// handle's changes but never the file as it was). Returns 0, 13, 267 or 1013.
DWORD ZVAUDFCloseKey(HKEY key);

// ---- Wide interface -----------------------------------------------------------
// The root must be HKEY_LOCAL_MACHINE. Data is stored and returned byte for
// byte (string values are the caller's UTF-16 bytes, usually with terminator).

// Opens a key (create flag 0); a null path opens a root handle. 0, 2 or 13.
DWORD ZVAUDFOpenKeyEx(HKEY root, LPCWSTR keyPath, DWORD access, HKEY* result, LPDWORD disposition);
// Opens a key, creating the missing keys of the path (create flag 1); a null
// path gives 13. A damaged store file is kept aside as "ZVAUDL01.AUD.bad" and
// the store starts afresh. 0 (disposition REG_CREATED_NEW_KEY or
// REG_OPENED_EXISTING_KEY) or 13.
DWORD ZVAUDFCreateKeyEx(HKEY root, LPCWSTR keyPath, DWORD access, HKEY* result, LPDWORD disposition);
DWORD ZVAUDFQueryValueEx(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size);
DWORD ZVAUDFSetValueEx(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// Removes a value: 0, 2 or 13.
DWORD ZVAUDFDeleteValue(HKEY key, LPCWSTR valueName);
// Removes the key at keyPath (from the top of the tree) with its values and
// its whole sub-tree, through a handle of its own: 0, 2 or 13. A caller must
// not hold a changed handle meanwhile (its close would write over this).
DWORD ZVAUDFDeleteKey(HKEY root, LPCWSTR keyPath);
// The name of sub-key number index (0-based, file order) of the handle's key,
// or of the top-level keys for a root handle or HKEY_LOCAL_MACHINE. *length is
// the buffer size in characters (room for the terminator included) and
// receives the name's length without it. 0, 13 (also: buffer too small) or
// 259 when there is no such sub-key.
DWORD ZVAUDFEnumKey(HKEY key, DWORD index, LPWSTR name, LPDWORD length);

// ---- Security of the store's folder, file and lock ------------------------------
// The store is shared by every process on the machine, so its folder, file and
// lock are group-shared: the owner and the owner's group may read and write,
// other accounts may only read (folder 0775, file and lock 0664). Nothing of the
// store is writable by every local user.
struct ZvAudfSecurity {
  zv::FileModeDescriptor folderMode;
  zv::FileModeDescriptor fileMode;
  SECURITY_ATTRIBUTES folder;  // for CreateDirectory
  SECURITY_ATTRIBUTES file;    // for CreateFile and CreateMutex
};
// Fills the descriptor; 1 on success, 0 for a null argument.
BOOL ZVAUDFInitEveryoneSD(ZvAudfSecurity* sd);
void ZVAUDFFreeEveryoneSD(ZvAudfSecurity* sd);

namespace zv::audf {
// The store file's name, the name of a damaged file kept aside, and the mutex.
inline constexpr char kStoreTail[] = "\\ZAVRO\\PRINTER\\ZVAUDL01.AUD";
inline constexpr char kDamagedSuffix[] = ".bad";
inline constexpr char kMutexName[] = "Global\\ZVMUTEX_ZVAUDFSR0105_ZVAUDL01";
// How long an open waits for the store mutex.
inline constexpr DWORD kMutexWaitMs = 100000;
// How many times this process has written the store file back: a reader that
// keeps a value between calls compares it to know its own writes.
uint64_t WriteBackCount();
// A shorter wait for the opens of this thread while the object lives: readers
// that can go without the value (a trace switch) must not stall a job.
class ScopedMutexWait {
 public:
  explicit ScopedMutexWait(DWORD ms);
  ~ScopedMutexWait();
  ScopedMutexWait(const ScopedMutexWait&) = delete;
  ScopedMutexWait& operator=(const ScopedMutexWait&) = delete;

 private:
  DWORD previous_;
};
// The wait that opens of this thread use now.
DWORD CurrentMutexWait();
}  // namespace zv::audf
