// Basic Windows-shaped types, constants and status codes used throughout the
// package. Widths are those of 64-bit Windows: LONG is 32 bits here even though
// the C type long is 64 bits on Linux, and WCHAR is a UTF-16 code unit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using BYTE = uint8_t;
using UCHAR = uint8_t;
using CHAR = char;
using WORD = uint16_t;
using USHORT = uint16_t;
using SHORT = int16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORDLONG = uint64_t;
using DWORD64 = uint64_t;
using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using HRESULT = int32_t;
using LANGID = uint16_t;
using LCID = uint32_t;
using ATOM = uint16_t;
using COLORREF = uint32_t;
using FLOAT = float;

using WCHAR = char16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;

using HANDLE = void*;
using HMODULE = struct ZvModule*;
using HINSTANCE = HMODULE;
using HGLOBAL = void*;
using HLOCAL = void*;
using HRSRC = struct ZvResourceRef*;
using HKEY = struct ZvRegKey*;
using HWND = struct ZvWindow*;
using HDC = struct ZvDeviceContext*;
using FARPROC = void (*)();

using wstring16 = std::u16string;

// All bits set, not null, so a null test does not catch it. A reinterpret_cast is not allowed in a
// constant expression, hence inline const.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// BOOL is a 32-bit integer in which any non-zero value counts as true, so test it as a condition
// or against FALSE, not against TRUE.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr DWORD MAX_PATH = 260;
constexpr DWORD INFINITE = 0xFFFFFFFFu;

// Win32 error codes.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD NO_ERROR = 0;
// The numbers are those of Win32 and must stay so: HRESULT_FROM_WIN32 packs them into an HRESULT,
// and some E_ constants further down contain them. The list is not in strict numeric order.
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BAD_FORMAT = 11;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_DIRECTORY = 267;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_ARITHMETIC_OVERFLOW = 534;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_NOACCESS = 998;
constexpr DWORD ERROR_CANTOPEN = 1011;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_NOT_FOUND = 1168;
constexpr DWORD ERROR_CANCELLED = 1223;
constexpr DWORD ERROR_CONNECTION_REFUSED = 1225;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER = 1797;
constexpr DWORD ERROR_PRINTER_DRIVER_IN_USE = 3001;
constexpr DWORD ERROR_UNKNOWN_PORT = 1796;
constexpr DWORD ERROR_INVALID_PRINTER_COMMAND = 1803;
constexpr DWORD ERROR_INVALID_DATATYPE = 1804;
// A second name for 1797, equal to ERROR_UNKNOWN_PRINTER_DRIVER, so the two cannot both be labels
// in one switch.
constexpr DWORD ERROR_UNKNOWN_PRINTER_DRIVER_ALT = 1797;
constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_INVALID_FORM_NAME = 1902;
constexpr DWORD ERROR_INVALID_FORM_SIZE = 1903;
constexpr DWORD ERROR_ALREADY_WAITING = 1904;
constexpr DWORD ERROR_PRINTER_DELETED = 1905;
constexpr DWORD ERROR_INVALID_PRINTER_STATE = 1906;
constexpr DWORD ERROR_PRINT_CANCELLED = 63;
constexpr DWORD ERROR_SPL_NO_STARTDOC = 3004;
constexpr DWORD ERROR_SPL_NO_ADDJOB = 3005;
constexpr DWORD ERROR_TIMEOUT = 1460;

// HRESULTs.
constexpr HRESULT S_OK = 0;
// A success code that is not 0: SUCCEEDED accepts it, while a comparison with S_OK does not.
constexpr HRESULT S_FALSE = 1;
// The top bit marks failure. These values exceed the range of int32_t as written, so the cast is
// needed and makes them negative.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
// 0x8007 marks a wrapped Win32 code, held in the low 16 bits: here 5, ERROR_ACCESS_DENIED.
// E_HANDLE holds 6, E_OUTOFMEMORY 14 and E_INVALIDARG 0x57 = 87.
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_SEEKERROR = static_cast<HRESULT>(0x80030019u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
// Zero must stay S_OK, or success would turn into 0x80070000, a failure. Other codes keep their
// low 16 bits, so 2 gives 0x80070002. An HRESULT passed in would lose its upper half: E_FAIL gives
// 0x80074005.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD e) {
  return e == 0 ? S_OK : static_cast<HRESULT>((e & 0x0000FFFFu) | 0x80070000u);
}

// The argument is pointer-sized so that a WPARAM or LPARAM fits; LOWORD and HIWORD both ignore the
// bits from 32 up.
constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(uintptr_t v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(uintptr_t v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
// Each half is widened before the shift, since a WORD promoted to int would reach the sign bit for
// hi of 0x8000 or more.
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }
// The primary language takes the low 10 bits and the sublanguage the 6 above: 0x09 and 0x01 give
// 0x400 | 0x09 = 0x409. primary is not masked, so it must be below 0x400.
constexpr LANGID MAKELANGID(WORD primary, WORD sub) { return static_cast<LANGID>((sub << 10) | primary); }

// A resource or ordinal written as a number where a name is expected.
inline bool IS_INTRESOURCE(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }
// Builds a pointer that holds a number, cut to 16 bits so that IS_INTRESOURCE recognises it. It
// must not be dereferenced. Id 0 gives a null pointer, which IS_INTRESOURCE accepts too.
template <class C = char>
inline const C* MAKEINTRESOURCE_T(uintptr_t id) { return reinterpret_cast<const C*>(id & 0xFFFF); }
inline LPCSTR MAKEINTRESOURCEA(uintptr_t id) { return MAKEINTRESOURCE_T<char>(id); }
inline LPCWSTR MAKEINTRESOURCEW(uintptr_t id) { return MAKEINTRESOURCE_T<WCHAR>(id); }

// 64-bit unsigned value in two halves (LARGE_INTEGER, the signed one, is in
// platform/sync/sync.h).
union ULARGE_INTEGER {
  // The low half comes first to match little-endian memory: HighPart 1 and LowPart 2 read as
  // QuadPart 0x100000002.
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};
static_assert(sizeof(ULARGE_INTEGER) == 8);

struct POINT { LONG x; LONG y; };
struct POINTL { LONG x; LONG y; };
struct SIZE { LONG cx; LONG cy; };
using SIZEL = SIZE;
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };
using RECTL = RECT;

struct GUID {
  // The first three fields are integers in native byte order and Data4 is plain bytes, so on a
  // little-endian machine those three appear byte-reversed in memory compared with the printed
  // form.
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;
static_assert(sizeof(GUID) == 16);
inline bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::equal(a.Data4, a.Data4 + 8, b.Data4);
}
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }

// Thread-local last error, as GetLastError/SetLastError.
DWORD GetLastError();
// Read the value straight after the failing call, since another call on the same thread may
// replace it.
void SetLastError(DWORD err);

// Exported entry points of run-time loaded modules.
#define ZV_EXPORT extern "C" __attribute__((visibility("default")))
#define WINAPI
#define APIENTRY
#define CALLBACK
#define STDMETHODCALLTYPE

// Binding by ordinal. ELF has no export ordinals, so a module that Windows
// would export by ordinal also exports one table named zv_ordinals, ended by an
// entry whose ordinal is 0; the loader looks ordinals up there.
struct ZvOrdinal {
  // 0 is reserved for the end of the table, so no real entry may use it.
  uint32_t ordinal;
  // Untyped, so it has to be cast to the right function type before it is called.
  void* fn;
};
#define ZV_ORDINAL_TABLE_SYMBOL "zv_ordinals"

// The public part of a printer's DEVMODE, shared by the spooler, the graphics
// side and the settings: 220 bytes in the wide form, 156 in the narrow form,
// driver-private bytes (dmDriverExtra of them) follow right after dmSize bytes.
constexpr DWORD CCHDEVICENAME = 32;
constexpr DWORD CCHFORMNAME = 32;
// C changes only the two name arrays, 64 bytes each with WCHAR and 32 with char, but this shifts
// the fields after them: dmFields is at 64 + 8 = 72 or 32 + 8 = 40. Members cannot be reordered or
// added without breaking the layout.
template <class C>
struct ZvDevModeT {
  C dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  // Private driver bytes are found by adding dmSize to the start rather than sizeof, as the stored
  // size may differ from this structure's.
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  SHORT dmOrientation;
  SHORT dmPaperSize;
  SHORT dmPaperLength;
  SHORT dmPaperWidth;
  SHORT dmScale;
  SHORT dmCopies;
  SHORT dmDefaultSource;
  SHORT dmPrintQuality;
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  C dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  // Thirteen DWORDs from here to the end make 52 bytes: 168 + 52 = 220 in the wide form and 104 +
  // 52 = 156 in the narrow one.
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmNup;  // dmDisplayFlags for displays
  DWORD dmDisplayFrequency;
  DWORD dmICMMethod;
  DWORD dmICMIntent;
  DWORD dmMediaType;
  DWORD dmDitherType;
  DWORD dmReserved1;
  DWORD dmReserved2;
  DWORD dmPanningWidth;
  DWORD dmPanningHeight;
};
using DEVMODEW = ZvDevModeT<WCHAR>;
using DEVMODEA = ZvDevModeT<char>;
using PDEVMODEW = DEVMODEW*;
using PDEVMODEA = DEVMODEA*;
using LPDEVMODEW = DEVMODEW*;
using LPDEVMODEA = DEVMODEA*;
// Callers exchange this structure as raw bytes, so a change that adds padding or moves a checked
// member has to stop the build.
static_assert(sizeof(DEVMODEW) == 220 && offsetof(DEVMODEW, dmFields) == 72 &&
              offsetof(DEVMODEW, dmCollate) == 100 && offsetof(DEVMODEW, dmLogPixels) == 166);
static_assert(sizeof(DEVMODEA) == 156 && offsetof(DEVMODEA, dmFields) == 40);

// Registry roots, access rights and value types.
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u));
// The roots are reserved numbers, not addresses of a ZvRegKey, and must be told apart by value
// before a handle is dereferenced. Going through uintptr_t keeps the upper 32 bits zero.
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u));
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000005u));
using REGSAM = DWORD;
using PHKEY = HKEY*;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
// 0x20000 for reading the security data, plus query 0x1, enumerate 0x8 and notify 0x10.
// KEY_EXECUTE is the same value.
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = 0x20019;
// The six low bits 0x3F, from query to create link, plus 0xF0000. The WOW64 view flags are not
// part of it.
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
// Four bytes with the highest first, so 1 is stored as 00 00 00 01, while REG_DWORD stores 01 00
// 00 00.
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
// Reported back when a key is created or opened, whereas the REG_OPTION_ values above are passed
// in; both sets contain 1, with unrelated meanings.
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
