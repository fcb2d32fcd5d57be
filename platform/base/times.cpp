// FILETIME and SYSTEMTIME.
#include <time.h>

#include <cstring>

#include "platform/base/files.h"

namespace {

constexpr uint64_t kTicksPerSec = 10000000ULL;
constexpr uint64_t kTicksPerDay = 86400ULL * kTicksPerSec;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDays1601To1970 = 134774;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last; January and February therefore
  // belong to the year before.
  y -= m <= 2;
  // Splits off 400-year cycles of 146097 days. The -399 makes the division round down for negative
  // years: y = -1 gives era -1, not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Months from March run 31, 30, 31, 30, 31 days, 153 for each five. April 1 gives (153 * 1 + 2)
  // / 5 + 1 - 1 = 31, the length of March.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. On the last day of a cycle, 146096, this is
  // (146096 - 100 + 4 - 1) / 365 = 399, where a plain division would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysIn(unsigned y, unsigned m) {
  static const unsigned k[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : k[m - 1];
}

// tm_gmtoff is seconds east of UTC, so the result is what must be added to UTC to get local time.
int64_t CurrentBiasTicks() {
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  return static_cast<int64_t>(lt.tm_gmtoff) * static_cast<int64_t>(kTicksPerSec);
}

}  // namespace

namespace zv {

FILETIME UnixToFileTime(int64_t sec, int64_t nsec) {
  // Normalise nanoseconds into [0, 1e9).
  sec += nsec / 1000000000;
  nsec %= 1000000000;
  // The remainder keeps the sign of nsec. For nsec = -1 this yields 999999999 and one second less.
  if (nsec < 0) {
    nsec += 1000000000;
    --sec;
  }
  constexpr int64_t kEpochSec = 11644473600LL;
  if (sec < -kEpochSec) return U64ToFileTime(0);
  uint64_t s = static_cast<uint64_t>(sec + kEpochSec);
  // Leaves room for up to 9999999 ticks of fraction, so the sum below cannot wrap.
  if (s > (UINT64_MAX - 9999999ULL) / kTicksPerSec) return U64ToFileTime(UINT64_MAX);
  return U64ToFileTime(s * kTicksPerSec + static_cast<uint64_t>(nsec) / 100);
}

// Before 1970 the seconds round down and nsec stays positive: one tick before the epoch gives -1
// and 999999900.
void FileTimeToUnix(const FILETIME& ft, int64_t* sec, int64_t* nsec) {
  // Seconds and ticks since 1601 first, then shifted: no overflow for any value.
  uint64_t v = FileTimeToU64(ft);
  *sec = static_cast<int64_t>(v / kTicksPerSec) - 11644473600LL;
  *nsec = static_cast<int64_t>(v % kTicksPerSec) * 100;
}

}  // namespace zv

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t v = zv::FileTimeToU64(*ft);
  if (v > 0x7FFFFFFFFFFFFFFFULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t days = v / kTicksPerDay;
  uint64_t rem = v % kTicksPerDay;
  int64_t y;
  unsigned m, d;
  CivilFromDays(static_cast<int64_t>(days) - kDays1601To1970, &y, &m, &d);
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st->wHour = static_cast<WORD>(rem / (3600 * kTicksPerSec));
  rem %= 3600 * kTicksPerSec;
  st->wMinute = static_cast<WORD>(rem / (60 * kTicksPerSec));
  rem %= 60 * kTicksPerSec;
  st->wSecond = static_cast<WORD>(rem / kTicksPerSec);
  rem %= kTicksPerSec;
  // A millisecond is 10000 ticks; what is left is dropped, so a round trip through SYSTEMTIME
  // loses it.
  st->wMilliseconds = static_cast<WORD>(rem / 10000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  // The order of the tests matters: the month is known to be 1 to 12 before DaysIn indexes its
  // table with it. wDayOfWeek is neither checked nor used.
  if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysIn(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
      st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kDays1601To1970;
  uint64_t v = static_cast<uint64_t>(days) * kTicksPerDay +
               (static_cast<uint64_t>(st->wHour) * 3600 + st->wMinute * 60ULL + st->wSecond) * kTicksPerSec +
               static_cast<uint64_t>(st->wMilliseconds) * 10000;
  *ft = zv::U64ToFileTime(v);
  return TRUE;
}

void GetSystemTimeAsFileTime(LPFILETIME ft) {
  if (!ft) return;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  *ft = zv::UnixToFileTime(ts.tv_sec, ts.tv_nsec);
}

void GetSystemTime(LPSYSTEMTIME st) {
  if (!st) return;
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  FileTimeToSystemTime(&ft, st);
}

void GetLocalTime(LPSYSTEMTIME st) {
  if (!st) return;
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm lt;
  time_t s = ts.tv_sec;
  localtime_r(&s, &lt);
  // Adding the offset and then breaking the time down as if it were UTC gives the local fields.
  // One clock reading supplies both the offset and the time.
  FILETIME ft = zv::UnixToFileTime(ts.tv_sec + lt.tm_gmtoff, ts.tv_nsec);
  FileTimeToSystemTime(&ft, st);
}

BOOL FileTimeToLocalFileTime(const FILETIME* in, LPFILETIME out) {
  if (!in || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // As Windows: the bias in force now, not the one of the date converted.
  int64_t v = static_cast<int64_t>(zv::FileTimeToU64(*in)) + CurrentBiasTicks();
  // A time close to 1601 in a zone west of UTC would fall below 0, which an unsigned FILETIME
  // cannot hold.
  if (v < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = zv::U64ToFileTime(static_cast<uint64_t>(v));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* in, LPFILETIME out) {
  if (!in || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Subtracts what FileTimeToLocalFileTime adds. Both use the offset at the moment of the call, so
  // a pair of calls on either side of a clock change does not return the starting value.
  int64_t v = static_cast<int64_t>(zv::FileTimeToU64(*in)) - CurrentBiasTicks();
  if (v < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = zv::U64ToFileTime(static_cast<uint64_t>(v));
  return TRUE;
}

// Both pointers are read unchecked and must not be null.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  uint64_t x = zv::FileTimeToU64(*a), y = zv::FileTimeToU64(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

// ---- Time zones -----------------------------------------------------------------------

namespace {

struct Offset {
  long gmtoff;
  int isdst;
};

Offset OffsetAt(time_t t) {
  struct tm lt;
  localtime_r(&t, &lt);
  return {lt.tm_gmtoff, lt.tm_isdst > 0 ? 1 : 0};
}

// The first second at or after lo where the offset differs from that at lo (lo < hi).
time_t FindChange(time_t lo, time_t hi) {
  // Bisects with lo on the old offset and hi on a different one, which the caller must ensure at
  // the start. A one-day span takes about 17 steps.
  Offset a = OffsetAt(lo);
  while (hi - lo > 1) {
    time_t mid = lo + (hi - lo) / 2;
    Offset m = OffsetAt(mid);
    if (m.gmtoff == a.gmtoff && m.isdst == a.isdst) lo = mid;
    else hi = mid;
  }
  return hi;
}

// A change instant as a Windows rule, in the local time given by offset.
SYSTEMTIME RuleOf(time_t instant, long offset) {
  FILETIME ft = zv::UnixToFileTime(static_cast<int64_t>(instant) + offset, 0);
  SYSTEMTIME st;
  FileTimeToSystemTime(&ft, &st);
  // wYear stays 0, which marks a rule that recurs every year instead of a fixed date.
  SYSTEMTIME r{};
  r.wMonth = st.wMonth;
  r.wDayOfWeek = st.wDayOfWeek;
  // wDay is the week in the month, with 5 for the last. In a 31-day month, day 8 gives (8 - 1) / 7
  // + 1 = 2, while day 25 has no same weekday after it and gives 5.
  r.wDay = static_cast<WORD>(st.wDay + 7u > DaysIn(st.wYear, st.wMonth) ? 5 : (st.wDay - 1) / 7 + 1);
  r.wHour = st.wHour;
  r.wMinute = st.wMinute;
  r.wSecond = st.wSecond;
  return r;
}

void CopyName(WCHAR* dst, const char* name) {
  std::u16string w;
  for (const char* p = name ? name : ""; *p && w.size() < 31; ++p) w.push_back(static_cast<char16_t>(*p & 0x7F));
  for (size_t i = 0; i < 32; ++i) dst[i] = i < w.size() ? w[i] : 0;
}

// Day of the month on which a rule falls in year y.
unsigned RuleDay(const SYSTEMTIME& r, unsigned y) {
  int64_t first = DaysFromCivil(y, r.wMonth, 1);
  unsigned dowFirst = static_cast<unsigned>(((first % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  // Finds the first such weekday, then adds weeks. For the last Sunday of October 2024, a month
  // starting on Tuesday, this is 1 + 5 + 28 = 34, and the loop steps back to 27.
  unsigned day = 1 + (r.wDayOfWeek + 7 - dowFirst) % 7 + 7u * (r.wDay - 1u);
  while (day > DaysIn(y, r.wMonth)) day -= 7;
  return day;
}

// Seconds since 1970 of a rule's local time in year y, shifted to UTC by biasMinutes.
int64_t RuleInstant(const SYSTEMTIME& r, unsigned y, LONG biasMinutes) {
  // Local time plus bias is UTC: 02:00 with a bias of 300 minutes is 07:00 UTC.
  int64_t days = DaysFromCivil(y, r.wMonth, RuleDay(r, y));
  return days * 86400 + r.wHour * 3600 + r.wMinute * 60 + r.wSecond + static_cast<int64_t>(biasMinutes) * 60;
}

}  // namespace

DWORD GetTimeZoneInformation(LPTIME_ZONE_INFORMATION tz) {
  if (!tz) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return TIME_ZONE_ID_INVALID;
  }
  // localtime_r need not read the zone setting, and tzname used below is filled by tzset.
  tzset();
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  // Starts a day early so that a change on 1 January still falls between two samples.
  int64_t start = DaysFromCivil(lt.tm_year + 1900, 1, 1) * 86400 - 86400;
  // Day steps over the year, then the exact second of each change.
  time_t toDst = 0, toStd = 0;
  // When daylight time is in force now, the standard offset is not known yet and comes from the
  // changes found below.
  long stdOff = lt.tm_isdst > 0 ? 0 : lt.tm_gmtoff, dstOff = 0;
  bool haveStd = lt.tm_isdst <= 0, haveDst = false;
  Offset prev = OffsetAt(static_cast<time_t>(start));
  for (int d = 1; d <= 368; ++d) {
    time_t t = static_cast<time_t>(start + d * 86400LL);
    Offset o = OffsetAt(t);
    if (o.gmtoff != prev.gmtoff || o.isdst != prev.isdst) {
      time_t at = FindChange(t - 86400, t);
      if (o.isdst && !toDst) {
        toDst = at;
        dstOff = o.gmtoff;
        haveDst = true;
        if (!haveStd) {
          stdOff = prev.gmtoff;
          haveStd = true;
        }
      } else if (!o.isdst && !toStd) {
        toStd = at;
        stdOff = o.gmtoff;
        haveStd = true;
      }
    }
    prev = o;
  }
  std::memset(tz, 0, sizeof *tz);
  CopyName(tz->StandardName, tzname[0]);
  CopyName(tz->DaylightName, tzname[1]);
  // Without both changes there is no yearly rule: the dates keep month 0 from the memset, which
  // SystemTimeToTzSpecificLocalTime reads as no daylight time.
  if (!haveDst || !toDst || !toStd) {
    tz->Bias = static_cast<LONG>(-lt.tm_gmtoff / 60);
    return TIME_ZONE_ID_UNKNOWN;
  }
  // The bias is what takes local time to UTC, in minutes, so the sign flips: an offset of +3600
  // seconds gives -60.
  tz->Bias = static_cast<LONG>(-stdOff / 60);
  tz->DaylightBias = static_cast<LONG>(-(dstOff - stdOff) / 60);
  tz->DaylightDate = RuleOf(toDst, stdOff);  // written in standard time
  tz->StandardDate = RuleOf(toStd, dstOff);  // written in daylight time
  return lt.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* tz, const SYSTEMTIME* utc, LPSYSTEMTIME local) {
  FILETIME ft;
  if (!utc || !local || !SystemTimeToFileTime(utc, &ft)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t sec, ns;
  zv::FileTimeToUnix(ft, &sec, &ns);
  int64_t shift;  // seconds to add to UTC
  if (!tz) {
    tzset();
    // Uses the offset in force at the converted time, not at the present as
    // FileTimeToLocalFileTime does.
    shift = OffsetAt(static_cast<time_t>(sec)).gmtoff;
  } else {
    shift = -static_cast<int64_t>(tz->Bias + tz->StandardBias) * 60;
    if (tz->DaylightDate.wMonth != 0 && tz->StandardDate.wMonth != 0) {
      unsigned y = utc->wYear;
      // In a rule wDay is a week number, 1 to 5. The month limit also keeps DaysIn inside its
      // table.
      if (tz->DaylightDate.wMonth > 12 || tz->StandardDate.wMonth > 12 || tz->DaylightDate.wDay < 1 ||
          tz->DaylightDate.wDay > 5 || tz->StandardDate.wDay < 1 || tz->StandardDate.wDay > 5) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      // Daylight time begins on a clock showing standard time and ends on one showing daylight
      // time, hence the two biases.
      int64_t on = RuleInstant(tz->DaylightDate, y, tz->Bias + tz->StandardBias);
      int64_t off = RuleInstant(tz->StandardDate, y, tz->Bias + tz->DaylightBias);
      bool dst = on < off ? (sec >= on && sec < off) : (sec >= on || sec < off);  // southern zones wrap the year
      if (dst) shift = -static_cast<int64_t>(tz->Bias + tz->DaylightBias) * 60;
    }
  }
  FILETIME lf = zv::UnixToFileTime(sec + shift, ns);
  if (!FileTimeToSystemTime(&lf, local)) return FALSE;
  return TRUE;
}
