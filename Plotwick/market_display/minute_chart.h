// The minute chart object (kind 203): MinState under the data lock, a
// ChartCanvas that shows RenderMin of a copied view, and the plumbing to
// the library (dispatch entry, Plotwick.ini, binding) that ChartObject
// shares with the K-line chart.
#pragma once

#include <QImage>
#include <QSize>

#include "Plotwick/components/canvas.h"
#include "Plotwick/market_display/chart_object.h"
#include "Plotwick/market_display/minute_chart_draw.h"
#include "Plotwick/market_display/minute_chart_state.h"
#include "plotwick/object_min.h"

namespace plotwick {

class LibraryContext;

class MinuteChart final : public ChartObject<MinuteChart, ObjectMin, MinState, MinView> {
 public:
  static constexpr char kSection[] = "ObjectMin";
  static constexpr char kCodeKeyPrefix[] = "MinViewCode";
  static void MakeView(const MinState& s, MinView& v) { v = s; }
  static QImage RenderView(const MinView& v, QSize size) { return RenderMin(v, size); }

  explicit MinuteChart(LibraryContext& context) : ChartObject(context) {}

  intptr_t WindowProc(QWidget* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  QWidget* Create(const MinCreateArgs& args) override;
  void SetInstrument(const char* name, const InstrumentRecord* instrument) override;
  void SetPoints(const MinutePoint* points, int32_t count) override;
  void DrawFrame() override;
  void DrawHeader() override;
  void DrawPriceAxis() override;
  void DrawPriceLine() override;
  void DrawOverlayLine() override;
  void DrawTimeAxis() override;
  void DrawLowerPane() override;
  void DrawMacdCaption(int32_t top, int32_t height) override;
  void DrawKdjCaption(int32_t top, int32_t height) override;
  void DrawVolumeCaption(int32_t top, int32_t height) override;
  int32_t CursorIndex() override;
  void DrawCrosshair() override;
  void DrawCrosshairLabel() override;

 private:
  friend class ChartObject;  // Destroy deletes the chart
  ~MinuteChart() = default;
};

}  // namespace plotwick
