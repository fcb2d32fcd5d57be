// Text: UTF-16 strings, code-page conversions and number parsing with the
// behaviour of the Windows calls of the same names.
//
// WCHAR is a UTF-16 code unit (char16_t); wide strings are std::u16string.
// "ANSI" text is in a configurable code page: ZV_ANSI_CODEPAGE in the
// environment, or zv::SetAnsiCodePage(), Windows-1252 when neither is set.
// Supported code pages: 1252, 932 (Shift-JIS, double-byte), 936, 949, 950,
// 437, UTF-8. Conversions go through iconv.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/types.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_MACCP = 2;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x1;
constexpr DWORD MB_COMPOSITE = 0x2;
constexpr DWORD MB_USEGLYPHCHARS = 0x4;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
constexpr DWORD WC_COMPOSITECHECK = 0x200;
constexpr DWORD WC_DISCARDNS = 0x10;
constexpr DWORD WC_SEPCHARS = 0x20;
constexpr DWORD WC_DEFAULTCHAR = 0x40;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

// MultiByteToWideChar / WideCharToMultiByte as Windows defines them:
// a source length of -1 means "up to and including the terminator" (which is
// then counted in the result); a destination size of 0 asks for the size
// needed; a destination that is too small fails with ERROR_INSUFFICIENT_BUFFER
// and returns 0. Bytes that are not valid in the code page become U+FFFD, one
// per bad byte, unless MB_ERR_INVALID_CHARS asks for failure
// (ERROR_NO_UNICODE_TRANSLATION). Characters with no mapping in the target code
// page become the default character ('?' unless lpDefaultChar is given) and set
// *lpUsedDefaultChar; for CP_UTF8 the last two must be null (as on Windows).
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, BOOL* lpUsedDefaultChar);

UINT GetACP();
UINT GetOEMCP();
BOOL IsValidCodePage(UINT CodePage);
BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
BOOL IsDBCSLeadByte(BYTE TestChar);  // in the ANSI code page

// lstr* calls. Null pointers are treated as empty strings (as Windows does,
// which guards them), never dereferenced.
int lstrlenA(LPCSTR s);
int lstrlenW(LPCWSTR s);
int lstrcmpA(LPCSTR a, LPCSTR b);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
int lstrcmpiA(LPCSTR a, LPCSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
// Copies at most n-1 characters and always terminates (when n > 0).
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int n);
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int n);
// Unbounded forms kept for code that sized its buffer itself.
LPSTR lstrcpyA(LPSTR dst, LPCSTR src);
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
LPSTR lstrcatA(LPSTR dst, LPCSTR src);
LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);

// CharUpper/CharLower on one character (the simple case mappings used by the
// case-insensitive compares: ASCII, Latin-1, Latin Extended-A, Greek, Cyrillic,
// full-width Latin).
WCHAR ToUpperW(WCHAR c);
WCHAR ToLowerW(WCHAR c);

// Whole-string case mapping in place. A pointer whose high bits are zero is a
// single character in its low word, converted and returned (as Windows).
LPSTR CharUpperA(LPSTR lpsz);
LPWSTR CharUpperW(LPWSTR lpsz);
LPSTR CharLowerA(LPSTR lpsz);
LPWSTR CharLowerW(LPWSTR lpsz);

// CompareString: ordinal comparison of code units (narrow text: of its UTF-16
// form in the ANSI code page), case-insensitive with NORM_IGNORECASE. Counts of
// -1 mean terminated text. Returns CSTR_LESS_THAN / CSTR_EQUAL /
// CSTR_GREATER_THAN, or 0 with ERROR_INVALID_PARAMETER.
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr DWORD NORM_IGNORECASE = 0x00000001;
constexpr int CSTR_LESS_THAN = 1;
constexpr int CSTR_EQUAL = 2;
constexpr int CSTR_GREATER_THAN = 3;
int CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1, LPCSTR lpString2, int cchCount2);
int CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1, LPCWSTR lpString2,
                   int cchCount2);

namespace zv {

// ANSI code page of the process (CP_ACP, CP_THREAD_ACP, CP_OEMCP of 1252 map here).
void SetAnsiCodePage(UINT cp);
UINT AnsiCodePage();

// UTF-8 <-> UTF-16. Invalid sequences become U+FFFD.
std::u16string ToU16(std::string_view utf8);
std::string ToUtf8(std::u16string_view u16);
std::string ToUtf8(const WCHAR* s);  // null → ""

// Code-page text <-> UTF-16 with the Windows replacement rules.
std::u16string MbToU16(std::string_view text, UINT cp = CP_ACP);
std::string U16ToMb(std::u16string_view text, UINT cp = CP_ACP, bool* usedDefault = nullptr);

// Length of a terminated UTF-16 string (0 for null).
size_t StrLen(const WCHAR* s);
// Bounded copy into dst[size]: copies what fits, always terminates when
// size > 0; returns false when the source was truncated.
bool StrCopy(WCHAR* dst, size_t size, std::u16string_view src);
bool StrCopy(char* dst, size_t size, std::string_view src);
// Bounded concatenation onto the terminated string in dst[size]: false (and dst
// unchanged) when the result would not fit.
bool StrCat(WCHAR* dst, size_t size, std::u16string_view src);
bool StrCat(char* dst, size_t size, std::string_view src);

// Bytes as upper-case hexadecimal digits, two a byte, and back; nothing for
// an odd count or a character that is not a hexadecimal digit.
std::string HexBytes(std::string_view bytes);
std::optional<std::string> BytesFromHex(std::string_view hex);
// Bytes with those escape() picks written as %XX (upper-case digits), and
// back; nothing for a '%' not followed by two hexadecimal digits.
std::string PercentEncode(std::string_view bytes, bool (*escape)(unsigned char));
std::optional<std::string> PercentDecode(std::string_view text);

// Ordinal compares, case-insensitive by the simple case mapping above.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
int CompareNoCase(std::string_view a, std::string_view b);  // ASCII letters only
bool EqualsNoCase(std::string_view a, std::string_view b);
std::u16string ToUpper(std::u16string_view s);
std::u16string ToLower(std::u16string_view s);

// Base-0 (or 2..36) integer parsing as strtol/wcstol with the 32-bit LONG of
// Windows: leading white space, optional sign, "0x"/"0X" for hexadecimal and a
// leading "0" for octal when base is 0; stops at the first character that is
// not a digit; *end (when given) points there, or at the start when no digit
// was read. Values out of range clamp to LONG_MIN/LONG_MAX (ULONG_MAX for the
// unsigned forms, where a minus sign negates modulo 2^32, as in C).
LONG StrToLong(const char* s, const char** end, int base);
ULONG StrToULong(const char* s, const char** end, int base);
LONGLONG StrToInt64(const char* s, const char** end, int base);
LONG WcsToLong(const WCHAR* s, const WCHAR** end, int base);
ULONG WcsToULong(const WCHAR* s, const WCHAR** end, int base);
LONGLONG WcsToInt64(const WCHAR* s, const WCHAR** end, int base);
// Without end pointer: _wtoi/atoi (decimal, leading digits, 0 when none).
int WToI(const WCHAR* s);
int AToI(const char* s);

// printf-style formatting to UTF-16, with the conventions of the wide printf
// family on Windows: in a wide format %s and %c take wide arguments
// (const WCHAR*, WCHAR passed as int), %hs/%hc take narrow ones (UTF-8/ANSI
// bytes are taken as the ANSI code page), %S is the opposite of %s; %ls is
// wide. Flags - + space # 0, width and precision (also *), length h hh l ll I64
// z; conversions d i u x X o c s p e E f g G %. %l is 32 bits (LONG), %I64 and
// %ll 64 bits. A null %s prints "(null)".
std::u16string FormatW(const WCHAR* fmt, ...);
std::u16string VFormatW(const WCHAR* fmt, va_list ap);
// The same into a bounded buffer: returns the length written, or -1 (and a
// terminated, truncated result) when it did not fit, as _snwprintf_s with
// _TRUNCATE does.
int SPrintfW(WCHAR* buf, size_t count, const WCHAR* fmt, ...);

}  // namespace zv
