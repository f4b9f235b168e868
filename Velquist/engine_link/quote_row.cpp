/*
 * Builds the '|'-separated text of one list row from a quote snapshot. The last price sets the
 * decimals for the other prices, and each colour suffix comes from comparing a value with the
 * previous settlement. The order of the appends is the column order.
 */
#include "Velquist/engine_link/quote_row.h"

#include <cmath>

#include "common/text.h"
#include "Velquist/pages/row_text.h"
#include "common/shared_routines.h"

namespace velquist {

std::string FormatQuoteRow(const QuoteSnapshot& q) {
  using rowfmt::At;
  using rowfmt::Fixed;
  using rowfmt::Int;
  // Packed fields are read into locals, never bound by reference.
  const double last = q.LastPrice, p = q.PreSettlementPrice;
  const double bid = q.Levels[0].BidPrice, ask = q.Levels[0].AskPrice;
  const double high = q.HighestPrice, low = q.LowestPrice;
  const int32_t bidVol = q.Levels[0].BidVolume, askVol = q.Levels[0].AskVolume, volume = q.Volume;
  const int32_t ms = q.UpdateMillisec;
  const int64_t oi = q.OpenInterest;
  // A last price of 3456.5 gives d = 1, so a bid of 3456 is written "3456.0".
  const int d = ostrevin::CountDecimals(last);
  auto c = [p](double x) { return At(ostrevin::ChangeColor(x, p)); };
  const std::string code(ostrevin::FieldView(q.InstrumentID));
  const std::string cl = c(last);

  std::string row;
  row.reserve(176);
  row += code;
  row += '|';
  row += ostrevin::FieldView(q.UpdateTime);
  row += ':' + Int(ms);
  row += '|' + Fixed(last, d) + cl;
  row += '|' + Fixed(std::fabs(ostrevin::PercentChange(last, p, 0)), 2) + cl;
  row += '|' + Fixed(std::fabs(last - p), d) + cl;
  row += '|' + Fixed(bid, d) + c(bid);
  row += '|' + Int(bidVol);
  row += '|' + Fixed(ask, d) + c(ask);
  row += '|' + Int(askVol);
  row += '|' + Fixed(high, d) + c(high);
  row += '|' + Fixed(low, d) + c(low);
  row += '|' + Int(oi);
  row += '|' + Int(volume);
  // No '|' goes before the key, so it shares the last cell with the volume, as in "12345@_jm2701".
  row += QuoteRowKey(code);
  return row;
}

}  // namespace velquist
