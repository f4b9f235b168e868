// Test fixture: a QuoteSnapshot built field by field.
#pragma once

#include <cstring>

#include "common/text.h"
#include "ostrevin/records.h"

namespace plotwick {

// Starts from a zeroed record with a code, exchange, day and time, and changes the fields a test
// names. The setters return the builder, so they can be chained. What is not set stays 0,
// including the high and low, which therefore count as a flat quote at price 0.
class QuoteBuilder {
 public:
  explicit QuoteBuilder(const char* code = "rb2410") {
    std::memset(&q_, 0, sizeof q_);
    ostrevin::CopyField(q_.InstrumentID, code);
    ostrevin::CopyField(q_.ExchangeID, "SHFE");
    ostrevin::CopyField(q_.TradingDay, "20240305");
    ostrevin::CopyField(q_.UpdateTime, "09:30:00");
  }
  QuoteBuilder& Code(const char* c) { ostrevin::CopyField(q_.InstrumentID, c); return *this; }
  QuoteBuilder& Time(const char* t) { ostrevin::CopyField(q_.UpdateTime, t); return *this; }
  QuoteBuilder& Last(double p) { q_.LastPrice = p; return *this; }
  QuoteBuilder& Refs(double preSettle, double preClose) {
    q_.PreSettlementPrice = preSettle;
    q_.PreClosePrice = preClose;
    return *this;
  }
  QuoteBuilder& Volume(int32_t v) { q_.Volume = v; return *this; }
  QuoteBuilder& Turnover(double t) { q_.Turnover = t; return *this; }
  QuoteBuilder& Interest(int64_t oi, int64_t preOi = 0) {
    q_.OpenInterest = oi;
    q_.PreOpenInterest = preOi;
    return *this;
  }
  // Best ask and bid of level 1.
  QuoteBuilder& Book(double bid, double ask) {
    // The volumes of the level are left as they are. Level sets all four values.
    q_.Levels[0].BidPrice = bid;
    q_.Levels[0].AskPrice = ask;
    return *this;
  }
  QuoteBuilder& Level(int n, double bid, int32_t bidVol, double ask, int32_t askVol) {
    // n counts from 1 and must not be 0 or exceed the number of levels, as it is not checked.
    q_.Levels[n - 1] = {bid, bidVol, ask, askVol};
    return *this;
  }
  QuoteSnapshot& Get() { return q_; }
  // Refers into the builder. A chain written in one expression must be copied into a
  // QuoteSnapshot, since the temporary ends with the statement.
  operator const QuoteSnapshot&() const { return q_; }

 private:
  QuoteSnapshot q_;
};

}  // namespace plotwick
