// Memory allocation families: global/local handles, heaps, COM task memory and
// BSTR strings.
//
// Each family tags its blocks in a small header, so that a block given back to
// the wrong family (a heap block to GlobalFree, a BSTR to CoTaskMemFree...) or
// freed twice is noticed: the call fails with ERROR_INVALID_HANDLE (or
// ERROR_INVALID_PARAMETER) and a message goes to stderr; in debug and sanitizer
// builds (NDEBUG unset, or ZV_STRICT_FREE=1 in the environment) the process
// aborts with that message instead.
#pragma once

#include "platform/base/types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_MODIFY = 0x0080;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_MOVEABLE = 0x0002;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LHND = LMEM_MOVEABLE | LMEM_ZEROINIT;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

constexpr DWORD HEAP_NO_SERIALIZE = 0x00000001;
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x00000004;
constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;
constexpr DWORD HEAP_REALLOC_IN_PLACE_ONLY = 0x00000010;

// Global memory. A GMEM_FIXED block's handle is its address; a GMEM_MOVEABLE
// block is reached through GlobalLock (lock count kept; the block does not
// actually move). GlobalFree returns NULL on success, the handle on failure.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
HGLOBAL GlobalFree(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
HGLOBAL GlobalHandle(LPCVOID pMem);
UINT GlobalFlags(HGLOBAL hMem);

// Local memory: the same as global memory, a family of its own.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
LPVOID LocalLock(HLOCAL hMem);
BOOL LocalUnlock(HLOCAL hMem);
HLOCAL LocalFree(HLOCAL hMem);
SIZE_T LocalSize(HLOCAL hMem);

// Heaps. GetProcessHeap is one process-wide heap; HeapCreate makes private
// heaps, and HeapDestroy frees every block still allocated in one.
HANDLE GetProcessHeap();
HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
BOOL HeapDestroy(HANDLE hHeap);
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
SIZE_T HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);  // (SIZE_T)-1 on error

// COM task memory. CoTaskMemFree(nullptr) does nothing.
LPVOID CoTaskMemAlloc(SIZE_T cb);
LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
void CoTaskMemFree(LPVOID pv);

// BSTR: a WCHAR pointer to text preceded by a 4-byte length in bytes and
// followed by a terminator. A null BSTR is an empty string for the length calls.
using BSTR = WCHAR*;
using OLECHAR = WCHAR;
using LPOLESTR = WCHAR*;
using LPCOLESTR = const WCHAR*;
BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);       // strIn may be null: uninitialised (zeroed) text
BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);            // len bytes, psz may be null
int SysReAllocString(BSTR* pbstr, const OLECHAR* psz);       // TRUE on success
int SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, UINT len);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

namespace zv {
// Family of a block, as recorded in its header (for diagnostics and tests).
enum class MemFamily : uint32_t { None = 0, Global, Local, Heap, CoTask, Bstr };
MemFamily FamilyOf(const void* p);  // None when p is not one of our live blocks
// A BSTR built from UTF-16 text (helper for code that holds std::u16string).
BSTR SysAllocU16(const std::u16string& s);
}  // namespace zv
