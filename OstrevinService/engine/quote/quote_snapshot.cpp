#include "OstrevinService/engine/quote/quote_snapshot.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "OstrevinService/engine/core/market_rules.h"
#include "common/text.h"

namespace ostrevin {

double ValidPrice(double v) {
  if (std::isnan(v) || std::isinf(v) || v >= DBL_MAX || v <= -DBL_MAX) return 0.0;
  return v;
}

namespace {

// Filtered, then truncated toward zero; out of the int64 range gives 0
// (a plain cast would be undefined there).
int64_t ValidInterest(double v) {
  v = ValidPrice(v);
  if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
  return static_cast<int64_t>(v);
}

int32_t ClampMillisec(int v) { return v < 0 ? 0 : (v > 999 ? 999 : v); }

}  // namespace

void ConvertDepthMarketData(const CThostFtdcDepthMarketDataField* in, QuoteSnapshot* out) {
  if (!in || !out) return;
  std::memset(out, 0, sizeof(*out));
  CopyField(out->InstrumentID, sizeof(out->InstrumentID), in->InstrumentID);
  CopyField(out->ExchangeInstID, sizeof(out->ExchangeInstID), in->ExchangeInstID);
  CopyField(out->ExchangeID, sizeof(out->ExchangeID), in->ExchangeID);
  CopyField(out->TradingDay, sizeof(out->TradingDay), in->TradingDay);
  CopyField(out->ActionDay, sizeof(out->ActionDay), in->ActionDay);
  CopyField(out->UpdateTime, sizeof(out->UpdateTime), in->UpdateTime);
  if (out->ExchangeID[0] == '\0' && out->InstrumentID[0] != '\0') {
    std::string ex = ResolveExchange(out->InstrumentID);
    CopyField(out->ExchangeID, sizeof(out->ExchangeID), ex.c_str());
  }
  out->UpdateMillisec = ClampMillisec(in->UpdateMillisec);

  out->LastPrice = ValidPrice(in->LastPrice);
  out->AveragePrice = ValidPrice(in->AveragePrice);
  out->PreClosePrice = ValidPrice(in->PreClosePrice);
  out->OpenPrice = ValidPrice(in->OpenPrice);
  out->HighestPrice = ValidPrice(in->HighestPrice);
  out->LowestPrice = ValidPrice(in->LowestPrice);
  out->ClosePrice = ValidPrice(in->ClosePrice);
  out->Volume = in->Volume;
  out->Turnover = ValidPrice(in->Turnover);
  out->OpenInterest = ValidInterest(in->OpenInterest);
  out->PreOpenInterest = ValidInterest(in->PreOpenInterest);
  out->PreSettlementPrice = ValidPrice(in->PreSettlementPrice);
  out->SettlementPrice = ValidPrice(in->SettlementPrice);
  out->UpperLimitPrice = ValidPrice(in->UpperLimitPrice);
  out->LowerLimitPrice = ValidPrice(in->LowerLimitPrice);
  out->PreDelta = ValidPrice(in->PreDelta);
  out->CurrDelta = ValidPrice(in->CurrDelta);
  out->BandingUpperPrice = ValidPrice(in->BandingUpperPrice);
  out->BandingLowerPrice = ValidPrice(in->BandingLowerPrice);

  const double bid[5] = {in->BidPrice1, in->BidPrice2, in->BidPrice3, in->BidPrice4, in->BidPrice5};
  const double ask[5] = {in->AskPrice1, in->AskPrice2, in->AskPrice3, in->AskPrice4, in->AskPrice5};
  const int bidVol[5] = {in->BidVolume1, in->BidVolume2, in->BidVolume3, in->BidVolume4, in->BidVolume5};
  const int askVol[5] = {in->AskVolume1, in->AskVolume2, in->AskVolume3, in->AskVolume4, in->AskVolume5};
  for (int i = 0; i < 5; ++i) {
    out->Levels[i].BidPrice = ValidPrice(bid[i]);
    out->Levels[i].BidVolume = bidVol[i];
    out->Levels[i].AskPrice = ValidPrice(ask[i]);
    out->Levels[i].AskVolume = askVol[i];
  }
}

}  // namespace ostrevin
