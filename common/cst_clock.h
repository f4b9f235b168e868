// China Standard Time (UTC+8, no daylight saving), the engine's only "local
// time", whatever zone the machine is set to. Every wall-clock reading of the
// engine goes through NowEpochMs so tests can move the clock.
#pragma once

#include <cstdint>

namespace ostrevin {

constexpr int64_t kCstOffsetSeconds = 28800;
constexpr int64_t kSecondsPerDay = 86400;

struct CivilTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int weekday = 4;  // 0 Sunday .. 6 Saturday
};

// Real time: milliseconds since 1970 UTC. A test may install its own source;
// nullptr restores the system clock. The source must be safe to call from
// any thread.
using NowSource = int64_t (*)();
void SetNowSourceForTest(NowSource source);
int64_t NowEpochMs();
inline int64_t NowEpochSeconds() { return NowEpochMs() / 1000; }

// Days since 1970-01-01 of a proleptic Gregorian date (no validation).
int64_t DaysFromCivil(int year, int month, int day);
// Calendar fields of an epoch-seconds value read on the UTC base.
CivilTime CivilFromUtcSeconds(int64_t seconds);
// Calendar fields of an instant in China Standard Time.
inline CivilTime CstFromEpoch(int64_t epochSeconds) {
  return CivilFromUtcSeconds(epochSeconds + kCstOffsetSeconds);
}
inline CivilTime CstNow() { return CstFromEpoch(NowEpochSeconds()); }

// True when the fields name a real date and time (month length and leap
// years checked; second 0..59).
bool IsValidCivil(int year, int month, int day, int hour, int minute, int second);
// Seconds of the given wall-clock fields counted as UTC (no validation).
int64_t UtcSecondsFromCivil(int year, int month, int day, int hour, int minute, int second);
// The true epoch instant of 00:00:00 CST of a date.
inline int64_t CstMidnightEpoch(int year, int month, int day) {
  return DaysFromCivil(year, month, day) * kSecondsPerDay - kCstOffsetSeconds;
}

// "YYYYMMDD" of a civil date into out (9 bytes with the terminator).
void FormatYmd(const CivilTime& t, char out[9]);
// Today's CST date as "YYYYMMDD".
void CstTodayYmd(char out[9]);

}  // namespace ostrevin
