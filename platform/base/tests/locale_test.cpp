/*
 * Checks the locale calls for US English (0x409), Japanese (0x411) and UK English (0x809):
 * language ids, paper size, and date and time text. Environment variables set for a scope change
 * the answers of the calls made inside it, so each override sits in its own block. Two helpers run
 * the wide formatting calls and drop the terminator that those calls count, which lets the
 * expectations compare plain text.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/base/locale.h"
#include "platform/base/tests/scoped_env.h"

namespace {

// Asks for the size first, then formats into exactly that much room and expects the same count
// back. The count includes the terminator: "3/5/2024" gives 9, and the last unit is cut off. A
// failed call gives 0 and so an empty string.
std::u16string Date(LCID l, DWORD flags, const SYSTEMTIME& t, const char16_t* pic = nullptr) {
  int n = GetDateFormatW(l, flags, &t, pic, nullptr, 0);
  std::u16string s(static_cast<size_t>(n), u'\0');
  EXPECT_EQ(GetDateFormatW(l, flags, &t, pic, s.data(), n), n);
  s.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
  return s;
}

std::u16string Time(LCID l, DWORD flags, const SYSTEMTIME& t, const char16_t* pic = nullptr) {
  WCHAR buf[64];
  int n = GetTimeFormatW(l, flags, &t, pic, buf, 64);
  return n > 0 ? std::u16string(buf, static_cast<size_t>(n - 1)) : u"<error>";
}

}  // namespace

TEST(Locale, LanguageAndPaperSize) {
  EXPECT_EQ(GetUserDefaultLangID(), 0x409);
  WCHAR buf[8];
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE, buf, 8), 2);
  EXPECT_EQ(std::u16string(buf), u"1");  // Letter in the United States
  EXPECT_EQ(GetLocaleInfoW(0x0411, LOCALE_IPAPERSIZE | LOCALE_NOUSEROVERRIDE, buf, 8), 2);
  EXPECT_EQ(std::u16string(buf), u"9");  // A4 in Japan
  {
    const zv_test::ScopedEnv g("ZV_USER_LANGID", "0x411");
    EXPECT_EQ(GetUserDefaultLangID(), 0x411);
    EXPECT_EQ(GetUserDefaultLCID(), 0x411u);
    char nb[8];
    EXPECT_EQ(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE, nb, 8), 2);
    EXPECT_STREQ(nb, "9");
    DWORD num = 0;
    // The number is written over the DWORD's bytes, yet the size is still counted in WCHARs: 2
    // units for 4 bytes, in the argument and in the result.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE | LOCALE_RETURN_NUMBER,
                             reinterpret_cast<LPWSTR>(&num), 2),
              2);
    EXPECT_EQ(num, 9u);
    EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE, buf, 8), 5);
    EXPECT_EQ(std::u16string(buf), u"0411");
  }
  {
    const zv_test::ScopedEnv g("ZV_PAPER_SIZE", "5");
    EXPECT_EQ(GetLocaleInfoW(0x409, LOCALE_IPAPERSIZE, buf, 8), 2);
    EXPECT_EQ(std::u16string(buf), u"5");
  }
  EXPECT_EQ(GetLocaleInfoW(0x409, LOCALE_SSHORTDATE, nullptr, 0), 9);  // "M/d/yyyy" and its terminator
  EXPECT_EQ(GetLocaleInfoW(0x409, LOCALE_SSHORTDATE, buf, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetLocaleInfoW(0x409, 0x7777, buf, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST(Locale, DateAndTimeText) {
  SYSTEMTIME t{2024, 3, 6 /* wrong weekday: ignored */, 5, 13, 7, 9, 0};
  EXPECT_EQ(Date(0x409, 0, t), u"3/5/2024");
  EXPECT_EQ(Date(0x409, DATE_LONGDATE, t), u"Tuesday, March 5, 2024");
  EXPECT_EQ(Date(0x411, DATE_SHORTDATE, t), u"2024/03/05");
  EXPECT_EQ(Date(0x411, DATE_LONGDATE, t), u"2024年3月5日");
  EXPECT_EQ(Date(0x809, 0, t), u"05/03/2024");
  // Inside a quoted part, two quotes stand for one, so 'o''clock' prints as o'clock.
  EXPECT_EQ(Date(0x409, 0, t, u"ddd d MMM yy 'o''clock'"), u"Tue 5 Mar 24 o'clock");
  EXPECT_EQ(Time(0x409, 0, t), u"1:07:09 PM");
  EXPECT_EQ(Time(0x409, TIME_NOSECONDS, t), u"1:07 PM");
  EXPECT_EQ(Time(0x409, TIME_FORCE24HOURFORMAT, t), u"13:07:09");
  EXPECT_EQ(Time(0x411, 0, t), u"13:07:09");
  EXPECT_EQ(Time(0x409, 0, t, u"hh'h'mm"), u"01h07");
  char nb[32];
  EXPECT_EQ(GetDateFormatA(0x409, 0, &t, "yyyy-MM-dd", nb, 32), 11);
  EXPECT_STREQ(nb, "2024-03-05");
  EXPECT_EQ(GetTimeFormatA(0x409, 0, &t, nullptr, nb, 5), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // 30 February fails even in a leap year, and already when only the size is asked for.
  SYSTEMTIME bad{2024, 2, 0, 30, 0, 0, 0, 0};
  EXPECT_EQ(GetDateFormatW(0x409, 0, &bad, nullptr, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A null time means the current one, so the text varies and only its being non-empty can be
  // checked.
  EXPECT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, LOCALE_NOUSEROVERRIDE, nullptr, nullptr, nullptr, 0), 1);
}
