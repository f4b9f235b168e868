/*
 * Feeds mouse messages and pushed market data into the chart's MinState, and hands the drawing
 * entry points to the free functions that paint a MinView. WindowProc, SetInstrument and
 * CursorIndex take mu_ themselves, while SetPoints goes through Change. The drawing methods hold
 * no logic of their own: DrawPiece supplies the view and the canvas.
 */
#include "Plotwick/market_display/minute_chart.h"

#include <utility>
#include <vector>

#include "Plotwick/components/kind_constructors.h"
#include "common/shared_routines.h"
#include "common/text.h"
#include "plotwick/window_messages.h"

namespace plotwick {

// The caller gets a raw pointer. The destructor is private, so the chart is released through
// Destroy and not by a plain delete.
PlotwickObject* NewObjectMin(LibraryContext& context) { return new MinuteChart(context); }

QWidget* MinuteChart::Create(const MinCreateArgs& args) {
  return CreateWidget(args, /*swallowTab=*/false, [&](MinState& s) {
    // A missing style shows the lower pane and 0 hides it. A missing mode means 0, the MACD
    // caption.
    s.layout.pane = args.style.value_or(1) != 0;
    s.paneMode = args.mode.value_or(0);
  });
}

// Returns 1 for the three handled messages even when nothing changed, and 0 for others. The lock
// scope closes before Repaint, so repainting does not start with mu_ held here.
intptr_t MinuteChart::WindowProc(QWidget*, uint32_t message, uintptr_t, intptr_t lParam) {
  const int x = LParamX(lParam), y = LParamY(lParam);
  bool changed = false;
  {
    std::lock_guard<std::mutex> hold(mu_);
    switch (message) {
      case kWmLButtonDblClk: changed = state_.DoubleClick(x, y); break;
      case kWmMouseMove: changed = state_.MouseMove(x, y); break;
      case kWmRButtonDown: changed = state_.RightButtonDown(); break;
      default: return 0;
    }
  }
  if (changed) Repaint();
  return 1;
}

void MinuteChart::SetInstrument(const char* name, const InstrumentRecord* instrument) {
  // Worked out before the lock is taken; a null instrument gives an empty code and 0 decimals.
  const std::string code =
      instrument ? std::string(ostrevin::FieldView(instrument->InstrumentID)) : std::string();
  const int decimals = instrument ? ostrevin::CountDecimals(instrument->PriceTick) : 0;
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.SetInstrument(name, code.c_str(), decimals);
  }
  SetCode(code.c_str());
}

void MinuteChart::SetPoints(const MinutePoint* points, int32_t count) {
  std::vector<MinutePoint> fresh;
  // A null pointer or a count of 0 or less leaves fresh empty, which clears the chart.
  if (points && count > 0) fresh.assign(points, points + count);
  Change([&](MinState& s) {
    // The swap leaves the old points in fresh, to be freed when SetPoints returns. The range is
    // recomputed in the same change so that it matches the new points.
    std::swap(s.points, fresh);
    s.ComputeRange();
  });
}

int32_t MinuteChart::CursorIndex() {
  std::lock_guard<std::mutex> hold(mu_);
  return state_.CursorIndex();
}

void MinuteChart::DrawFrame() { DrawPiece(DrawMinFrame); }
void MinuteChart::DrawHeader() { DrawPiece(DrawMinHeader); }
void MinuteChart::DrawPriceAxis() { DrawPiece(DrawMinPriceAxis); }
void MinuteChart::DrawPriceLine() { DrawPiece(DrawMinPriceLine); }
void MinuteChart::DrawOverlayLine() { DrawPiece(DrawMinOverlayLine); }
void MinuteChart::DrawTimeAxis() { DrawPiece(DrawMinTimeAxis); }
void MinuteChart::DrawLowerPane() { DrawPiece(DrawMinLowerPane); }
void MinuteChart::DrawMacdCaption(int32_t top, int32_t height) {
  // The lambda adds top and height to the view and canvas that DrawPiece passes.
  DrawPiece([=](const MinView& v, Canvas& c) { DrawMinMacdCaption(v, c, top, height); });
}
void MinuteChart::DrawKdjCaption(int32_t top, int32_t height) {
  DrawPiece([=](const MinView& v, Canvas& c) { DrawMinKdjCaption(v, c, top, height); });
}
void MinuteChart::DrawVolumeCaption(int32_t top, int32_t height) {
  DrawPiece([=](const MinView& v, Canvas& c) { DrawMinVolumeCaption(v, c, top, height); });
}
void MinuteChart::DrawCrosshair() { DrawPiece(DrawMinCrosshair); }
void MinuteChart::DrawCrosshairLabel() { DrawPiece(DrawMinCrosshairLabel); }

}  // namespace plotwick
