#include "Plotwick/market_display/classify_trade.h"

#include "Plotwick/market_display/display_common.h"

namespace plotwick {

namespace {

// A price at or below the tolerance is no price: an empty book level or a
// reference the exchange did not send.
bool IsPrice(double p) { return p > kPriceEpsilon; }

bool AtOrAbove(double last, double ref) { return IsPrice(ref) && last - ref >= -kPriceEpsilon; }
bool AtOrBelow(double last, double ref) { return IsPrice(ref) && last - ref <= kPriceEpsilon; }

// Differences of fields a host may fill with any bytes: wrap instead of
// overflowing.
int64_t Minus(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

uint8_t BySide(char side, uint8_t ask, uint8_t bid, uint8_t neither) {
  return side == kSideAsk ? ask : side == kSideBid ? bid : neither;
}

}  // namespace

TradeRow ClassifyTrade(const QuoteSnapshot& cur, const QuoteSnapshot& prev) {
  TradeRow row;
  row.time = QuoteTimeToUnix(cur.TradingDay, cur.UpdateTime);
  row.price = cur.LastPrice;
  const double last = cur.LastPrice;
  bool buyer, seller;
  if (prev.OpenInterest == 0) {
    row.volume = cur.Volume;
    row.interest = Minus(cur.OpenInterest, cur.PreOpenInterest);
    row.turnover = cur.Turnover;
    buyer = AtOrAbove(last, cur.PreSettlementPrice) || AtOrAbove(last, cur.PreClosePrice);
    seller = AtOrBelow(last, cur.PreSettlementPrice) || AtOrBelow(last, cur.PreClosePrice);
  } else {
    row.volume = static_cast<int64_t>(cur.Volume) - prev.Volume;
    row.interest = Minus(cur.OpenInterest, prev.OpenInterest);
    row.turnover = cur.Turnover - prev.Turnover;
    buyer = AtOrAbove(last, cur.Levels[0].AskPrice) || AtOrAbove(last, prev.Levels[0].AskPrice);
    seller = AtOrBelow(last, cur.Levels[0].BidPrice) || AtOrBelow(last, prev.Levels[0].BidPrice);
  }
  row.side = buyer ? kSideAsk : seller ? kSideBid : 0;

  const __int128 d = row.volume, c = row.interest;  // d + c and |c| cannot overflow
  const __int128 absC = c < 0 ? -c : c;
  if (d == c && c > 0) row.direction = kBothOpen;
  else if (d + c == 0) row.direction = kBothClose;
  else if (d > 0 && c == 0) row.direction = BySide(row.side, kLongChange, kShortChange, kBothChange);
  else if (d > c && c > 0) row.direction = BySide(row.side, kLongOpen, kShortOpen, kDirectionUnknown);
  else if (d > absC && c < 0) row.direction = BySide(row.side, kShortClose, kLongClose, kDirectionUnknown);
  else row.direction = kDirectionNone;
  return row;
}

}  // namespace plotwick
