/*
 * Checks the Windows string calls and the zv helpers against exact results: code page conversion,
 * buffer and error rules, comparison, number parsing, formatting and case mapping. Many
 * conversions go through Wide and Narrow, which ask for the size first, then convert into a buffer
 * of just that size and check that both calls agree. The ANSI code page and the last error outlive
 * a single call, so tests that switch the page hold an AnsiGuard, and failure tests read
 * GetLastError right after the failing call.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/base/strings.h"

namespace {

// Restores the ANSI code page after a test changes it.
struct AnsiGuard {
  // Read when the guard is built, so the guard must be declared before a test's first
  // SetAnsiCodePage.
  UINT saved = zv::AnsiCodePage();
  ~AnsiGuard() { zv::SetAnsiCodePage(saved); }
};

// The count is explicit, so no terminator is added to the result; a differing second length fails
// the calling test through EXPECT_EQ.
std::u16string Wide(UINT cp, const std::string& bytes, int count) {
  int n = MultiByteToWideChar(cp, 0, bytes.data(), count, nullptr, 0);
  std::u16string out(static_cast<size_t>(n), u'\0');
  EXPECT_EQ(MultiByteToWideChar(cp, 0, bytes.data(), count, out.data(), n), n);
  return out;
}

// The reverse of Wide, taking its length from s, so a NUL inside s is converted like other
// characters. With def null the standard replacement applies, and used, when given, reports
// whether one was needed.
std::string Narrow(UINT cp, const std::u16string& s, BOOL* used = nullptr, const char* def = nullptr) {
  int n = WideCharToMultiByte(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, def, used);
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(cp, 0, s.data(), static_cast<int>(s.size()), out.data(), n, def, used), n);
  return out;
}

}  // namespace

TEST(CodePages, ShiftJisRoundTripWithDoubleByteCharacters) {
  // "日本語" in Shift-JIS, as a Japanese Windows writes it.
  const std::string sjis = "\x93\xFA\x96\x7B\x8C\xEA";
  EXPECT_EQ(Wide(932, sjis, static_cast<int>(sjis.size())), u"日本語");
  EXPECT_EQ(Narrow(932, u"日本語"), sjis);
  // Half-width katakana are single bytes; ASCII stays ASCII.
  EXPECT_EQ(Wide(932, "A\xB1", 2), u"A\uFF71");
  // Lead bytes of page 932 lie in 0x81-0x9F and 0xE0-0xFC. These lines take one from each range,
  // an ASCII letter below them and 0xA0 from the gap; in 1252 the same 0x93 is a whole character.
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x93));
  EXPECT_TRUE(IsDBCSLeadByteEx(932, 0xFC));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0x41));
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xA0));
  EXPECT_FALSE(IsDBCSLeadByteEx(1252, 0x93));
  EXPECT_TRUE(IsDBCSLeadByteEx(936, 0x81));
  // A lead byte with nothing after it is one bad character, not dropped silently.
  EXPECT_EQ(Wide(932, "a\x93", 2), u"a\uFFFD");
  // The NEC-selected copy of an IBM extension decodes; encoding prefers the IBM row.
  EXPECT_EQ(Wide(932, "\xEE\xEF", 2), u"\u2170");
  EXPECT_EQ(Narrow(932, u"\u2170"), "\xFA\x40");
  EXPECT_EQ(Narrow(932, u"\u2252"), "\x81\xE0");
}

TEST(CodePages, OtherFarEastAndOemPagesConvert) {
  EXPECT_EQ(Narrow(936, u"中文"), "\xD6\xD0\xCE\xC4");
  EXPECT_EQ(Wide(949, "\xC7\xD1", 2), u"한");
  EXPECT_EQ(Wide(950, "\xA4\xA4", 2), u"中");
  EXPECT_EQ(Wide(437, "\x82\xDB", 2), u"é█");
  EXPECT_TRUE(IsValidCodePage(932));
  EXPECT_FALSE(IsValidCodePage(12345));
}

TEST(CodePages, Windows1252AndUnmappableCharacters) {
  // 0x81 has no character in page 1252 and passes through as the control U+0081, instead of
  // turning into U+FFFD.
  EXPECT_EQ(Wide(1252, "\x80\x81\xE9", 3), u"\u20AC\u0081\u00E9");
  BOOL used = FALSE;
  EXPECT_EQ(Narrow(1252, u"a\u3042\u20AC", &used), "a?\x80");
  EXPECT_TRUE(used);
  used = FALSE;
  EXPECT_EQ(Narrow(1252, u"plain", &used), "plain");
  EXPECT_FALSE(used);
  EXPECT_EQ(Narrow(1252, u"\u3042", &used, "#"), "#");
  // A surrogate pair is one character, replaced once.
  EXPECT_EQ(Narrow(1252, u"\U0001F600"), "?");
}

TEST(CodePages, WindowsBufferRules) {
  // -1 counts the terminator; size 0 asks for the size.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
  WCHAR w[4];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, w, 4), 4);
  EXPECT_EQ(w[3], 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 0), 3);
  // Cleared so that the code read below must come from the next call. That call needs 4 units with
  // the terminator and is offered 3, so it returns 0, not the length that would fit.
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, w, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  char n[2];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", -1, n, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // Length 0 is an error, not an empty success.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 0, w, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, nullptr, -1, w, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // UTF-8 takes no default character.
  BOOL used;
  // Merely passing a pointer for the used flag is enough to be refused; the default character
  // itself is null here.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, n, 2, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MultiByteToWideChar(54321, 0, "a", 1, w, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(CodePages, InvalidInputIsReplacedOrRefusedOnRequest) {
  // 0xC3 opens a two-byte sequence, but 0x28 cannot continue it. Only the 0xC3 is replaced, and
  // 0x28 is read again as '('.
  EXPECT_EQ(Wide(CP_UTF8, "\xC3\x28", 2), u"\uFFFD(");
  EXPECT_EQ(Wide(CP_UTF8, "\xED\xA0\x80", 3), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  EXPECT_EQ(Wide(CP_UTF8, "\xF0\x9F\x98\x80", 4), u"\U0001F600");
  WCHAR w[8];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC3\x28", 2, w, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x93", 1, w, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  // A lone surrogate becomes U+FFFD in UTF-8, or fails when asked.
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  char out[16];
  int n = WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 16, nullptr, nullptr);
  // The literal is split before b, because a hex escape takes in every hex digit that follows. The
  // result is 1 + 3 + 1 = 5 bytes.
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, out, 16, nullptr, nullptr), 0);
  EXPECT_EQ(zv::ToUtf8(zv::ToU16("h\xC3\xA9llo \xE2\x82\xAC")), "h\xC3\xA9llo \xE2\x82\xAC");
}

// The converters copy leading ASCII and code the rest: the cases where the
// two meet (nothing before, nothing after, a bad sequence or a lone
// surrogate right after the ASCII, a NUL inside it).
TEST(CodePages, Utf8ConvertersWhereAsciiEnds) {
  // The NUL case is built with an explicit length, since a plain literal would end at the NUL.
  // Each pair must convert both ways.
  const struct {
    std::string utf8;
    std::u16string u16;
  } cases[] = {
      {"", u""},
      {"plain", u"plain"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\xC3\xA9", u"\u00E9"},
      {"ab\xC3\xA9", u"ab\u00E9"},
      {"ab\xF0\x9F\x98\x80z", u"ab\U0001F600z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zv::ToU16(c.utf8), c.u16) << c.utf8;
    EXPECT_EQ(zv::ToUtf8(c.u16), c.utf8) << c.utf8;
  }
  EXPECT_EQ(zv::ToU16("ab\xC3\x28"), u"ab\uFFFD(");
  const char16_t lone[] = {u'a', u'b', 0xD800};
  EXPECT_EQ(zv::ToUtf8(std::u16string_view(lone, 3)), "ab\xEF\xBF\xBD");
}

TEST(CodePages, AnsiCodePageIsConfigurable) {
  AnsiGuard g;
  zv::SetAnsiCodePage(932);
  EXPECT_EQ(GetACP(), 932u);
  // CP_ACP and CP_THREAD_ACP both follow the page just set: 93 FA is one character here and would
  // be two in page 1252.
  EXPECT_EQ(Wide(CP_ACP, "\x93\xFA", 2), u"日");
  EXPECT_EQ(Wide(CP_THREAD_ACP, "\x93\xFA", 2), u"日");
  EXPECT_TRUE(IsDBCSLeadByte(0x93));
  EXPECT_EQ(zv::U16ToMb(u"日本"), "\x93\xFA\x96\x7B");
  zv::SetAnsiCodePage(1252);
  EXPECT_EQ(GetOEMCP(), 437u);
  EXPECT_EQ(zv::MbToU16("\x93"), u"\u201C");
}

TEST(WideStrings, CompareCopyAndConcatenate) {
  EXPECT_EQ(lstrcmpiW(u"Ärger ÉTÉ", u"ärger été"), 0);
  EXPECT_EQ(lstrcmpiW(u"ΑΒΓ", u"αβγ"), 0);
  EXPECT_EQ(lstrcmpiW(u"ПРИВЕТ", u"привет"), 0);
  // Case is folded before the order is decided, so c sorts before d. By raw code units the
  // lower-case a would come after A and give the opposite sign.
  EXPECT_LT(lstrcmpiW(u"abc", u"ABD"), 0);
  EXPECT_GT(lstrcmpW(u"abc", u"ABC"), 0);
  EXPECT_EQ(lstrcmpiW(nullptr, u""), 0);
  EXPECT_EQ(lstrcmpiA("MODEL.INI", "model.ini"), 0);
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_TRUE(zv::EqualsNoCase(std::u16string_view(u"Ｚｖ"), std::u16string_view(u"ＺＶ")));

  WCHAR buf[4];
  lstrcpynW(buf, u"abcdef", 4);
  EXPECT_EQ(std::u16string(buf), u"abc");
  lstrcpynW(buf, u"ab", 4);
  EXPECT_EQ(std::u16string(buf), u"ab");
  char nb[3];
  lstrcpynA(nb, "xyz", 3);
  EXPECT_STREQ(nb, "xy");

  // StrCopy truncates and still terminates, but returns false. StrCat below leaves the buffer
  // alone when the whole text does not fit: ab, cd and the terminator need 5 units.
  EXPECT_FALSE(zv::StrCopy(buf, 4, u"abcdef"));
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_TRUE(zv::StrCopy(buf, 4, u"ab"));
  EXPECT_FALSE(zv::StrCat(buf, 4, u"cd"));  // would not fit: unchanged
  EXPECT_EQ(std::u16string(buf), u"ab");
  EXPECT_TRUE(zv::StrCat(buf, 4, u"c"));
  EXPECT_EQ(std::u16string(buf), u"abc");
}

TEST(Numbers, BaseZeroParsingLikeStrtol) {
  // end is the offset of the first character not used. For 0x without digits only the 0 counts,
  // giving 1; with no number at all it stays 0, even after a sign. Out-of-range values are
  // clamped, yet their digits are all consumed.
  struct Case {
    const char* text;
    int base;
    LONG value;
    size_t end;
  } cases[] = {
      {"0x1F", 0, 31, 4},           {"0X1fz", 0, 31, 4},
      {"010", 0, 8, 3},             {"09", 0, 0, 1},  // octal stops at 9
      {"-12abc", 10, -12, 3},       {"  +7", 0, 7, 4},
      {"0x", 0, 0, 1},              {"abc", 0, 0, 0},
      {"", 0, 0, 0},                {"2147483647", 10, INT32_MAX, 10},
      {"2147483648", 10, INT32_MAX, 10}, {"-2147483649", 0, INT32_MIN, 11},
      {"z", 36, 35, 1},             {"ff", 16, 255, 2},
      {"0x10", 16, 16, 4},          {"-", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(zv::StrToLong(c.text, &end, c.base), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.end) << c.text;
    std::u16string w;
    // Widening unit by unit is enough because the cases are ASCII. The wide parser must then give
    // the same value and offset.
    for (const char* p = c.text; *p; ++p) w.push_back(static_cast<char16_t>(*p));
    const WCHAR* wend = nullptr;
    EXPECT_EQ(zv::WcsToLong(w.c_str(), &wend, c.base), c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(wend - w.c_str()), c.end) << c.text;
  }
  EXPECT_EQ(zv::StrToULong("4294967295", nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(zv::StrToULong("4294967296", nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(zv::WcsToULong(u"-1", nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(zv::WcsToULong(u"0xFFFFFFFF", nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(zv::StrToInt64("0x7FFFFFFFFFFFFFFF", nullptr, 0), INT64_MAX);
  EXPECT_EQ(zv::WcsToInt64(u"-9223372036854775808", nullptr, 10), INT64_MIN);
  EXPECT_EQ(zv::WToI(u" 42abc"), 42);
  EXPECT_EQ(zv::AToI("x"), 0);
}

TEST(Format, WideFormatsUsedByThePackage) {
  // The specifiers have their Windows wide-format meaning: %s and %ls take UTF-16 text, %hs and %S
  // take char text. %hd keeps 16 bits, so 70000 prints as 70000 - 65536 = 4464.
  struct Case {
    std::u16string got, want;
  } cases[] = {
      {zv::FormatW(u"%4d", 7), u"   7"},
      {zv::FormatW(u"%08d", -42), u"-0000042"},
      {zv::FormatW(u"%#x", 255), u"0xff"},
      {zv::FormatW(u"%s%d", u"ab", 5), u"ab5"},
      {zv::FormatW(u"%02X", 10), u"0A"},
      {zv::FormatW(u"%-5s|", u"ab"), u"ab   |"},
      {zv::FormatW(u"%.3s", u"abcdef"), u"abc"},
      {zv::FormatW(u"%hs-%S", "na", "rrow"), u"na-rrow"},
      {zv::FormatW(u"%ls", u"wide"), u"wide"},
      {zv::FormatW(u"%ld %lu", static_cast<LONG>(-1), static_cast<ULONG>(4000000000u)), u"-1 4000000000"},
      {zv::FormatW(u"%I64d", static_cast<LONGLONG>(1) << 40), u"1099511627776"},
      {zv::FormatW(u"%lld", static_cast<long long>(-5)), u"-5"},
      {zv::FormatW(u"%.2f", 3.14159), u"3.14"},
      {zv::FormatW(u"%c%c", u'é', u'x'), u"éx"},
      {zv::FormatW(u"100%%"), u"100%"},
      {zv::FormatW(u"%*d|%-*d|", 5, 42, 3, 1), u"   42|1  |"},
      {zv::FormatW(u"%s", static_cast<const WCHAR*>(nullptr)), u"(null)"},
      {zv::FormatW(u"%u", 3000000000u), u"3000000000"},
      {zv::FormatW(u"%hd", 70000), u"4464"},
      {zv::FormatW(u"%o %e", 8, 1.5), u"10 1.500000e+00"},
  };
  for (const auto& c : cases) EXPECT_EQ(zv::ToUtf8(c.got), zv::ToUtf8(c.want));
  WCHAR buf[6];
  // Five digits and the terminator fill the 6 units exactly. A sixth digit does not fit: the
  // result is -1, and the buffer keeps the first five, terminated.
  EXPECT_EQ(zv::SPrintfW(buf, 6, u"%d", 12345), 5);
  EXPECT_EQ(zv::SPrintfW(buf, 6, u"%d", 123456), -1);
  EXPECT_EQ(std::u16string(buf), u"12345");
}

TEST(WideStrings, CharUpperAndCompareString) {
  WCHAR w[] = u"straße ärger";
  EXPECT_EQ(CharUpperW(w), w);
  // ß stays as it is: its usual upper case, SS, would not fit a conversion done in place.
  EXPECT_EQ(std::u16string(w), u"STRAßE ÄRGER");
  // A pointer value that fits in 16 bits is taken as one character rather than an address, and the
  // result comes back in the same form.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(CharLowerW(reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(u'Q')))),
            static_cast<uintptr_t>(u'q'));
  AnsiGuard g;
  zv::SetAnsiCodePage(1252);
  // In page 1252 é moves from E9 to C9 and š from 9A to 8A, so narrow case mapping goes by the
  // ANSI page and not by ASCII alone.
  char n[] = "lpt1: caf\xE9 \x9A";
  CharUpperA(n);
  EXPECT_STREQ(n, "LPT1: CAF\xC9 \x8A");
  zv::SetAnsiCodePage(932);
  char j[] = "ab\x82\x61z";  // a double-byte character whose trail byte looks like 'a'
  CharUpperA(j);
  EXPECT_STREQ(j, "AB\x82\x61Z");

  EXPECT_EQ(CompareStringA(LOCALE_SYSTEM_DEFAULT, 0, "COM1:", -1, "com1:", -1), CSTR_LESS_THAN);
  EXPECT_EQ(CompareStringA(LOCALE_SYSTEM_DEFAULT, 0, "LPT1:", -1, "LPT1:", -1), CSTR_EQUAL);
  // The length 4 cuts PORTx to PORT, so the x is not compared.
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, u"Port", 4, u"PORTx", 4), CSTR_EQUAL);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, u"b", -1, u"a", -1), CSTR_GREATER_THAN);
  EXPECT_EQ(CompareStringW(LOCALE_USER_DEFAULT, 0, nullptr, -1, u"a", -1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
