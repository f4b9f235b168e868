// The minute chart (object kind 203): the day's price line of one
// instrument on a scale with percent labels against a reference price, an
// average-price line where the points carry one, a time axis and an
// optional caption pane. A double click in the price area toggles a
// cross-hair that labels the point under it; the right button ends it.
//
// Operations are in slot order; threading as ObjectKline.
#pragma once

#include <cstdint>
#include <optional>

#include "ostrevin/records.h"
#include "ostrevin/reference_records.h"
#include "plotwick/minute_point.h"
#include "plotwick/plotwick.h"

class QWidget;

struct MinCreateArgs {
  QWidget* parent = nullptr;
  int32_t id = 0;  // names the setting "MinViewCode<id>" of section "ObjectMin"
  // The chart's code; empty adopts the saved "MinViewCode<id>".
  const char* code = nullptr;
  int32_t unused = 0;
  std::optional<int32_t> style;  // non-zero: a lower pane (default 1)
  std::optional<int32_t> mode;   // 0 MACD, 1 KDJ, 2 volume caption (default 0)
  std::optional<RectRecord> rect;
};

class ObjectMin : public PlotwickObject {
 public:
  virtual intptr_t WindowProc(QWidget* window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) = 0;
  // A live quote of the chart's code sets the reference (previous
  // settlement), the price range [Lowest, Highest] and the current volume;
  // one whose Volume rose renders. Other codes change nothing.
  virtual void PushQuote(const QuoteSnapshot* quote) = 0;
  virtual QWidget* Create(const MinCreateArgs& args) = 0;
  // Saved as "MinViewCode<id>"; the dispatch key becomes "@" + code.
  virtual void SetCode(const char* code) = 0;
  virtual void SetBounds(const RectRecord* rect) = 0;
  // Name, code (InstrumentID) and price decimals (of PriceTick); clears the quotes.
  virtual void SetInstrument(const char* name, const InstrumentRecord* instrument) = 0;
  // The quote's previous close becomes the reference price.
  virtual void SetReferenceQuote(const QuoteSnapshot* quote) = 0;
  // Copies count points (count <= 0 empties them).
  virtual void SetPoints(const MinutePoint* points, int32_t count) = 0;
  virtual void Repaint() = 0;
  virtual bool IsCreated() = 0;
  virtual void ComputeRange() = 0;
  virtual void DrawFrame() = 0;
  virtual void DrawHeader() = 0;
  virtual void DrawPriceAxis() = 0;
  virtual void DrawPriceLine() = 0;
  virtual void DrawOverlayLine() = 0;
  virtual void DrawTimeAxis() = 0;
  virtual void DrawLowerPane() = 0;
  virtual void DrawMacdCaption(int32_t top, int32_t height) = 0;
  virtual void DrawKdjCaption(int32_t top, int32_t height) = 0;
  virtual void DrawVolumeCaption(int32_t top, int32_t height) = 0;
  // The 1-based point under the cursor; 0 without points (the stored
  // index stays).
  virtual int32_t CursorIndex() = 0;
  virtual void DrawCrosshair() = 0;
  virtual void DrawCrosshairLabel() = 0;

 protected:
  ~ObjectMin() = default;
};
