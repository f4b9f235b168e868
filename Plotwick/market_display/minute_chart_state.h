// The minute chart's data and the rules that change it, apart from any
// window or lock (see kline_chart_state.h for the pattern).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Plotwick/market_display/minute_layout.h"
#include "ostrevin/records.h"
#include "plotwick/minute_point.h"

namespace plotwick {

struct MinState {
  std::vector<MinutePoint> points;
  MinLayout layout;
  MinRange range;
  int paneMode = 0;  // 0 MACD caption, 1 KDJ caption, 2 volume caption
  bool crosshair = false;
  int cursorX = 0, cursorY = 0;
  int cursorIndex = 0;  // 1-based point under the cursor, 0 until set
  double reference = 0;
  int64_t currentVolume = 0;  // rise of Volume between the last two own quotes
  int decimals = 0;
  std::string code;  // GBK
  // What the header shows, turned from GBK to UTF-8 once, when set.
  std::string nameText, codeText;
  QuoteSnapshot current{};
  QuoteSnapshot previous{};

  void ComputeRange();
  // count <= 0 empties the points.
  void SetPoints(const MinutePoint* p, int count);
  // The previous close becomes the reference.
  void SetReferenceQuote(const QuoteSnapshot& q);
  void SetCode(const char* gbk);
  // name, code (GBK) and price decimals; both quotes cleared.
  void SetInstrument(const char* name, const char* code, int decimals);
  // A quote of the chart's own code: the previous settlement becomes the
  // reference, its [Lowest, Highest] the range, the Volume rise the current
  // volume; true when Volume rose. Other codes change nothing.
  bool PushQuote(const QuoteSnapshot& q);
  void SetBounds(int width, int height);
  bool DoubleClick(int x, int y);
  bool MouseMove(int x, int y);
  bool RightButtonDown();
  // Recomputes and returns the point under the cursor; without points it
  // returns 0 and the stored index stays.
  int CursorIndex();
};

// Everything one frame draws: the state without the previous quote. The
// points are copied whole: a day has at most a few hundred.
using MinView = MinState;

}  // namespace plotwick
