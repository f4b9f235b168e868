// One classified trade of the quote panel: how many lots traded between two
// quotes of an instrument, how the open interest moved, which side of the
// book the trade hit and what that means as an open/close direction.
#pragma once

#include <cstdint>

#include "ostrevin/records.h"

namespace plotwick {

// Direction codes; DirectionName gives their texts. kOpen has a text but the
// classification never produces it.
enum TradeDirection : uint8_t {
  kDirectionNone = 0,     // ""
  kDirectionUnknown = 1,  // 未知: interest moved by less than the volume, no side
  kDirectionOpen = 2,     // 开仓
  kBothClose = 3,         // 双平: c = -d
  kBothOpen = 4,          // 双开: c = d > 0
  kBothChange = 5,        // 双换: c = 0, no side
  kShortClose = 6,        // 空平: at the ask, interest fell
  kLongOpen = 7,          // 多开: at the ask, interest rose
  kLongChange = 8,        // 多换: at the ask, interest unchanged
  kLongClose = 9,         // 多平: at the bid, interest fell
  kShortOpen = 10,        // 空开: at the bid, interest rose
  kShortChange = 11,      // 空换: at the bid, interest unchanged
};

constexpr char kSideAsk = '0';  // at or above the ask: buyer-initiated
constexpr char kSideBid = '1';  // at or below the bid: seller-initiated

struct TradeRow {
  int64_t time = 0;         // QuoteTimeToUnix of the quote's TradingDay and UpdateTime
  double price = 0;         // LastPrice
  int64_t volume = 0;       // d: lots since the previous quote
  double turnover = 0;      // turnover since the previous quote
  int64_t interest = 0;     // c: open-interest change
  char side = 0;            // kSideAsk, kSideBid or 0
  uint8_t direction = 0;    // TradeDirection
};

// Classifies the trade that took cur's Volume above prev's. When prev's
// OpenInterest is 0 (nothing seen since construction or an instrument
// change, or a new contract) the whole day's values are used and the side
// comes from LastPrice against PreSettlementPrice and PreClosePrice;
// otherwise the differences, with the side from LastPrice against either
// quote's best ask (buyer, which wins) or best bid. A reference price of
// 1e-7 or less (an empty book level, a missing close) takes no part.
TradeRow ClassifyTrade(const QuoteSnapshot& cur, const QuoteSnapshot& prev);

}  // namespace plotwick
