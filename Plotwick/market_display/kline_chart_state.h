// The K-line chart's data and the rules that change it, apart from any
// window or lock: the chart object holds one KlineState under its data lock
// and applies these operations to it; each says whether the picture changed.
// A render copies a KlineView (what one frame draws) and draws outside the
// lock, so its cost depends on the visible bars only, not on the bar count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Plotwick/indicators/kline_series.h"
#include "Plotwick/market_display/kline_layout.h"
#include "ostrevin/records.h"

namespace plotwick {

struct KlineState {
  KlineSeries series;
  KlineLayout layout;
  KlineRange range;  // of the visible window, kept by ComputeRange
  bool maShown[4] = {true, true, false, false};
  int paneMode = 0;  // 0 volume + MACD, 1 volume + KDJ, 2 MACD + KDJ
  bool crosshair = false;
  int cursorX = 0, cursorY = 0;
  int cursorBar = 0;
  std::string code;  // GBK; quotes of other codes change nothing
  // What the header shows, turned from GBK to UTF-8 once, when set.
  std::string nameText, codeText;
  QuoteSnapshot current{};
  QuoteSnapshot previous{};

  // name and code as GBK texts (null counts as empty).
  void SetName(const char* gbk);
  void SetCode(const char* gbk);
  // The visible window's range and largest volume.
  void ComputeRange();
  // count <= 0 empties the chart; the window starts at the oldest bar.
  void SetBars(const KlineBar* bars, int count);
  // True when the picture changes: a quote of the chart's own code whose
  // Volume rose. Quotes of other codes are not stored.
  bool PushQuote(const QuoteSnapshot& q);
  void SetReferenceQuote(const QuoteSnapshot& q);
  void SetBounds(int width, int height);
  void SetMaLines(int a, int b, int c, int d);
  // Arrow keys; true when the window moved or zoomed.
  bool Key(uint32_t virtualKey);
  // Mouse, positions relative to the chart. A double click strictly inside
  // the price area toggles the cross-hair.
  bool DoubleClick(int x, int y);
  bool MouseMove(int x, int y);
  bool RightButtonDown();
  // Recomputes the bar under the cursor.
  void CursorIndex();
};

// Everything one frame draws.
struct KlineView {
  KlineLayout layout;
  KlineRange range;
  bool maShown[4] = {true, true, false, false};
  int paneMode = 0;
  bool crosshair = false;
  int cursorX = 0, cursorY = 0;
  std::string nameText, codeText;  // UTF-8
  int barCount = 0;
  // The visible window: bars first .. first + bars.size() - 1.
  std::vector<KlineBar> bars;
  std::vector<BarIndicators> values;
  // The newest bar's indicators (the header's averages).
  bool hasNewest = false;
  BarIndicators newest;
  // The bar under the cross-hair (the tooltip); it may lie outside the window.
  bool hasCursorBar = false;
  KlineBar cursorBar{};
  BarIndicators cursorValues;
};

// Copies what one frame draws: at most 200 bars and their indicators, the
// newest bar's values and the cursor bar.
void MakeKlineView(const KlineState& s, KlineView& out);

}  // namespace plotwick
