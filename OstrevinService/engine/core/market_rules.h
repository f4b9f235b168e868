// Instrument keys, exchanges and trading-time rules shared by the engine and
// the data service. Pure functions of their arguments and fixed tables, plus
// lookups in the base database's instrument index through a hook.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ostrevin/records.h"

namespace ostrevin {

struct MarketNumber {
  const char* exchange;
  int number;
};
extern const MarketNumber MarketNumberTable[6];
// 0 for an empty or unknown exchange (exact, case-sensitive comparison).
int MarketNumberOf(const char* exchange);
// Exchange code of a market number, or null.
const char* ExchangeOfMarketNumber(int number);

struct HourMinute {
  int hour;
  int minute;
};
// Local (CST) ends of the trading periods, in the order the bar IO thread
// checks them.
extern const HourMinute TradingPeriodEnds[7];
constexpr size_t kTradingPeriodEndCount = 7;

// Looks an instrument id up in an instrument index (exact match) and writes
// its ExchangeID into out: find(context, ...). The base database installs
// it; it must take only its own index lock and may open the database on
// first use.
struct InstrumentExchangeLookup {
  bool (*find)(void* context, const char* instrumentId, char* out, size_t outSize);
  void* context;
};
// Installs *lookup, which the caller keeps alive while it is installed; null
// removes the one installed.
void SetInstrumentExchangeLookup(const InstrumentExchangeLookup* lookup);
// Removes lookup when it is the one installed (its owner going away).
void ClearInstrumentExchangeLookup(const InstrumentExchangeLookup* lookup);

// "<market number>#<instrument>"; the exchange comes from the argument when
// given, else from the instrument index, else none (number 0).
std::string MakeStateKey(const char* exchange, const char* instrument);
// Exchange of an instrument: index (as given, then upper-cased), prefix
// tables, else "UNKNOWN"; empty for an empty id.
std::string ResolveExchange(const char* instrument);
// The same without allocating: the name is in found or a constant.
const char* ResolveExchange(const char* instrument, char (&found)[32]);
// Wall-clock date "YYYYMMDD" and time "HH:MM:SS" counted as UTC; 0 when the
// texts are malformed or name no real date and time. For "DCE" the date is
// today's CST date (the day before when the time is 20:00:00 or later while
// the CST clock is before 04:00).
int64_t ToEpochSeconds(const char* exchange, const char* date, const char* time);
// Time of day at UTC+8 between 21:00:00 and 23:59:59.
bool IsNightTime(int64_t t);
// CST midnight of t, or previousKey for a night bar.
int64_t DayKeyOf(int64_t t, int64_t previousKey);
// Moves night bars of one TDX trading day back to the calendar day they
// traded on: 21:00 on back one day (three for a Monday, whose night is
// Friday's), and a Monday's bars before 03:00 back two days (Saturday).
bool FixNightBarDates(const std::vector<KlineBar>& in, std::vector<KlineBar>* out);

}  // namespace ostrevin
