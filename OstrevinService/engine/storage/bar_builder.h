// Tick and bar building for one processed quote. Pure functions of their
// arguments (MakeTickRecord also reads the simulation switch): no
// allocation, no lock, no IO, no log line, so the consumer may call them
// under quoteStateLock.
#pragma once

#include <cstdint>

#include "ostrevin/records.h"

namespace ostrevin {

// The tick of a quote. timestamp comes from ToEpochSeconds of the quote's
// ActionDay and UpdateTime (exchange empty when simulated: connected to a
// simulation front); 0 when they are malformed. volumeDelta keeps its low 32
// bits.
TickRecord MakeTickRecord(const QuoteSnapshot& snapshot, int64_t volumeDelta, bool simulated);

// Advances activeBar (period seconds) with tick; previousTick is the tick of
// the last quote whose volume changed. Returns true when a new bar was
// started; the finished bar is copied to *closedBar when given (the caller
// zeroes it first and treats timestamp 0 as none). period <= 0 or a tick
// stamped 0 or earlier (a failed conversion) changes nothing and returns
// false. A bar opened by a negative volume change starts with volume,
// turnover, open-interest change and count 0.
bool UpdateBar(int64_t period, const TickRecord& tick, const TickRecord& previousTick, KlineBar* activeBar,
               KlineBar* closedBar);

// Recomputes the day bar from a snapshot. timestamp is the true epoch
// instant of 00:00 CST of the TradingDay. False, with *dayBar unchanged,
// when the TradingDay is not eight characters; the caller then writes
// WriteDayBarFailureLog() once it holds no engine lock.
bool SnapshotToDayBar(const QuoteSnapshot& snapshot, KlineBar* dayBar);
// The failure line of SnapshotToDayBar.
void WriteDayBarFailureLog();

// The tick count that marks a bar imported from TDX files.
inline constexpr int32_t kImportedBarTickCount = 88088;

// A bar that a file already holds for the period, left by an earlier run of
// the same trading day, continued by the bar this run opened: open kept,
// high and low merged, close from this run, volume, turnover, open-interest
// change and tick count added. False, *bar unchanged, when stored is of
// another period or was imported (a whole period from elsewhere, which the
// live bar replaces as before). A price of 0 (none) on either side never
// wins.
bool ContinueStoredBar(const KlineBar& stored, KlineBar* bar);
// The day bar after SnapshotToDayBar, with the stored day bar of the same
// day: its open kept, high and low merged. Volume and turnover stay the
// snapshot's day totals; the tick count continues because the bar started
// from the stored one.
void ContinueStoredDayBar(const KlineBar& stored, KlineBar* day);

// CFFEX treasury futures (products T, TF, TS, TL), which trade until 15:15.
bool IsTreasuryFuture(const char* exchangeId, const char* instrumentId);
// After the close no intraday bar moves: UpdateTime "HH:MM:SS" from
// 15:00:01 to 15:59:59, or from 15:15:01 for treasury futures.
bool IsAfterClose(const char* exchangeId, const char* instrumentId, const char* updateTime);
inline bool IsAfterClose(const QuoteSnapshot& s) { return IsAfterClose(s.ExchangeID, s.InstrumentID, s.UpdateTime); }

}  // namespace ostrevin
