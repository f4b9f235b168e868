// The minute chart object (kind 203): MinState under the data lock, a
// ChartCanvas that shows RenderMin of a copied view, and the plumbing to
// the library (dispatch entry, Plotwick.ini, binding).
#pragma once

#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Plotwick/components/binding.h"
#include "Plotwick/components/canvas.h"
#include "Plotwick/market_display/chart_canvas.h"
#include "Plotwick/market_display/minute_chart_state.h"
#include "plotwick/object_min.h"

namespace plotwick {

class LibraryContext;

class MinuteChart final : public ObjectMin {
 public:
  explicit MinuteChart(LibraryContext& context);

  void Destroy() override;
  PlotwickObject* Clone() override;
  intptr_t WindowProc(QWidget* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void PushQuote(const QuoteSnapshot* quote) override;
  QWidget* Create(const MinCreateArgs& args) override;
  void SetCode(const char* code) override;
  void SetBounds(const RectRecord* rect) override;
  void SetInstrument(const char* name, const InstrumentRecord* instrument) override;
  void SetReferenceQuote(const QuoteSnapshot* quote) override;
  void SetPoints(const MinutePoint* points, int32_t count) override;
  void Repaint() override;
  bool IsCreated() override;
  void ComputeRange() override;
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

  // For tests: a copy of the state, the widget (null until created).
  MinState StateCopy() const;
  PwCanvas* canvas() const { return canvas_.data(); }

 private:
  ~MinuteChart() = default;

  // The renderer: copies the view under the lock, draws outside it.
  QImage Render(QSize size);
  // Draws piece over the widget's last frame (GUI thread).
  void DrawPiece(std::function<void(const MinView&, Canvas&)> piece);

  LibraryContext& context_;
  const std::shared_ptr<Binding> binding_;
  const std::shared_ptr<CanvasLink> link_;

  mutable std::mutex mu_;  // the data lock
  MinState state_;       // guarded by mu_
  int32_t id_ = 0;         // guarded by mu_

  QPointer<PwCanvas> canvas_;  // GUI thread only (tests)
  bool registered_ = false;     // GUI thread (Create)
  MinView view_;               // GUI thread: reused by every render
};

}  // namespace plotwick
