#include "OstrevinService/engine/quote/quote_snapshot.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OstrevinService/engine/core/market_rules.h"
#include "common/text.h"

namespace ostrevin {

namespace {

// ValidPrice without a branch: a NaN fails the comparison, an infinity and
// the largest magnitude pass DBL_MAX's bound. A select of two registers,
// so the record's ~25 doubles do not each cost a guess.
inline double ValidDouble(double v) { return std::fabs(v) < DBL_MAX ? v : 0.0; }

}  // namespace

double ValidPrice(double v) { return ValidDouble(v); }

namespace {

// Filtered, then truncated toward zero; out of the int64 range gives 0
// (a plain cast would be undefined there).
int64_t ValidInterest(double v) {
  v = ValidDouble(v);
  if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) return 0;
  return static_cast<int64_t>(v);
}

int32_t ClampMillisec(int v) { return v < 0 ? 0 : (v > 999 ? 999 : v); }

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the text copy reads words low byte first");

// CopyField for a source field of the same size, eight bytes at a time:
// the text before the source's first NUL (at most N - 1 bytes), the rest of
// dst zero. The source is read whole, so it must be N readable bytes (the
// CTP fields are). dst is zeroed first, in stores of a size known here,
// rather than from the text's end by a call.
template <size_t N>
void ZeroText(char (&dst)[N]) {
#if defined(__SSE2__)
  if constexpr (N >= 16) {
    // Vector stores, the last one overlapping (a memset of this size may
    // become a string instruction with a slow start).
    const __m128i zero = _mm_setzero_si128();
    for (size_t k = 0; k + 16 <= N; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), zero);
    if constexpr (N % 16 != 0) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + N - 16), zero);
    return;
  }
#endif
  std::memset(dst, 0, N);
}

template <size_t N>
void CopyText(char (&dst)[N], const char (&src)[N]) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  ZeroText(dst);
  size_t i = 0;
  for (; i + 8 <= N - 1; i += 8) {
    uint64_t w;
    std::memcpy(&w, src + i, 8);
    // The lowest flagged byte is the first zero byte (borrows only run
    // upwards from a zero byte).
    const uint64_t zeros = (w - kOnes) & ~w & kHighs;
    if (zeros != 0) {
      const unsigned keep = static_cast<unsigned>(__builtin_ctzll(zeros)) / 8;  // bytes before the NUL
      w &= keep == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * keep);
      std::memcpy(dst + i, &w, 8);
      return;
    }
    std::memcpy(dst + i, &w, 8);
  }
  for (; i < N - 1 && src[i] != '\0'; ++i) dst[i] = src[i];
}

}  // namespace

void ConvertDepthMarketData(const CThostFtdcDepthMarketDataField* in, QuoteSnapshot* out) {
  if (!in || !out) return;
  // Every byte of the packed record is written below, the texts with their
  // zero fill: no clearing first.
  CopyText(out->InstrumentID, in->InstrumentID);
  CopyText(out->ExchangeInstID, in->ExchangeInstID);
  CopyText(out->ExchangeID, in->ExchangeID);
  CopyText(out->TradingDay, in->TradingDay);
  CopyText(out->ActionDay, in->ActionDay);
  CopyText(out->UpdateTime, in->UpdateTime);
  if (out->ExchangeID[0] == '\0' && out->InstrumentID[0] != '\0') {
    char found[32];
    CopyField(out->ExchangeID, sizeof(out->ExchangeID), ResolveExchange(out->InstrumentID, found));
  }
  out->UpdateMillisec = ClampMillisec(in->UpdateMillisec);

  out->LastPrice = ValidDouble(in->LastPrice);
  out->AveragePrice = ValidDouble(in->AveragePrice);
  out->PreClosePrice = ValidDouble(in->PreClosePrice);
  out->OpenPrice = ValidDouble(in->OpenPrice);
  out->HighestPrice = ValidDouble(in->HighestPrice);
  out->LowestPrice = ValidDouble(in->LowestPrice);
  out->ClosePrice = ValidDouble(in->ClosePrice);
  out->Volume = in->Volume;
  out->Turnover = ValidDouble(in->Turnover);
  out->OpenInterest = ValidInterest(in->OpenInterest);
  out->PreOpenInterest = ValidInterest(in->PreOpenInterest);
  out->PreSettlementPrice = ValidDouble(in->PreSettlementPrice);
  out->SettlementPrice = ValidDouble(in->SettlementPrice);
  out->UpperLimitPrice = ValidDouble(in->UpperLimitPrice);
  out->LowerLimitPrice = ValidDouble(in->LowerLimitPrice);
  out->PreDelta = ValidDouble(in->PreDelta);
  out->CurrDelta = ValidDouble(in->CurrDelta);
  out->BandingUpperPrice = ValidDouble(in->BandingUpperPrice);
  out->BandingLowerPrice = ValidDouble(in->BandingLowerPrice);

  const double bid[5] = {in->BidPrice1, in->BidPrice2, in->BidPrice3, in->BidPrice4, in->BidPrice5};
  const double ask[5] = {in->AskPrice1, in->AskPrice2, in->AskPrice3, in->AskPrice4, in->AskPrice5};
  const int bidVol[5] = {in->BidVolume1, in->BidVolume2, in->BidVolume3, in->BidVolume4, in->BidVolume5};
  const int askVol[5] = {in->AskVolume1, in->AskVolume2, in->AskVolume3, in->AskVolume4, in->AskVolume5};
  for (int i = 0; i < 5; ++i) {
    out->Levels[i].BidPrice = ValidDouble(bid[i]);
    out->Levels[i].BidVolume = bidVol[i];
    out->Levels[i].AskPrice = ValidDouble(ask[i]);
    out->Levels[i].AskVolume = askVol[i];
  }
}

}  // namespace ostrevin
