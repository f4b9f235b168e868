// What the quote panel shows and how a quote or an instrument change moves
// it. Plain data and pure steps: the panel object runs them under its lock
// and draws from a copy.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "Plotwick/market_display/classify_trade.h"
#include "Plotwick/market_display/display_common.h"
#include "ostrevin/records.h"
#include "ostrevin/reference_records.h"

namespace plotwick {

enum QuoteDisplayMode : int {
  kModeNone = 0,     // before Create: draws nothing, still collects trades
  kModeSummary = 1,
  kModeBook = 2,
  kModeBookTrades = 3,
};

constexpr uint32_t kQuoteTextColor = Rgb(223, 186, 9);

struct QuotePanelState {
  std::string code;         // shown code, GBK; the panel's dispatch key is "@" + code
  std::string displayName;  // product name, GBK
  // The texts as drawn, UTF-8: converted once, when they arrive.
  std::string codeText, nameText, instrumentText;
  ProductRecord product{};
  InstrumentRecord instrument{};
  QuoteSnapshot current{};
  QuoteSnapshot previous{};
  TradeRow lastTrade;
  std::deque<TradeRow> trades;  // oldest first
  int mode = kModeNone;
  uint32_t background = 0;
  uint32_t textColor = kQuoteTextColor;
  int visibleRows = 0;          // trade rows the mode-3 band has room for
  int decimals = 0;             // price decimals, CountDecimals of PriceTick
  // Set by an instrument change: the next quote is measured against a
  // cleared previous quote, not against the former instrument's current one.
  bool restart = false;
  // Kept for the host; nothing drawn depends on them.
  int64_t option1 = 0;
  int64_t option2 = 0;
  int32_t option3 = 0;
  int32_t option4 = 0;
  // Drawing inputs the object fills in before each render.
  bool parentVisible = true;
  bool drawnOnce = false;
};

// True when the quote's InstrumentID (up to its first NUL) is the shown code
// byte for byte. An empty code matches nothing.
bool IsShownInstrument(const QuotePanelState& s, const QuoteSnapshot& q);

// Data entry: a quote of the shown instrument becomes current (the former
// current one previous); when the mode collects trades (not 1) and Volume
// rose, the classified trade is appended and the list trimmed. Returns
// whether the panel must be redrawn; a quote of any other instrument
// changes nothing and returns false.
bool ApplyQuote(QuotePanelState* s, const QuoteSnapshot& q);

// Drops the 20 oldest trades (or all) once the list holds more than 20 rows
// beyond the visible ones.
void TrimTrades(QuotePanelState* s);

// Instrument change: name, code (and their drawn texts) and decimals from the records; the trade
// list starts again and the previous quote is cleared so the next trade is
// classified with the whole day's values. The current quote and the last
// trade stay.
void ApplyInstrument(QuotePanelState* s, const ProductRecord& product, const InstrumentRecord& instrument,
                     int decimals);

// Sets the shown code (GBK) and its drawn text.
void ApplyCode(QuotePanelState* s, std::string code);

// Visible trade rows after SetBounds with a canvas `height` pixels high:
// floor((height - 260) / 18), negative below 260.
int BoundsTradeRows(int height);

}  // namespace plotwick
