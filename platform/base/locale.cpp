// Language ids, locale information and date/time pictures.
#include "platform/base/locale.h"

#include <cstdlib>
#include <cstring>

namespace {

// Answers locale questions in three steps: Resolve turns a locale id into a concrete language,
// Item or the picture functions choose the text for it, and CopyOutW or CopyOutA hands that text
// to the caller's buffer. Dates and times take one more step, where Expand fills a picture from a
// SYSTEMTIME. Text is built in UTF-16 throughout, and the A calls convert it at the end. The
// default languages are read from the environment on each call, so nothing is cached here.
LANGID LangFromEnv(const char* name, LANGID fallback) {
  const char* e = std::getenv(name);
  if (!e || !*e) return fallback;
  const char* end = nullptr;
  ULONG v = zv::StrToULong(e, &end, 0);
  // The whole text must be a number that fits a LANGID: "0x411" gives 0x411, while "1041x", "0"
  // and "0x10000" give the fallback.
  if (end == e || *end || v == 0 || v > 0xFFFF) return fallback;
  return static_cast<LANGID>(v);
}

// Maps the default and neutral ids to a real language so that the functions below never see them.
// The sort id in the high word is dropped first, so it does not affect the result.
LANGID Resolve(LCID lcid) {
  LANGID l = LANGIDFROMLCID(lcid);
  if (lcid == LOCALE_SYSTEM_DEFAULT || l == 0x0800) return GetSystemDefaultLangID();
  if (lcid == LOCALE_USER_DEFAULT || l == 0x0400 || l == 0) return GetUserDefaultLangID();
  if (l == LOCALE_INVARIANT) return 0x409;
  return l;
}

// Decides the default paper size, and with Canada taken out also the measurement system.
bool LetterCountry(LANGID l) {
  switch (l) {
    case 0x0409:  // English, United States
    case 0x1009:  // English, Canada
    case 0x0C0C:  // French, Canada
    case 0x080A:  // Spanish, Mexico
    case 0x540A:  // Spanish, United States
    case 0x3409:  // English, Philippines
    case 0x340A:  // Spanish, Chile
    case 0x240A:  // Spanish, Colombia
      return true;
    default:
      return false;
  }
}

// The low ten bits hold the primary language, so any Japanese sublanguage matches: 0x0411 & 0x3FF
// is 0x11.
WORD Primary(LANGID l) { return static_cast<WORD>(l & 0x3FF); }
bool Japanese(LANGID l) { return Primary(l) == 0x11; }
// Narrower than LetterCountry: Mexico, for example, has Letter paper but day-first dates.
bool UsStyle(LANGID l) { return l == 0x0409 || l == 0x540A || l == 0x3409; }

const char16_t* ShortDate(LANGID l) { return Japanese(l) ? u"yyyy/MM/dd" : UsStyle(l) ? u"M/d/yyyy" : u"dd/MM/yyyy"; }
const char16_t* LongDate(LANGID l) {
  // The Japanese characters are quoted so that Expand copies them as they stand. The single M
  // gives a bare number; a run of three or more would add the month character itself.
  return Japanese(l) ? u"yyyy'年'M'月'd'日'" : UsStyle(l) ? u"dddd, MMMM d, yyyy" : u"dd MMMM yyyy";
}
const char16_t* TimePicture(LANGID l) { return Japanese(l) ? u"H:mm:ss" : UsStyle(l) ? u"h:mm:ss tt" : u"HH:mm:ss"; }

// known separates an unsupported item from a supported one whose text is empty, which the returned
// string alone could not show.
std::u16string Item(LANGID l, LCTYPE type, bool* known) {
  *known = true;
  switch (type) {
    case LOCALE_ILANGUAGE: return zv::FormatW(u"%04x", l);
    // Canada is a Letter country but metric, so 0x0409 gives "1" and 0x1009 gives "0".
    case LOCALE_IMEASURE: return LetterCountry(l) && l != 0x1009 && l != 0x0C0C ? u"1" : u"0";
    case LOCALE_SDECIMAL: return u".";
    case LOCALE_STHOUSAND: return u",";
    case LOCALE_SSHORTDATE: return ShortDate(l);
    case LOCALE_SLONGDATE: return LongDate(l);
    case LOCALE_STIMEFORMAT: return TimePicture(l);
    case LOCALE_SISO639LANGNAME: return Japanese(l) ? u"ja" : Primary(l) == 0x09 ? u"en" : u"";
    case LOCALE_SISO3166CTRYNAME: return Japanese(l) ? u"JP" : l == 0x0409 ? u"US" : u"";
    case LOCALE_IPAPERSIZE: {
      const char* e = std::getenv("ZV_PAPER_SIZE");
      if (e && *e) return zv::ToU16(e);
      return LetterCountry(l) ? u"1" : u"9";
    }
    default:
      *known = false;
      return {};
  }
}

const char16_t* const kDays[7] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
const char16_t* const kMonths[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                     u"July",    u"August",   u"September", u"October", u"November", u"December"};
const char16_t* const kJaDays[7] = {u"日曜日", u"月曜日", u"火曜日", u"水曜日", u"木曜日", u"金曜日", u"土曜日"};

// Expands a date or time picture. Letters not in `letters` and quoted text
// ('...', '' for a quote) are copied.
std::u16string Expand(std::u16string_view pic, const SYSTEMTIME& t, LANGID l, bool date, DWORD flags) {
  std::u16string out;
  for (size_t i = 0; i < pic.size();) {
    char16_t c = pic[i];
    if (c == u'\'') {
      size_t j = i + 1;
      // Two quotes in a row outside quoted text stand for one quote character and open no quoted
      // section.
      if (j < pic.size() && pic[j] == u'\'') {
        out.push_back(u'\'');
        i += 2;
        continue;
      }
      while (j < pic.size()) {
        if (pic[j] == u'\'') {
          // Inside quoted text a doubled quote is a literal one and the section goes on:
          // 'o''clock' gives o'clock.
          if (j + 1 < pic.size() && pic[j + 1] == u'\'') {
            out.push_back(u'\'');
            j += 2;
            continue;
          }
          break;
        }
        out.push_back(pic[j++]);
      }
      // Steps past the closing quote. With no closing quote j is at the end, the rest of the
      // picture has been copied as text, and the loop stops.
      i = j + 1;
      continue;
    }
    // The length of a run of equal letters picks the form: for the 5th, d gives "5" and dd gives
    // "05", while ddd and dddd give the short and full weekday.
    size_t n = 1;
    while (i + n < pic.size() && pic[i + n] == c) ++n;
    bool handled = true;
    if (date && c == u'd') {
      if (n == 1) out += zv::FormatW(u"%d", t.wDay);
      else if (n == 2) out += zv::FormatW(u"%02d", t.wDay);
      else if (Japanese(l)) out += std::u16string(kJaDays[t.wDayOfWeek % 7]).substr(0, n == 3 ? 1 : 3);
      else out += n == 3 ? std::u16string(kDays[t.wDayOfWeek % 7]).substr(0, 3) : kDays[t.wDayOfWeek % 7];
    } else if (date && c == u'M') {
      // Turns months 1 to 12 into indexes 0 to 11. The remainder keeps the index inside kMonths
      // even for month 0, which gives 11.
      unsigned m = (t.wMonth + 11) % 12;
      if (n == 1) out += zv::FormatW(u"%d", t.wMonth);
      else if (n == 2) out += zv::FormatW(u"%02d", t.wMonth);
      else if (Japanese(l)) out += zv::FormatW(u"%d月", t.wMonth);
      else out += n == 3 ? std::u16string(kMonths[m]).substr(0, 3) : kMonths[m];
    } else if (date && c == u'y') {
      // For 2005, y gives "5", yy gives "05" and longer runs give "2005".
      if (n <= 2) out += zv::FormatW(n == 1 ? u"%d" : u"%02d", t.wYear % 100);
      else out += zv::FormatW(u"%04d", t.wYear);
    } else if (date && c == u'g') {
      // era: none in the Gregorian calendar pictures used here
    } else if (!date && (c == u'h' || c == u'H')) {
      unsigned h = t.wHour;
      // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 1. The force flag
      // matters for h alone, since H already counts to 23.
      if (c == u'h' && !(flags & TIME_FORCE24HOURFORMAT)) h = h % 12 == 0 ? 12 : h % 12;
      out += zv::FormatW(n >= 2 ? u"%02u" : u"%u", h);
    } else if (!date && c == u'm') {
      // The separator before the minutes has already been copied, so it is taken back. With this
      // flag "h:mm:ss tt" at 15:05:09 gives "3 PM", as the seconds branch removes the second colon
      // in the same way.
      if (flags & TIME_NOMINUTESORSECONDS) {
        if (!out.empty() && (out.back() == u':' || out.back() == u'.')) out.pop_back();
      } else {
        out += zv::FormatW(n >= 2 ? u"%02u" : u"%u", t.wMinute);
      }
    } else if (!date && c == u's') {
      if (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) {
        if (!out.empty() && (out.back() == u':' || out.back() == u'.')) out.pop_back();
      } else {
        out += zv::FormatW(n >= 2 ? u"%02u" : u"%u", t.wSecond);
      }
    } else if (!date && c == u't') {
      // Forcing the 24-hour clock drops the AM/PM mark too. The blank before the mark is then
      // trimmed, so "h:mm:ss tt" leaves no trailing space.
      if (!(flags & (TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT))) {
        std::u16string mark = Japanese(l) ? (t.wHour < 12 ? u"午前" : u"午後") : (t.wHour < 12 ? u"AM" : u"PM");
        out += n == 1 ? mark.substr(0, 1) : mark;
      } else {
        while (!out.empty() && out.back() == u' ') out.pop_back();
      }
    } else {
      // Separators land here, and so do letters of the other kind, such as d in a time picture.
      // The whole run is copied.
      handled = false;
    }
    if (!handled) out.append(n, c);
    i += n;
  }
  return out;
}

// Copies all of the text or none of it. A cch of 0 is answered before buf is looked at, so buf may
// be null for a size query.
int CopyOutW(const std::u16string& s, LPWSTR buf, int cch) {
  int need = static_cast<int>(s.size() + 1);
  if (cch == 0) return need;
  if (!buf || cch < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buf, s.c_str(), static_cast<size_t>(need) * sizeof(WCHAR));
  return need;
}

// Counts bytes after conversion, so a character that takes two bytes in the ANSI code page counts
// twice.
int CopyOutA(const std::string& s, LPSTR buf, int cch) {
  int need = static_cast<int>(s.size() + 1);
  if (cch == 0) return need;
  if (!buf || cch < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buf, s.c_str(), static_cast<size_t>(need));
  return need;
}

// Fills out with the given time or the current one, and checks just the half that will be printed:
// the date fields when date is true, the clock fields otherwise.
bool TimeOrNow(const SYSTEMTIME* in, SYSTEMTIME* out, bool date) {
  if (!in) {
    GetLocalTime(out);
    return true;
  }
  *out = *in;
  if (date) {
    FILETIME ft;
    SYSTEMTIME d = *in;
    // The clock fields are cleared so that an odd hour in a date request cannot make the
    // conversion fail.
    d.wHour = d.wMinute = d.wSecond = d.wMilliseconds = 0;
    if (!SystemTimeToFileTime(&d, &ft)) return false;
    // Converting back yields the weekday that belongs to the date: 29 February 2024 gets 4
    // (Thursday) whatever the caller put there.
    SYSTEMTIME norm;
    FileTimeToSystemTime(&ft, &norm);
    out->wDayOfWeek = norm.wDayOfWeek;  // Windows ignores the given weekday
    return true;
  }
  return in->wHour < 24 && in->wMinute < 60 && in->wSecond < 60 && in->wMilliseconds < 1000;
}

bool DateText(LCID lcid, DWORD flags, const SYSTEMTIME* when, const std::u16string* pic, std::u16string* out) {
  SYSTEMTIME t;
  // The style flags choose between the locale's own pictures, so they are refused together with a
  // caller's picture.
  if (!TimeOrNow(when, &t, true) || (pic && (flags & (DATE_SHORTDATE | DATE_LONGDATE)))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  LANGID l = Resolve(lcid);
  *out = Expand(pic ? *pic : std::u16string((flags & DATE_LONGDATE) ? LongDate(l) : ShortDate(l)), t, l, true, flags);
  return true;
}

// Has the same signature as DateText so that FormatOut can take either one as its text function.
bool TimeText(LCID lcid, DWORD flags, const SYSTEMTIME* when, const std::u16string* pic, std::u16string* out) {
  SYSTEMTIME t;
  if (!TimeOrNow(when, &t, false)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  LANGID l = Resolve(lcid);
  *out = Expand(pic ? *pic : std::u16string(TimePicture(l)), t, l, false, flags);
  return true;
}

}  // namespace

LANGID GetUserDefaultLangID() { return LangFromEnv("ZV_USER_LANGID", 0x409); }
// The user's language is the fallback here, so with neither variable set both defaults are 0x409.
LANGID GetSystemDefaultLangID() { return LangFromEnv("ZV_SYSTEM_LANGID", GetUserDefaultLangID()); }
LANGID GetUserDefaultUILanguage() { return GetUserDefaultLangID(); }
LCID GetUserDefaultLCID() { return MAKELCID(GetUserDefaultLangID(), 0); }
LCID GetSystemDefaultLCID() { return MAKELCID(GetSystemDefaultLangID(), 0); }

int GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR buf, int cch) {
  if (cch < 0 || (cch > 0 && !buf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool known;
  // The modifier bits are removed so that Item's switch sees the bare item number.
  LCTYPE item = type & ~(LOCALE_NOUSEROVERRIDE | LOCALE_RETURN_NUMBER);
  std::u16string v = Item(Resolve(lcid), item, &known);
  if (!known) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (type & LOCALE_RETURN_NUMBER) {
    if (item != LOCALE_IPAPERSIZE && item != LOCALE_IMEASURE) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    // A number is returned as a raw DWORD without a terminator. It fills two WCHARs, so the size
    // reported is 2.
    constexpr int kUnits = sizeof(DWORD) / sizeof(WCHAR);
    if (cch == 0) return kUnits;
    if (cch < kUnits) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    DWORD n = static_cast<DWORD>(zv::WcsToULong(v.c_str(), nullptr, 10));
    // Copied bytewise because a WCHAR buffer need not be aligned for a DWORD.
    std::memcpy(buf, &n, sizeof n);
    return kUnits;
  }
  return CopyOutW(v, buf, cch);
}

int GetLocaleInfoA(LCID lcid, LCTYPE type, LPSTR buf, int cch) {
  if (cch < 0 || (cch > 0 && !buf)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (type & LOCALE_RETURN_NUMBER) {
    WCHAR w[2];
    if (cch == 0) return sizeof(DWORD);
    if (cch < static_cast<int>(sizeof(DWORD))) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return 0;
    }
    // The two WCHARs together hold the DWORD. Sizes differ between the calls: 2 units there, 4
    // bytes here. An error code set by the W call is left in place.
    if (!GetLocaleInfoW(lcid, type, w, 2)) return 0;
    std::memcpy(buf, w, sizeof(DWORD));
    return sizeof(DWORD);
  }
  bool known;
  std::u16string v = Item(Resolve(lcid), type & ~LOCALE_NOUSEROVERRIDE, &known);
  if (!known) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  return CopyOutA(zv::U16ToMb(v), buf, cch);
}

namespace {

// GetDateFormat and GetTimeFormat in either character set: text writes the
// date or time with the caller's picture, or the locale's own where none is
// given.
template <class C>
int FormatOut(bool (*text)(LCID, DWORD, const SYSTEMTIME*, const std::u16string*, std::u16string*), LCID lcid,
              DWORD flags, const SYSTEMTIME* when, const C* format, C* buf, int cch) {
  // A cch of 0 passes, since the text must still be built to know its length.
  if (cch < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string pic;
  if (format) {
    if constexpr (sizeof(C) == 1) pic = zv::MbToU16(format);
    else pic = format;
  }
  std::u16string out;
  // A null picture asks for the locale's own. An empty format string is still a picture and gives
  // empty text, with a returned length of 1.
  if (!text(lcid, flags & ~LOCALE_NOUSEROVERRIDE, when, format ? &pic : nullptr, &out)) return 0;
  if constexpr (sizeof(C) == 1) return CopyOutA(zv::U16ToMb(out), buf, cch);
  else return CopyOutW(out, buf, cch);
}

}  // namespace

// The four calls differ in the text function passed and in the character type, which the template
// deduces from both format and buf.
int GetDateFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR buf, int cch) {
  return FormatOut(DateText, lcid, flags, date, format, buf, cch);
}

int GetDateFormatA(LCID lcid, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR buf, int cch) {
  return FormatOut(DateText, lcid, flags, date, format, buf, cch);
}

int GetTimeFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* time, LPCWSTR format, LPWSTR buf, int cch) {
  return FormatOut(TimeText, lcid, flags, time, format, buf, cch);
}

int GetTimeFormatA(LCID lcid, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR buf, int cch) {
  return FormatOut(TimeText, lcid, flags, time, format, buf, cch);
}
