/*
 * Connects the host's calls and window messages to the chart's state and drawing functions.
 * Messages and setters alter state_ under mu_, either directly or through the inherited Change,
 * and a message that changed something asks for a repaint. The Draw methods hand the matching free
 * function to DrawPiece, which supplies the view and the canvas.
 */
#include "Plotwick/market_display/kline_chart.h"

#include <cstring>
#include <utility>

#include "Plotwick/components/kind_constructors.h"
#include "common/text.h"
#include "plotwick/window_messages.h"

namespace plotwick {

PlotwickObject* NewObjectKline(LibraryContext& context) { return new KlineChart(context); }

QWidget* KlineChart::Create(const KlineCreateArgs& args) {
  // When the host leaves lowerPanes out, it counts as 1 and the panes are shown; only an explicit
  // 0 hides them.
  return CreateWidget(args, /*swallowTab=*/true,
                      [&](KlineState& s) { s.layout.panes = args.lowerPanes.value_or(1) != 0; });
}

intptr_t KlineChart::WindowProc(QWidget*, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const int x = LParamX(lParam), y = LParamY(lParam);
  bool changed = false;
  {
    // The lock ends with this block, so Repaint runs without mu_; a std::mutex cannot be locked
    // twice by one thread.
    std::lock_guard<std::mutex> hold(mu_);
    switch (message) {
      case kWmLButtonDblClk: changed = state_.DoubleClick(x, y); break;
      case kWmMouseMove: changed = state_.MouseMove(x, y); break;
      case kWmRButtonDown: changed = state_.RightButtonDown(); break;
      case kWmKeyDown: changed = state_.Key(static_cast<uint32_t>(wParam)); break;
      default: return 0;  // the wheel and the rest go on to the parent
    }
  }
  if (changed) Repaint();
  // A handled message returns 1 even when it changed nothing.
  return 1;
}

// A null instrument gives an empty code. The code is copied into a string of its own before the
// lock is taken.
void KlineChart::SetInstrument(const char* name, const InstrumentRecord* instrument) {
  const std::string code =
      instrument ? std::string(ostrevin::FieldView(instrument->InstrumentID)) : std::string();
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.SetName(name);
    // Both records are zeroed so that no value of the old instrument is left beside the new name.
    // memset needs them to stay plain data.
    std::memset(&state_.current, 0, sizeof state_.current);
    std::memset(&state_.previous, 0, sizeof state_.previous);
  }
  // Called after the lock is released.
  SetCode(code.c_str());
}

void KlineChart::SetBars(const KlineBar* bars, int32_t count) {
  // The indicators are built outside the lock; a render meanwhile still
  // draws the old bars, and the swap is all the lock covers.
  KlineSeries fresh;
  fresh.SetBars(bars, count);
  // The order matters: the view goes back to bar 1, since the old position may lie past the end of
  // a shorter series, and ComputeRange then works on the new bars from there.
  Change([&](KlineState& s) {
    std::swap(s.series, fresh);
    s.layout.first = 1;
    s.ComputeRange();
  });
}  // the old bars are freed here, outside the lock

void KlineChart::SetMaLines(int32_t ma3, int32_t ma4, int32_t ma5, int32_t ma10) {
  Change([&](KlineState& s) { s.SetMaLines(ma3, ma4, ma5, ma10); });
}

void KlineChart::SetLowerPaneMode(int32_t mode) {
  // The mode is stored as given; with a value outside 0 to 2 the lower area shows only its
  // background and dividing lines.
  Change([&](KlineState& s) { s.paneMode = mode; });
}

// The series keeps every indicator current as bars arrive.
void KlineChart::ComputeMovingAverages() {}
void KlineChart::ComputeMacd() {}
void KlineChart::ComputeKdj() {}

void KlineChart::DrawFrame() { DrawPiece(DrawKlineFrame); }
void KlineChart::DrawHeader() { DrawPiece(DrawKlineHeader); }
void KlineChart::DrawCandles() { DrawPiece(DrawKlineCandles); }
void KlineChart::DrawMaLines() { DrawPiece(DrawKlineMaLines); }
void KlineChart::DrawPriceAxis() { DrawPiece(DrawKlinePriceAxis); }
void KlineChart::DrawTimeAxis() { DrawPiece(DrawKlineTimeAxis); }
void KlineChart::DrawLowerPanes() { DrawPiece(DrawKlineLowerPanes); }
void KlineChart::DrawVolumePane(int32_t top, int32_t height) {
  // The lambda holds copies of top and height and fits the four-argument function to the
  // view-and-canvas form that DrawPiece takes.
  DrawPiece([=](const KlineView& v, Canvas& c) { DrawKlineVolumePane(v, c, top, height); });
}
void KlineChart::DrawMacdPane(int32_t top, int32_t height) {
  DrawPiece([=](const KlineView& v, Canvas& c) { DrawKlineMacdPane(v, c, top, height); });
}
void KlineChart::DrawKdjPane(int32_t top, int32_t height) {
  DrawPiece([=](const KlineView& v, Canvas& c) { DrawKlineKdjPane(v, c, top, height); });
}
void KlineChart::DrawCrosshair() { DrawPiece(DrawKlineCrosshair); }
void KlineChart::DrawTooltip() { DrawPiece(DrawKlineTooltip); }

void KlineChart::CursorIndex() {
  // Updates the cursor's bar under the lock but asks for no repaint.
  std::lock_guard<std::mutex> hold(mu_);
  state_.CursorIndex();
}

}  // namespace plotwick
