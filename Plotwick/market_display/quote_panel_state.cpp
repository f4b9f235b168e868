/*
 * Feeds instruments and quotes into a QuotePanelState and builds the trade list from them.
 * ApplyInstrument sets the code and clears the trades and the previous quote; ApplyQuote then
 * accepts quotes of that code alone and turns a rise in total volume into a trade. These functions
 * take no lock themselves.
 */
#include "Plotwick/market_display/quote_panel_state.h"

#include <cmath>
#include <cstring>

#include "common/codepage.h"
#include "common/text.h"

namespace plotwick {

bool IsShownInstrument(const QuotePanelState& s, const QuoteSnapshot& q) {
  return !s.code.empty() && ostrevin::FieldView(q.InstrumentID) == s.code;
}

void TrimTrades(QuotePanelState* s) {
  const double excess = static_cast<double>(s->trades.size()) - s->visibleRows;
  // Trims in batches: with 10 visible rows 30 trades stay, and the 31st cuts the list to the
  // newest 11.
  if (excess - 20 > kPriceEpsilon) {
    const size_t drop = s->trades.size() < 20 ? s->trades.size() : 20;
    s->trades.erase(s->trades.begin(), s->trades.begin() + static_cast<std::ptrdiff_t>(drop));
  }
}

bool ApplyQuote(QuotePanelState* s, const QuoteSnapshot& q) {
  // Another instrument's quote must not become the reference of the next
  // own trade, nor be drawn under this name.
  if (!IsShownInstrument(*s, q)) return false;
  // After ApplyInstrument, current may still hold the old instrument's quote, which must not
  // become previous.
  if (s->restart) {
    s->restart = false;
  } else {
    s->previous = s->current;
  }
  s->current = q;
  if (s->mode != kModeSummary && s->current.Volume > s->previous.Volume) {
    s->lastTrade = ClassifyTrade(s->current, s->previous);
    s->trades.push_back(s->lastTrade);
    TrimTrades(s);
  }
  return true;
}

void ApplyInstrument(QuotePanelState* s, const ProductRecord& product, const InstrumentRecord& instrument,
                     int decimals) {
  s->product = product;
  s->instrument = instrument;
  s->displayName = std::string(ostrevin::FieldView(product.ProductName));
  s->nameText = ostrevin::AnsiToUtf8(s->displayName);
  s->instrumentText = ostrevin::AnsiToUtf8(ostrevin::FieldView(instrument.InstrumentID));
  ApplyCode(s, std::string(ostrevin::FieldView(instrument.InstrumentID)));
  s->decimals = decimals & 0xFF;
  s->trades.clear();
  std::memset(&s->previous, 0, sizeof s->previous);
  s->restart = true;
}

void ApplyCode(QuotePanelState* s, std::string code) {
  // Converted first, because the move below gives the string away.
  s->codeText = ostrevin::AnsiToUtf8(code);
  s->code = std::move(code);
}

// 440 gives 10, 260 gives 0, and less gives a negative count.
int BoundsTradeRows(int height) {
  return static_cast<int>(std::floor((static_cast<double>(height) - 260) / 18));
}

}  // namespace plotwick
