// The user's locale: language ids, locale information and date/time text.
//
// The user's language is $ZV_USER_LANGID (decimal or "0x" hexadecimal) when
// set, else 0x409 (English, United States); the system's language is
// $ZV_SYSTEM_LANGID, else the user's. Locale ids are the language ids with the
// default sort. Date and time pictures and names are those of English (United
// States) and Japanese; other languages use day/month/year and 24-hour time
// with English names.
#pragma once

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/base/types.h"

// (LANG_*, SUBLANG_* and PRIMARYLANGID are in platform/module/resource.h.)
constexpr LCID MAKELCID(LANGID l, WORD sort) { return (static_cast<LCID>(sort) << 16) | l; }
constexpr LANGID LANGIDFROMLCID(LCID l) { return static_cast<LANGID>(l & 0xFFFF); }

LANGID GetUserDefaultLangID();
LANGID GetSystemDefaultLangID();
LANGID GetUserDefaultUILanguage();
LCID GetUserDefaultLCID();
LCID GetSystemDefaultLCID();

using LCTYPE = DWORD;
constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000u;
constexpr LCTYPE LOCALE_RETURN_NUMBER = 0x20000000u;
constexpr LCTYPE LOCALE_ILANGUAGE = 0x0001;
constexpr LCTYPE LOCALE_IMEASURE = 0x000D;        // "0" metric, "1" US
constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x000F;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
constexpr LCTYPE LOCALE_SISO639LANGNAME = 0x0059;
constexpr LCTYPE LOCALE_SISO3166CTRYNAME = 0x005A;
constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;
constexpr LCTYPE LOCALE_IPAPERSIZE = 0x100A;      // "1" Letter, "9" A4

// Copies the item (with terminator) and returns its length with the
// terminator; cchData 0 asks for that length; too small: 0 and
// ERROR_INSUFFICIENT_BUFFER. LOCALE_RETURN_NUMBER with a numeric item writes a
// DWORD. Unknown items: 0 and ERROR_INVALID_FLAGS. The paper size is
// $ZV_PAPER_SIZE when set, else Letter for the Letter countries, A4 elsewhere.
int GetLocaleInfoA(LCID Locale, LCTYPE LCType, LPSTR lpLCData, int cchData);
int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData);

constexpr DWORD DATE_SHORTDATE = 0x1;
constexpr DWORD DATE_LONGDATE = 0x2;
constexpr DWORD TIME_NOMINUTESORSECONDS = 0x1;
constexpr DWORD TIME_NOSECONDS = 0x2;
constexpr DWORD TIME_NOTIMEMARKER = 0x4;
constexpr DWORD TIME_FORCE24HOURFORMAT = 0x8;

// Date and time text from a picture (lpFormat) or the locale's default short
// (or long) date and time pictures. lpDate / lpTime null: the current local
// time. Returns the length with the terminator (the size needed when cch is
// 0); 0 with ERROR_INSUFFICIENT_BUFFER or ERROR_INVALID_PARAMETER.
int GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr,
                   int cchDate);
int GetDateFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCSTR lpFormat, LPSTR lpDateStr,
                   int cchDate);
int GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat, LPWSTR lpTimeStr,
                   int cchTime);
int GetTimeFormatA(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCSTR lpFormat, LPSTR lpTimeStr,
                   int cchTime);

// LCMapStringA with LCMAP_HALFWIDTH (the only mapping): full-width ASCII, the
// ideographic space and full-width katakana become their half-width forms (a
// voiced kana two characters). The string is in code page 932 for the
// Japanese locale (1041), else in the ANSI code page; cchSrc -1 counts the
// terminating zero. The bytes written (or needed, with cchDest 0).
constexpr DWORD LCMAP_HALFWIDTH = 0x00400000;
int LCMapStringA(LCID Locale, DWORD dwMapFlags, LPCSTR lpSrcStr, int cchSrc, LPSTR lpDestStr, int cchDest);

namespace zv {
// The half-width forms LCMAP_HALFWIDTH gives.
std::u16string HalfWidth(std::u16string_view text);
// A JIS X 0208 code (row and cell bytes 0x21 to 0x7E) as its Shift-JIS code;
// 0 for a code outside the set.
uint16_t JisToShiftJis(uint16_t jis);
}  // namespace zv
