/*
 * Holds the data of one minute chart and keeps the derived values in step with it. Points and
 * reference quotes recompute the price range from the prices and the previous close, while a
 * pushed quote of the chart's own code replaces that range with its high and low. Whichever came
 * last decides the range. Nothing here locks or draws.
 */
#include "Plotwick/market_display/minute_chart_state.h"

#include <cstring>

#include "Plotwick/market_display/chart_crosshair.h"
#include "common/codepage.h"
#include "common/text.h"

namespace plotwick {

// Reads the previous close from the current quote, not from reference, which holds the settlement
// after a pushed quote.
void MinState::ComputeRange() {
  range = ComputeMinRange(points.data(), static_cast<int>(points.size()), current.PreClosePrice);
}

void MinState::SetPoints(const MinutePoint* p, int count) {
  if (p == nullptr || count <= 0)
    points.clear();
  else
    points.assign(p, p + count);
  ComputeRange();
}

void MinState::SetReferenceQuote(const QuoteSnapshot& q) {
  // This quote's Volume is also the base for the next pushed one: 0 here and 120 there give a
  // current volume of 120.
  current = q;
  reference = q.PreClosePrice;
  ComputeRange();
}

void MinState::SetCode(const char* gbk) {
  code = gbk ? gbk : "";
  codeText = ostrevin::AnsiToUtf8(code);
}

void MinState::SetInstrument(const char* newName, const char* newCode, int newDecimals) {
  nameText = ostrevin::AnsiToUtf8(newName);
  SetCode(newCode);
  decimals = newDecimals;
  // With both quotes zeroed, the first quote of the new code counts its whole Volume as the rise.
  // Points, range and reference stay until they are set again.
  std::memset(&current, 0, sizeof current);
  std::memset(&previous, 0, sizeof previous);
}

bool MinState::PushQuote(const QuoteSnapshot& q) {
  if (code.empty() || ostrevin::FieldView(q.InstrumentID) != code) return false;
  // Must come before current is overwritten, or the rise would be 0 for each quote.
  previous = current;
  current = q;
  reference = q.PreSettlementPrice;
  range = QuoteMinRange(q.HighestPrice, q.LowestPrice);
  // Widened before subtracting, so the difference cannot overflow 32 bits. It is negative when
  // Volume falls.
  currentVolume = static_cast<int64_t>(current.Volume) - previous.Volume;
  return current.Volume > previous.Volume;
}

void MinState::SetBounds(int width, int height) { ApplyMinBounds(layout, width, height); }

int MinState::CursorIndex() {
  const int n = static_cast<int>(points.size());
  if (n == 0) return 0;  // the stored index stays
  cursorIndex = MinCursorIndex(layout.width, n, cursorX);
  return cursorIndex;
}

bool MinState::DoubleClick(int x, int y) { return CrosshairDoubleClick(*this, x, y); }

bool MinState::MouseMove(int x, int y) { return CrosshairMouseMove(*this, x, y); }

bool MinState::RightButtonDown() { return CrosshairOff(*this); }

}  // namespace plotwick
