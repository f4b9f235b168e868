/*
 * Applies bar, quote, size, key and mouse changes to one KlineState and copies out of it what a
 * frame needs. New bars, bounds, a reference quote or an accepted key recompute range at once, so
 * MakeKlineView takes it as it stands. The mouse methods hand the whole state to the cross-hair
 * helpers.
 */
#include "Plotwick/market_display/kline_chart_state.h"

#include <algorithm>
#include <cstring>

#include "Plotwick/market_display/chart_crosshair.h"
#include "common/codepage.h"
#include "common/text.h"

namespace plotwick {

void KlineState::SetName(const char* gbk) { nameText = ostrevin::AnsiToUtf8(gbk); }

void KlineState::SetCode(const char* gbk) {
  // Null is turned into "" because a std::string must not be assigned a null pointer.
  code = gbk ? gbk : "";
  codeText = ostrevin::AnsiToUtf8(code);
}

void KlineState::ComputeRange() {
  const int n = series.Size();
  const int last = LastVisibleBar(layout, n);
  // Bars count from 1 and both ends are included: first 41 and last 100 give 60. With no bars
  // there is no first bar to point at, so the range stays default.
  const int count = last - layout.first + 1;
  range = count > 0 ? ComputeKlineRange(&series.Bar(layout.first), count) : KlineRange{};
}

void KlineState::SetBars(const KlineBar* bars, int count) {
  series.SetBars(bars, count);
  layout.first = 1;
  ComputeRange();
}

bool KlineState::PushQuote(const QuoteSnapshot& q) {
  // An empty chart code matches nothing, not even a quote whose InstrumentID is empty too.
  if (code.empty() || ostrevin::FieldView(q.InstrumentID) != code) return false;
  previous = current;
  current = q;
  // The quote is stored even when this is false: Volumes 10, 10, 11 on a new state give true,
  // false, true.
  return current.Volume > previous.Volume;
}

void KlineState::SetReferenceQuote(const QuoteSnapshot& q) {
  current = q;
  ComputeRange();
}

void KlineState::SetBounds(int width, int height) {
  ApplyKlineBounds(layout, width, height);
  ComputeRange();
}

void KlineState::SetMaLines(int a, int b, int c, int d) {
  maShown[0] = a != 0;
  maShown[1] = b != 0;
  maShown[2] = c != 0;
  maShown[3] = d != 0;
}

bool KlineState::Key(uint32_t virtualKey) {
  if (!ApplyKlineKey(layout, virtualKey, series.Size())) return false;
  ComputeRange();
  return true;
}

void KlineState::CursorIndex() { cursorBar = KlineCursorBar(layout, series.Size(), cursorX); }

bool KlineState::DoubleClick(int x, int y) { return CrosshairDoubleClick(*this, x, y); }

bool KlineState::MouseMove(int x, int y) { return CrosshairMouseMove(*this, x, y); }

bool KlineState::RightButtonDown() { return CrosshairOff(*this); }

void MakeKlineView(const KlineState& s, KlineView& v) {
  v.layout = s.layout;
  v.range = s.range;
  std::copy(std::begin(s.maShown), std::end(s.maShown), std::begin(v.maShown));
  v.paneMode = s.paneMode;
  v.crosshair = s.crosshair;
  v.cursorX = s.cursorX;
  v.cursorY = s.cursorY;
  v.nameText = s.nameText;
  v.codeText = s.codeText;
  const int n = s.series.Size();
  v.barCount = n;
  v.bars.clear();
  v.values.clear();
  const int last = LastVisibleBar(s.layout, n);
  for (int i = s.layout.first; i <= last; ++i) {
    v.bars.push_back(s.series.Bar(i));
    v.values.push_back(s.series.Values(i));
  }
  v.hasNewest = n > 0;
  v.newest = n > 0 ? s.series.Values(n) : BarIndicators{};
  // cursorBar can outlast the bars it was set for: 7 with only 3 bars gives no cursor bar.
  v.hasCursorBar = s.cursorBar >= 1 && s.cursorBar <= n;
  if (v.hasCursorBar) {
    v.cursorBar = s.series.Bar(s.cursorBar);
    v.cursorValues = s.series.Values(s.cursorBar);
  }
}

}  // namespace plotwick
