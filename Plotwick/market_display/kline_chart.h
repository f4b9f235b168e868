// The K-line chart object (kind 204): KlineState under the data lock, a
// ChartCanvas that shows RenderKline of a copied view, and the plumbing to
// the library (dispatch entry, Plotwick.ini, binding) that ChartObject
// shares with the minute chart.
#pragma once

#include <QImage>
#include <QSize>
#include <functional>

#include "Plotwick/components/canvas.h"
#include "Plotwick/market_display/chart_object.h"
#include "Plotwick/market_display/kline_chart_draw.h"
#include "Plotwick/market_display/kline_chart_state.h"
#include "plotwick/object_kline.h"

namespace plotwick {

class LibraryContext;

class KlineChart final : public ChartObject<KlineChart, ObjectKline, KlineState, KlineView> {
 public:
  static constexpr char kSection[] = "ObjectKline";
  static constexpr char kCodeKeyPrefix[] = "KlineViewCode";
  static void MakeView(const KlineState& s, KlineView& v) { MakeKlineView(s, v); }
  static QImage RenderView(const KlineView& v, QSize size) { return RenderKline(v, size); }

  explicit KlineChart(LibraryContext& context) : ChartObject(context) {}

  intptr_t WindowProc(QWidget* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  QWidget* Create(const KlineCreateArgs& args) override;
  void SetInstrument(const char* name, const InstrumentRecord* instrument) override;
  void SetBars(const KlineBar* bars, int32_t count) override;
  void SetMaLines(int32_t ma3, int32_t ma4, int32_t ma5, int32_t ma10) override;
  void SetLowerPaneMode(int32_t mode) override;
  void ComputeMovingAverages() override;
  void ComputeMacd() override;
  void ComputeKdj() override;
  void DrawFrame() override;
  void DrawHeader() override;
  void DrawCandles() override;
  void DrawMaLines() override;
  void DrawPriceAxis() override;
  void DrawTimeAxis() override;
  void DrawLowerPanes() override;
  void DrawVolumePane(int32_t top, int32_t height) override;
  void DrawMacdPane(int32_t top, int32_t height) override;
  void DrawKdjPane(int32_t top, int32_t height) override;
  void CursorIndex() override;
  void DrawCrosshair() override;
  void DrawTooltip() override;

 private:
  friend class ChartObject;  // Destroy deletes the chart
  ~KlineChart() = default;
};

}  // namespace plotwick
