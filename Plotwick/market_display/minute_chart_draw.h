// Drawing of the minute chart: pure functions of one MinView onto a Canvas
// (see kline_chart_draw.h).
#pragma once

#include <QImage>
#include <QSize>

#include "Plotwick/market_display/minute_chart_state.h"

namespace plotwick {

class Canvas;

void DrawMinFrame(const MinView& v, Canvas& c);
void DrawMinHeader(const MinView& v, Canvas& c);
void DrawMinPriceAxis(const MinView& v, Canvas& c);
void DrawMinPriceLine(const MinView& v, Canvas& c);
// The day's average price, from the points' second value where it is not 0.
void DrawMinOverlayLine(const MinView& v, Canvas& c);
void DrawMinTimeAxis(const MinView& v, Canvas& c);
void DrawMinLowerPane(const MinView& v, Canvas& c);
void DrawMinMacdCaption(const MinView& v, Canvas& c, int top, int height);
void DrawMinKdjCaption(const MinView& v, Canvas& c, int top, int height);
void DrawMinVolumeCaption(const MinView& v, Canvas& c, int top, int height);
void DrawMinCrosshair(const MinView& v, Canvas& c);
void DrawMinCrosshairLabel(const MinView& v, Canvas& c);

// The whole frame in its fixed order on a fresh canvas.
void DrawMin(const MinView& v, Canvas& c);
QImage RenderMin(const MinView& v, QSize size);

}  // namespace plotwick
