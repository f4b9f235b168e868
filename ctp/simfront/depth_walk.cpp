/*
 * Produces repeatable depth quotes from a seeded random walk. The constructor sets up the opening
 * quote and price limits, Step moves the walk by one push and restamps the time, and Render copies
 * the current quote and applies faults to the copy. Prices are held as whole ticks, and the time
 * is computed from the step count, so neither accumulates rounding error. The quotes depend on the
 * order and number of random draws, so adding or removing one changes everything after it.
 */
#include "ctp/simfront/depth_walk.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "common/text.h"

namespace ostrevin::simfront {
namespace {

constexpr int64_t kDayMs = 86400000;

// Days since 1970-01-01 of a civil date and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Counts years from March, so January and February belong to the previous year and the leap day
  // comes last.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Days before the month in a March-based year: March gives 2 / 5 = 0, April 155 / 5 = 31, May
  // 308 / 5 = 61.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int64_t* m, int64_t* d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, so the last day of a leap year does not spill
  // into the next year.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yoe + era * 400 + (*m <= 2);
}

// Mixes the code into the seed so that instruments walk differently. std::hash would not do, as
// its values may differ between libraries.
uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Needs a value from 0 to 86399999; a negative one would produce characters that are not digits.
void FormatTime(int64_t ms_of_day, char* out) {  // HH:MM:SS into char[9]
  int64_t s = ms_of_day / 1000;
  int hh = static_cast<int>(s / 3600), mm = static_cast<int>(s / 60 % 60), ss = static_cast<int>(s % 60);
  out[0] = static_cast<char>('0' + hh / 10);
  out[1] = static_cast<char>('0' + hh % 10);
  out[2] = ':';
  out[3] = static_cast<char>('0' + mm / 10);
  out[4] = static_cast<char>('0' + mm % 10);
  out[5] = ':';
  out[6] = static_cast<char>('0' + ss / 10);
  out[7] = static_cast<char>('0' + ss % 10);
  out[8] = '\0';
}

}  // namespace

int64_t ParseTimeOfDay(const std::string& t) {
  if (t.size() != 8 || t[2] != ':' || t[5] != ':') return -1;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (t[i] < '0' || t[i] > '9') return -1;
  int hh = (t[0] - '0') * 10 + (t[1] - '0'), mm = (t[3] - '0') * 10 + (t[4] - '0'),
      ss = (t[6] - '0') * 10 + (t[7] - '0');
  if (hh > 23 || mm > 59 || ss > 59) return -1;
  return ((hh * 60 + mm) * 60 + ss) * 1000LL;
}

std::string AddDays(const std::string& day, int64_t days) {
  // Must come before num, which indexes eight characters without checking.
  if (!IsEightDigits(day.c_str())) return {};
  auto num = [&](size_t at, size_t n) {
    int64_t v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (day[i] - '0');
    return v;
  };
  int64_t y = num(0, 4), m = num(4, 2), d = num(6, 2);
  if (m < 1 || m > 12 || d < 1 || d > 31) return {};
  CivilFromDays(DaysFromCivil(y, m, d) + days, &y, &m, &d);
  if (y < 0 || y > 9999) return {};
  int64_t packed = y * 10000 + m * 100 + d;
  std::string out(8, '0');
  // Fills from the right, so leading zeros survive and the width stays eight.
  for (int i = 7; i >= 0; --i, packed /= 10) out[static_cast<size_t>(i)] = static_cast<char>('0' + packed % 10);
  return out;
}

DepthWalk::DepthWalk(const InstrumentInfo& info, uint64_t seed, const PushClock& clock)
    : info_(info), clock_(clock), rng_(seed ^ Fnv1a(info.code)) {
  // Written as a negated comparison so that NaN is replaced too. The tick must be settled before
  // ref_price is divided by it.
  if (!(info_.tick > 0)) info_.tick = 1.0;
  if (info_.multiplier <= 0) info_.multiplier = 1;
  per_unit_average_ = info_.exchange == "CZCE";
  dce_ = info_.exchange == "DCE";
  if (!(info_.ref_price > 0)) info_.ref_price = 1000.0;
  // Clears the padding as well, which lets whole quotes be compared byte by byte.
  std::memset(&q_, 0, sizeof(q_));
  CopyField(q_.InstrumentID, info_.code.c_str());
  CopyField(q_.ExchangeInstID, info_.code.c_str());
  CopyField(q_.ExchangeID, info_.exchange.c_str());
  CopyField(q_.TradingDay, clock_.trading_day.c_str());
  int64_t ref_ticks = std::llround(info_.ref_price / info_.tick);
  // Ten ticks with the minimum band of five put the lower limit at 5, so the fifth bid, five ticks
  // under the last price, never drops below zero.
  if (ref_ticks < 10) ref_ticks = 10;
  // Seven percent either way: a reference of 3000 ticks gives a band of 210 and limits of 2790 and
  // 3210.
  int64_t band = ref_ticks * 7 / 100;
  if (band < 5) band = 5;
  price_ticks_ = ref_ticks;
  upper_ticks_ = ref_ticks + band;
  lower_ticks_ = ref_ticks - band > 1 ? ref_ticks - band : 1;
  q_.PreSettlementPrice = q_.PreClosePrice = q_.LastPrice = static_cast<double>(ref_ticks) * info_.tick;
  q_.UpperLimitPrice = static_cast<double>(upper_ticks_) * info_.tick;
  q_.LowerLimitPrice = static_cast<double>(lower_ticks_) * info_.tick;
  q_.PreOpenInterest = static_cast<double>(10000 + Next() % 90000);
  q_.OpenInterest = q_.PreOpenInterest;
  Stamp();
}

uint64_t DepthWalk::Next() {  // splitmix64
  uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void DepthWalk::Stamp() {
  // The opening state sits one interval before the first push.
  int64_t t = clock_.start_ms + (static_cast<int64_t>(steps_) - 1) * clock_.interval_ms;
  // Rounds down for negative times as well. A start at 00:00:00 with a 500 ms interval opens at t
  // = -500, giving day -1 and 23:59:59.500.
  int64_t day = t >= 0 ? t / kDayMs : -((-t + kDayMs - 1) / kDayMs);
  int64_t ms = t - day * kDayMs;
  FormatTime(ms, q_.UpdateTime);
  q_.UpdateMillisec = static_cast<int>(ms % 1000);
  if (day != stamped_day_) {  // a new calendar day only every 86400 s of pushes
    CopyField(q_.ActionDay, AddDays(clock_.action_day, day).c_str());
    stamped_day_ = day;
  }
}

// Takes exactly two random draws whatever the price does, which keeps the n-th push reproducible.
void DepthWalk::Step() {
  ++steps_;
  uint64_t r = Next();
  // Moves by -2 to +2 ticks; the clamps that follow hold the price within the limits.
  price_ticks_ += static_cast<int64_t>(r % 5) - 2;
  if (price_ticks_ > upper_ticks_) price_ticks_ = upper_ticks_;
  if (price_ticks_ < lower_ticks_) price_ticks_ = lower_ticks_;
  const double tick = info_.tick;
  double last = static_cast<double>(price_ticks_) * tick;
  int dv = 1 + static_cast<int>((r >> 8) % 20);
  q_.LastPrice = last;
  // Must run before the volume grows: zero volume marks the first push, and dv is at least 1, so
  // it happens once.
  if (q_.Volume == 0) q_.OpenPrice = q_.HighestPrice = q_.LowestPrice = last;
  if (last > q_.HighestPrice) q_.HighestPrice = last;
  if (last < q_.LowestPrice) q_.LowestPrice = last;
  q_.Volume += dv;
  // Example: 5 lots at 3000 with a multiplier of 10 add 150000, so the average is 30000, or 3000
  // when quoted per unit.
  q_.Turnover += dv * last * info_.multiplier;
  double oi = q_.OpenInterest + static_cast<double>(static_cast<int>((r >> 16) % 21) - 10);
  q_.OpenInterest = oi < 0 ? 0 : oi;
  // CZCE quotes its average per unit; the others include the multiplier.
  q_.AveragePrice = per_unit_average_ ? q_.Turnover / q_.Volume / info_.multiplier : q_.Turnover / q_.Volume;
  double* bid[5] = {&q_.BidPrice1, &q_.BidPrice2, &q_.BidPrice3, &q_.BidPrice4, &q_.BidPrice5};
  double* ask[5] = {&q_.AskPrice1, &q_.AskPrice2, &q_.AskPrice3, &q_.AskPrice4, &q_.AskPrice5};
  int* bidv[5] = {&q_.BidVolume1, &q_.BidVolume2, &q_.BidVolume3, &q_.BidVolume4, &q_.BidVolume5};
  int* askv[5] = {&q_.AskVolume1, &q_.AskVolume2, &q_.AskVolume3, &q_.AskVolume4, &q_.AskVolume5};
  // One draw supplies all ten book volumes through different shifts, the largest being 54, which
  // stays within 64 bits.
  uint64_t v = Next();
  for (int i = 0; i < 5; ++i) {
    *bid[i] = static_cast<double>(price_ticks_ - 1 - i) * tick;
    *ask[i] = static_cast<double>(price_ticks_ + 1 + i) * tick;
    *bidv[i] = 1 + static_cast<int>((v >> (i * 6)) % 200);
    *askv[i] = 1 + static_cast<int>((v >> (i * 6 + 30)) % 200);
  }
  Stamp();
}

// Faults touch only the copy, so they can be switched between pushes without disturbing the walk.
void DepthWalk::Render(const DepthFaults& faults, CThostFtdcDepthMarketDataField* out) const {
  std::memcpy(out, &q_, sizeof(q_));
  if (faults.dbl_max_prices) {
    // What a front sends for values it does not have.
    out->ClosePrice = out->SettlementPrice = DBL_MAX;
    out->PreDelta = out->CurrDelta = DBL_MAX;
    out->BandingUpperPrice = out->BandingLowerPrice = DBL_MAX;
    out->BidPrice5 = out->AskPrice5 = DBL_MAX;
    out->BidVolume5 = out->AskVolume5 = 0;
    // Applies only before the first Step, when nothing has traded yet.
    if (q_.Volume == 0) out->OpenPrice = out->HighestPrice = out->LowestPrice = out->AveragePrice = DBL_MAX;
  }
  if (faults.empty_exchange_id) std::memset(out->ExchangeID, 0, sizeof(out->ExchangeID));
  if (faults.dce_night_action_day && dce_) {
    // Reads the hour from the stamped text. 21:00 and 02:00 count as night and get the trading
    // day; 09:00 keeps its calendar day.
    int hh = (out->UpdateTime[0] - '0') * 10 + (out->UpdateTime[1] - '0');
    if (hh >= 18 || hh < 6) CopyField(out->ActionDay, clock_.trading_day.c_str());
  }
}

}  // namespace ostrevin::simfront
