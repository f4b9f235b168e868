// The three display modes of the quote panel, drawn from a state copy.
#pragma once

#include <QImage>
#include <QSize>

#include "Plotwick/market_display/quote_panel_state.h"

namespace plotwick {

class Canvas;

// Colours of the panel's elements (Windows colour values).
constexpr uint32_t kGold = Rgb(223, 186, 9);
constexpr uint32_t kWhite = Rgb(255, 255, 255);
constexpr uint32_t kBookLabel = Rgb(236, 236, 236);
constexpr uint32_t kSeparator = Rgb(38, 40, 52);
constexpr uint32_t kExchangeColor = Rgb(192, 96, 0);
constexpr uint32_t kHighlight = Rgb(0, 255, 255);
constexpr uint32_t kLargeTrade = Rgb(144, 0, 255);
constexpr uint32_t kBand = Rgb(8, 8, 8);

// y of the trade-list band: below the statistics of the ten-row or the
// two-row book.
inline bool HasFiveLevels(const QuoteSnapshot& q) { return q.Levels[4].BidVolume != 0; }
inline int TradeBandTop(const QuoteSnapshot& q) { return HasFiveLevels(q) ? 361 : 223; }
// Trade rows below the band of a canvas `height` pixels high (may be < 1).
int DrawnTradeRows(const QuoteSnapshot& q, int height);

// Draws the state's mode on a canvas already cleared to its background:
// 1 summary (nothing when the parent is hidden after the first drawing),
// 2 book, 3 book with the trade list; any other mode nothing.
void DrawQuotePanel(const QuotePanelState& s, Canvas& c);
void DrawSummary(const QuotePanelState& s, Canvas& c);
void DrawBook(const QuotePanelState& s, Canvas& c, bool withTrades);

// The whole picture: background, then DrawQuotePanel. RGB32.
QImage RenderQuotePanel(const QuotePanelState& s, QSize size);

}  // namespace plotwick
