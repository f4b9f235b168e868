// The K-line chart (object kind 204): candles of KlineBar records with up to
// four moving averages, and two indicator panes chosen from volume, MACD(12,
// 26,9) and KDJ(9,3,3). Arrow keys scroll (left: newer, right: older) and
// zoom (up: fewer bars, down: more); a double click in the price area
// toggles a cross-hair with a tooltip of the bar under it, the right button
// ends it.
//
// Operations are in slot order. Texts are GBK. Any thread may call
// PushQuote and the setters: they change the chart's data under its lock
// and ask for one coalesced render on the GUI thread. Create, Destroy and
// WindowProc run on the GUI thread.
#pragma once

#include <cstdint>
#include <optional>

#include "ostrevin/records.h"
#include "ostrevin/reference_records.h"
#include "plotwick/plotwick.h"

class QWidget;

struct KlineCreateArgs {
  QWidget* parent = nullptr;
  int32_t id = 0;  // names the setting "KlineViewCode<id>" of section "ObjectKline"
  // The chart's code; empty adopts the saved "KlineViewCode<id>".
  const char* code = nullptr;
  int32_t unused = 0;
  std::optional<int32_t> lowerPanes;  // non-zero: the two panes (default 1)
  std::optional<RectRecord> rect;
};

class ObjectKline : public PlotwickObject {
 public:
  // Mouse and key messages of the chart's window (Win32 numbers); 1 when
  // consumed. Keys are all consumed; the wheel goes to the parent.
  virtual intptr_t WindowProc(QWidget* window, uint32_t message, uintptr_t wParam,
                              intptr_t lParam) = 0;
  // A live quote (470 bytes, copied). Only quotes of the chart's own code
  // count; one whose Volume rose renders.
  virtual void PushQuote(const QuoteSnapshot* quote) = 0;
  // Creates the chart's window inside args.parent; returns it (null when the
  // library is not started or the chart was created already).
  virtual QWidget* Create(const KlineCreateArgs& args) = 0;
  // The chart's code; saved as "KlineViewCode<id>" and its dispatch key
  // becomes "@" + code.
  virtual void SetCode(const char* code) = 0;
  virtual void SetBounds(const RectRecord* rect) = 0;
  // Name shown in the header; the code becomes the record's InstrumentID.
  virtual void SetInstrument(const char* name, const InstrumentRecord* instrument) = 0;
  virtual void SetReferenceQuote(const QuoteSnapshot* quote) = 0;
  // Copies count bars (oldest first; count <= 0 empties the chart); the
  // window starts at the oldest bar.
  virtual void SetBars(const KlineBar* bars, int32_t count) = 0;
  virtual void Repaint() = 0;
  virtual bool IsCreated() = 0;
  // Which of the 3-, 4-, 5- and 10-bar averages are drawn (non-zero: on).
  virtual void SetMaLines(int32_t ma3, int32_t ma4, int32_t ma5, int32_t ma10) = 0;
  // 0 volume and MACD, 1 volume and KDJ, 2 MACD and KDJ; others: empty panes.
  virtual void SetLowerPaneMode(int32_t mode) = 0;
  virtual void ComputeRange() = 0;
  virtual void ComputeMovingAverages() = 0;
  virtual void ComputeMacd() = 0;
  virtual void ComputeKdj() = 0;
  // Each draws its piece of the current data over the chart's last frame.
  virtual void DrawFrame() = 0;
  virtual void DrawHeader() = 0;
  virtual void DrawCandles() = 0;
  virtual void DrawMaLines() = 0;
  virtual void DrawPriceAxis() = 0;
  virtual void DrawTimeAxis() = 0;
  virtual void DrawLowerPanes() = 0;
  virtual void DrawVolumePane(int32_t top, int32_t height) = 0;
  virtual void DrawMacdPane(int32_t top, int32_t height) = 0;
  virtual void DrawKdjPane(int32_t top, int32_t height) = 0;
  // Recomputes the bar under the cursor.
  virtual void CursorIndex() = 0;
  virtual void DrawCrosshair() = 0;
  virtual void DrawTooltip() = 0;

 protected:
  ~ObjectKline() = default;
};
