// FILETIME and SYSTEMTIME.
#include <time.h>

#include "platform/base/files.h"

namespace {

constexpr uint64_t kTicksPerSec = 10000000ULL;
constexpr uint64_t kTicksPerDay = 86400ULL * kTicksPerSec;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kDays1601To1970 = 134774;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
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
  if (nsec < 0) {
    nsec += 1000000000;
    --sec;
  }
  constexpr int64_t kEpochSec = 11644473600LL;
  if (sec < -kEpochSec) return U64ToFileTime(0);
  uint64_t s = static_cast<uint64_t>(sec + kEpochSec);
  if (s > (UINT64_MAX - 9999999ULL) / kTicksPerSec) return U64ToFileTime(UINT64_MAX);
  return U64ToFileTime(s * kTicksPerSec + static_cast<uint64_t>(nsec) / 100);
}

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
  st->wMilliseconds = static_cast<WORD>(rem / 10000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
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
  int64_t v = static_cast<int64_t>(zv::FileTimeToU64(*in)) - CurrentBiasTicks();
  if (v < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = zv::U64ToFileTime(static_cast<uint64_t>(v));
  return TRUE;
}

LONG CompareFileTime(const FILETIME* a, const FILETIME* b) {
  uint64_t x = zv::FileTimeToU64(*a), y = zv::FileTimeToU64(*b);
  return x < y ? -1 : (x > y ? 1 : 0);
}
