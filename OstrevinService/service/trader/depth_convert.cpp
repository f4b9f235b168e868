/*
 * Turns one depth answer of the trader API into the QuoteSnapshot record handed on to the host.
 * The record is zeroed first, texts are then copied with a bounded length, and most numbers pass
 * through unchanged. The millisecond, the average price, the open interests and the book prices
 * are range-checked on the way. Nothing is allocated or remembered, so the output block stays the
 * caller's.
 */
#include <cmath>
#include <cstring>

#include "OstrevinService/service/trader/trader_client.h"

namespace ostrevin {

namespace {

// Both array sizes come from the types, so a source without a terminator is read no further than N
// and the result always ends in 0. With D = 4, "rb2510" becomes "rb2".
template <size_t D, size_t N>
void CopyText(char (&dst)[D], const char (&src)[N]) {
  size_t n = strnlen(src, N);
  if (n > D - 1) n = D - 1;
  std::memcpy(dst, src, n);
  std::memset(dst + n, 0, D - n);
}

// Open interest arrives as a double; DBL_MAX marks "no value".
int64_t WholeOpenInterest(double v) {
  // DBL_MAX counts as finite, so the bounds catch it. They lie just inside the int64 range of
  // about 9.22e18, beyond which the cast would be undefined.
  if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18) return 0;
  return static_cast<int64_t>(v);
}

}  // namespace

void ConvertQueriedDepthMarketData(const CThostFtdcDepthMarketDataField& in, QuoteSnapshot* out) {
  std::memset(out, 0, sizeof *out);
  CopyText(out->InstrumentID, in.InstrumentID);
  CopyText(out->ExchangeInstID, in.ExchangeInstID);
  CopyText(out->ExchangeID, in.ExchangeID);
  CopyText(out->TradingDay, in.TradingDay);
  CopyText(out->ActionDay, in.ActionDay);
  CopyText(out->UpdateTime, in.UpdateTime);
  out->UpdateMillisec = in.UpdateMillisec < 0 ? 0 : in.UpdateMillisec > 999 ? 999 : in.UpdateMillisec;
  out->LastPrice = in.LastPrice;
  out->PreClosePrice = in.PreClosePrice;
  out->OpenPrice = in.OpenPrice;
  out->HighestPrice = in.HighestPrice;
  out->LowestPrice = in.LowestPrice;
  out->ClosePrice = in.ClosePrice;
  out->PreSettlementPrice = in.PreSettlementPrice;
  out->SettlementPrice = in.SettlementPrice;
  out->UpperLimitPrice = in.UpperLimitPrice;
  out->LowerLimitPrice = in.LowerLimitPrice;
  out->PreDelta = in.PreDelta;
  out->CurrDelta = in.CurrDelta;
  out->BandingUpperPrice = in.BandingUpperPrice;
  out->BandingLowerPrice = in.BandingLowerPrice;
  out->Volume = in.Volume;
  out->Turnover = in.Turnover;
  out->AveragePrice = in.AveragePrice < 0 ? 0 : in.AveragePrice;
  out->OpenInterest = WholeOpenInterest(in.OpenInterest);
  out->PreOpenInterest = WholeOpenInterest(in.PreOpenInterest);

  const double bid[5] = {in.BidPrice1, in.BidPrice2, in.BidPrice3, in.BidPrice4, in.BidPrice5};
  const double ask[5] = {in.AskPrice1, in.AskPrice2, in.AskPrice3, in.AskPrice4, in.AskPrice5};
  const int bidVolume[5] = {in.BidVolume1, in.BidVolume2, in.BidVolume3, in.BidVolume4, in.BidVolume5};
  const int askVolume[5] = {in.AskVolume1, in.AskVolume2, in.AskVolume3, in.AskVolume4, in.AskVolume5};
  const double upper = in.UpperLimitPrice;
  for (int i = 0; i < 5; ++i) {
    // With a limit of 3800, a price of 3800 stays and DBL_MAX becomes 0; the volume is kept either
    // way.
    out->Levels[i].BidPrice = bid[i] > upper ? 0 : bid[i];
    out->Levels[i].AskPrice = ask[i] > upper ? 0 : ask[i];
    out->Levels[i].BidVolume = bidVolume[i];
    out->Levels[i].AskVolume = askVolume[i];
  }
}

}  // namespace ostrevin
