// Row texts of the data query page's list (list 102), one builder per query
// kind. Pure functions over the engine's packed records; the texts are GBK
// list-row texts: cells joined by "|", a coloured cell as text "@" colour
// (decimal COLORREF). Numbers are written without the locale.
#pragma once

#include <cstdint>
#include <string>

#include "ostrevin/records.h"
#include "ostrevin/reference_records.h"

namespace velquist {

// K-line period as the period combo's item value.
enum class KlinePeriod : int { kSec5 = 1, kMin1 = 2, kMin5 = 3, kDay = 4 };

// Kind 1: 14 cells and the key "@_" + InstrumentID. Decimals follow the last
// price (at most 3); colours compare with the previous close, the two change
// cells measure against the previous settlement.
std::string SnapshotRowText(const QuoteSnapshot& q);

// Kind 2: 10 cells. reference is the PreClosePrice of the result's first
// tick, the colour reference of every row.
std::string TickRowText(const TickRecord& t, double reference);

// Kind 3: 5 cells. previousClose is the close of the point before (the
// first point passes its own close).
std::string MinuteRowText(const TimeMinPoint& p, double previousClose);

// Kind 4: 9 cells; the time is hh:mm:ss for 5-second bars, hh:mm for minute
// bars and the trading day YYYYMMDD for day bars. previousClose as above.
std::string KlineRowText(const KlineBar& b, double previousClose, KlinePeriod period);

// Kinds 5-7: no colours.
std::string ExchangeRowText(const ExchangeRecord& e);
std::string ProductRowText(const ProductRecord& p);
std::string ContractRowText(const InstrumentRecord& i);

// Name of a CTP trading-status character ("未知" for an unknown one), GBK.
std::string TradingStatusName(char status);

// Number forms shared by the row builders and the quote rows.
namespace rowfmt {
// Fixed-point with exactly n decimals (n clamped to 0..17), no grouping.
std::string Fixed(double v, int n);
// The 13-significant-digit text whose decimals CountDecimals counts.
std::string Plain(double v);
std::string Int(int64_t v);
// The list-row colour suffix "@" + decimal colour.
std::string At(uint32_t colour);
}  // namespace rowfmt

}  // namespace velquist
