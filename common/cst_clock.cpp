/*
 * Converts between epoch seconds and calendar fields, and supplies the current time through one
 * replaceable source. The calendar arithmetic uses years that begin in March, so the leap day
 * falls at the end of a year and needs no special case. CstTodayYmd runs the whole chain:
 * NowEpochMs, the shift to UTC+8, CivilFromUtcSeconds, then FormatYmd. The only shared mutable
 * state is the atomic g_source.
 */
#include "common/cst_clock.h"

#include <atomic>
#include <chrono>

namespace ostrevin {

namespace {
std::atomic<NowSource> g_source{nullptr};
}

void SetNowSourceForTest(NowSource source) { g_source.store(source); }

int64_t NowEpochMs() {
  // The pointer is loaded once into s, so a reset to nullptr between the test and the call cannot
  // lead to a null call.
  if (NowSource s = g_source.load(std::memory_order_acquire)) return s();
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Howard Hinnant's days_from_civil / civil_from_days.
int64_t DaysFromCivil(int year, int month, int day) {
  // January and February count as months 10 and 11 of the year before: 1970-01-01 gives y 1969,
  // era 4, mp 10, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
  int64_t y = static_cast<int64_t>(year) - (month <= 2);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (month + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilTime CivilFromUtcSeconds(int64_t seconds) {
  // Rounds down, not toward zero, so that rem stays within 0..86399: -1 gives day -1 and rem
  // 86399, which is 23:59:59.
  int64_t days = seconds >= 0 ? seconds / kSecondsPerDay : -((-seconds + kSecondsPerDay - 1) / kSecondsPerDay);
  int64_t rem = seconds - days * kSecondsPerDay;
  CivilTime t;
  t.hour = static_cast<int>(rem / 3600);
  t.minute = static_cast<int>(rem % 3600 / 60);
  t.second = static_cast<int>(rem % 60);
  int64_t wd = (days + 4) % 7;  // 1970-01-01 was a Thursday
  t.weekday = static_cast<int>(wd < 0 ? wd + 7 : wd);
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365; the last term keeps the final day of an era,
  // doe 146096, in year 399 instead of 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  t.year = static_cast<int>(yoe + era * 400 + (m <= 2));
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  return t;
}

static int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return leap ? 29 : 28;
  }
  return kDays[month - 1];
}

bool IsValidCivil(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1970 || year > 9999) return false;
  // Must come before the day check, because DaysInMonth indexes its table with month - 1.
  if (month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  return true;
}

int64_t UtcSecondsFromCivil(int year, int month, int day, int hour, int minute, int second) {
  return DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

void FormatYmd(const CivilTime& t, char out[9]) {
  // The remainders hold each field to its digit count, so exactly eight digits are written
  // whatever t holds.
  unsigned v[3] = {static_cast<unsigned>(t.year) % 10000, static_cast<unsigned>(t.month) % 100,
                   static_cast<unsigned>(t.day) % 100};
  out[0] = static_cast<char>('0' + v[0] / 1000);
  out[1] = static_cast<char>('0' + v[0] / 100 % 10);
  out[2] = static_cast<char>('0' + v[0] / 10 % 10);
  out[3] = static_cast<char>('0' + v[0] % 10);
  out[4] = static_cast<char>('0' + v[1] / 10);
  out[5] = static_cast<char>('0' + v[1] % 10);
  out[6] = static_cast<char>('0' + v[2] / 10);
  out[7] = static_cast<char>('0' + v[2] % 10);
  out[8] = '\0';
}

void CstTodayYmd(char out[9]) { FormatYmd(CstNow(), out); }

}  // namespace ostrevin
