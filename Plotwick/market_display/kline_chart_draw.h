// Drawing of the K-line chart: pure functions of one KlineView onto a
// Canvas. DrawKline draws a whole frame in its fixed order; the pieces are
// exposed for the chart's own drawing operations and for tests.
#pragma once

#include <QImage>
#include <QSize>

#include "Plotwick/market_display/kline_chart_state.h"

namespace plotwick {

class Canvas;

void DrawKlineFrame(const KlineView& v, Canvas& c);
void DrawKlineHeader(const KlineView& v, Canvas& c);
void DrawKlineCandles(const KlineView& v, Canvas& c);
void DrawKlineMaLines(const KlineView& v, Canvas& c);
void DrawKlinePriceAxis(const KlineView& v, Canvas& c);
void DrawKlineTimeAxis(const KlineView& v, Canvas& c);
void DrawKlineLowerPanes(const KlineView& v, Canvas& c);
void DrawKlineVolumePane(const KlineView& v, Canvas& c, int top, int height);
void DrawKlineMacdPane(const KlineView& v, Canvas& c, int top, int height);
void DrawKlineKdjPane(const KlineView& v, Canvas& c, int top, int height);
void DrawKlineCrosshair(const KlineView& v, Canvas& c);
void DrawKlineTooltip(const KlineView& v, Canvas& c);

// The whole frame: frame, header, candles, averages, price axis, time axis,
// the panes when shown, the cross-hair and tooltip when on. The canvas is
// expected fresh (cleared, nothing carried from an earlier frame).
void DrawKline(const KlineView& v, Canvas& c);

// A fresh RGB32 image of the given size with the frame drawn on it.
QImage RenderKline(const KlineView& v, QSize size);

}  // namespace plotwick
