#include "OstrevinService/engine/core/market_rules.h"

#include <atomic>
#include <cstring>

#include "common/cst_clock.h"

namespace ostrevin {

const MarketNumber MarketNumberTable[6] = {
    {"CZCE", 28}, {"DCE", 29}, {"SHFE", 30}, {"CFFEX", 47}, {"INE", 48}, {"GFEX", 66},
};

// 15:15 ends the CFFEX treasury futures' day session.
const HourMinute TradingPeriodEnds[7] = {
    {10, 15}, {11, 30}, {15, 0}, {15, 15}, {23, 0}, {1, 0}, {2, 30},
};

namespace {

struct PrefixRule {
  const char* exchange;
  const char* prefixes;  // space-separated
};

// Two-letter prefixes win over one-letter ones, so products whose first
// letter is a DCE one-letter prefix (PK, CY, AO, ...) need their own entry.
// BC trades on INE, which has no prefixes: it stays unknown until the
// instrument index knows it, instead of falling to DCE's "B".
const PrefixRule kTwoLetter[] = {
    {"SHFE", "RU AU AG CU AL ZN PB NI SN RB HC WR FU BU SS SP AO AD BR"},
    {"DCE", "EG EB PP BB FB PG"},
    {"CZCE", "AP CF SR TA OI RM MA ZC FG SA UR SF SH SM PK PF PX PM PR CY CJ JR"},
    {"CFFEX", "IF IC IH IM TF TS"},
    {"GFEX", "PS"},
    {"UNKNOWN", "BC"},
};
const PrefixRule kOneLetter[] = {
    {"DCE", "M Y A B I P C J D V"},
    {"CFFEX", "T"},
};

const char* MatchPrefix(const PrefixRule* rules, size_t count, const char* upper, size_t width) {
  for (size_t r = 0; r < count; ++r) {
    const char* p = rules[r].prefixes;
    while (*p) {
      if (std::strncmp(p, upper, width) == 0 && (p[width] == ' ' || p[width] == '\0')) return rules[r].exchange;
      p += width;
      while (*p == ' ') ++p;
    }
  }
  return nullptr;
}

std::atomic<const InstrumentExchangeLookup*> g_lookup{nullptr};

bool LookupExchange(const char* id, char* out, size_t outSize) {
  const InstrumentExchangeLookup* lookup = g_lookup.load(std::memory_order_acquire);
  if (!lookup || !lookup->find || !id || !*id) return false;
  out[0] = '\0';
  return lookup->find(lookup->context, id, out, outSize) && out[0] != '\0';
}

int Digits2(const char* s) {
  if (s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return -1;
  return (s[0] - '0') * 10 + (s[1] - '0');
}

}  // namespace

int MarketNumberOf(const char* exchange) {
  if (!exchange || !*exchange) return 0;
  for (const MarketNumber& m : MarketNumberTable)
    if (std::strcmp(m.exchange, exchange) == 0) return m.number;
  return 0;
}

const char* ExchangeOfMarketNumber(int number) {
  for (const MarketNumber& m : MarketNumberTable)
    if (m.number == number) return m.exchange;
  return nullptr;
}

void SetInstrumentExchangeLookup(const InstrumentExchangeLookup* lookup) {
  g_lookup.store(lookup, std::memory_order_release);
}

void ClearInstrumentExchangeLookup(const InstrumentExchangeLookup* lookup) {
  const InstrumentExchangeLookup* expected = lookup;
  g_lookup.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

std::string MakeStateKey(const char* exchange, const char* instrument) {
  const char* id = instrument ? instrument : "";
  int number;
  if (exchange && *exchange) {
    number = MarketNumberOf(exchange);
  } else {
    char found[32];
    number = LookupExchange(id, found, sizeof found) ? MarketNumberOf(found) : 0;
  }
  std::string key = std::to_string(number);
  key += '#';
  key += id;
  return key;
}

const char* ResolveExchange(const char* instrument, char (&found)[32]) {
  if (!instrument || !*instrument) return "";
  if (LookupExchange(instrument, found, sizeof found)) return found;
  // Upper-cased on the stack: this runs on the CTP callback thread for every
  // quote that names no exchange.
  const size_t n = std::strlen(instrument);
  char stack[96];
  std::string heap;
  char* upper = stack;
  if (n >= sizeof stack) {
    heap.resize(n);
    upper = heap.data();
  }
  for (size_t i = 0; i < n; ++i) {
    const char c = instrument[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  upper[n] = '\0';
  if (LookupExchange(upper, found, sizeof found)) return found;
  if (n >= 2) {
    if (const char* e = MatchPrefix(kTwoLetter, sizeof kTwoLetter / sizeof kTwoLetter[0], upper, 2)) return e;
  }
  if (const char* e = MatchPrefix(kOneLetter, sizeof kOneLetter / sizeof kOneLetter[0], upper, 1)) return e;
  return "UNKNOWN";
}

std::string ResolveExchange(const char* instrument) {
  char found[32];
  return ResolveExchange(instrument, found);
}

int64_t ToEpochSeconds(const char* exchange, const char* date, const char* time) {
  if (!date || !time) return 0;
  // strlen(date) == 8 and strnlen(time, 8) == 8, read no further than the
  // scans would (at every quote: no calls).
  for (int i = 0; i < 8; ++i)
    if (date[i] == '\0' || time[i] == '\0') return 0;
  if (date[8] != '\0') return 0;
  if (time[2] != ':' || time[5] != ':') return 0;
  int hour = Digits2(time), minute = Digits2(time + 3), second = Digits2(time + 6);
  int year, month, day;
  if (exchange && exchange[0] == 'D' && exchange[1] == 'C' && exchange[2] == 'E' && exchange[3] == '\0') {
    // DCE stamps night quotes with the next trading day, so its calendar day
    // is today's. A push from before midnight that arrives just after it
    // still belongs to the previous day.
    int64_t now = NowEpochSeconds();
    CivilTime c = CstFromEpoch(now);
    if (hour >= 20 && c.hour < 4) c = CstFromEpoch(now - kSecondsPerDay);
    year = c.year;
    month = c.month;
    day = c.day;
  } else {
    int hi = Digits2(date), lo = Digits2(date + 2);
    if (hi < 0 || lo < 0) return 0;
    year = hi * 100 + lo;
    month = Digits2(date + 4);
    day = Digits2(date + 6);
  }
  if (!IsValidCivil(year, month, day, hour, minute, second)) return 0;
  return UtcSecondsFromCivil(year, month, day, hour, minute, second);
}

bool IsNightTime(int64_t t) {
  int64_t s = (t + kCstOffsetSeconds) % kSecondsPerDay;
  if (s < 0) s += kSecondsPerDay;
  return s >= 75600;
}

static int64_t CstDayIndex(int64_t t) {
  int64_t v = t + kCstOffsetSeconds;
  return v >= 0 ? v / kSecondsPerDay : -((-v + kSecondsPerDay - 1) / kSecondsPerDay);
}

int64_t DayKeyOf(int64_t t, int64_t previousKey) {
  if (IsNightTime(t)) return previousKey;
  return CstDayIndex(t) * kSecondsPerDay - kCstOffsetSeconds;
}

// Before 03:00 at UTC+8: the part of a night session after midnight.
static bool IsAfterMidnightNight(int64_t t) {
  int64_t s = (t + kCstOffsetSeconds) % kSecondsPerDay;
  if (s < 0) s += kSecondsPerDay;
  return s < 3 * 3600;
}

bool FixNightBarDates(const std::vector<KlineBar>& in, std::vector<KlineBar>* out) {
  if (in.empty()) {
    if (out) out->clear();
    return false;
  }
  if (!out) return false;
  const KlineBar first = in.front();
  const KlineBar last = in.back();
  if (CstDayIndex(first.timestamp) == CstDayIndex(last.timestamp) && !IsNightTime(first.timestamp) &&
      !IsNightTime(last.timestamp) && !IsAfterMidnightNight(first.timestamp)) {
    if (out != &in) *out = in;
    return true;
  }
  std::vector<KlineBar> result;
  result.reserve(in.size());
  for (KlineBar bar : in) {
    // TDX dates a whole night session with its trading day. Tuesday to
    // Friday that is already the calendar date of the hours after midnight;
    // a Monday trading day's night traded on Friday evening and Saturday
    // morning.
    const bool monday = CstFromEpoch(bar.timestamp).weekday == 1;
    if (IsNightTime(bar.timestamp)) {
      bar.timestamp -= monday ? 3 * kSecondsPerDay : kSecondsPerDay;
    } else if (monday && IsAfterMidnightNight(bar.timestamp)) {
      bar.timestamp -= 2 * kSecondsPerDay;
    }
    result.push_back(bar);
  }
  *out = std::move(result);
  return true;
}

}  // namespace ostrevin
