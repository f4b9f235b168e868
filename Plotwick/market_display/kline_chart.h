// The K-line chart object (kind 204): KlineState under the data lock, a
// ChartCanvas that shows RenderKline of a copied view, and the plumbing to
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
#include "Plotwick/market_display/kline_chart_state.h"
#include "plotwick/object_kline.h"

namespace plotwick {

class LibraryContext;

class KlineChart final : public ObjectKline {
 public:
  explicit KlineChart(LibraryContext& context);

  void Destroy() override;
  PlotwickObject* Clone() override;
  intptr_t WindowProc(QWidget* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void PushQuote(const QuoteSnapshot* quote) override;
  QWidget* Create(const KlineCreateArgs& args) override;
  void SetCode(const char* code) override;
  void SetBounds(const RectRecord* rect) override;
  void SetInstrument(const char* name, const InstrumentRecord* instrument) override;
  void SetReferenceQuote(const QuoteSnapshot* quote) override;
  void SetBars(const KlineBar* bars, int32_t count) override;
  void Repaint() override;
  bool IsCreated() override;
  void SetMaLines(int32_t ma3, int32_t ma4, int32_t ma5, int32_t ma10) override;
  void SetLowerPaneMode(int32_t mode) override;
  void ComputeRange() override;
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

  // For tests: a copy of the state, the widget (null until created).
  KlineState StateCopy() const;
  PwCanvas* canvas() const { return canvas_.data(); }

 private:
  ~KlineChart() = default;

  // The renderer: copies the view under the lock, draws outside it.
  QImage Render(QSize size);
  // Draws piece over the widget's last frame (GUI thread).
  void DrawPiece(std::function<void(const KlineView&, Canvas&)> piece);
  void WriteSavedCode(const std::string& code, int32_t id);

  LibraryContext& context_;
  const std::shared_ptr<Binding> binding_;
  const std::shared_ptr<CanvasLink> link_;

  mutable std::mutex mu_;  // the data lock
  KlineState state_;       // guarded by mu_
  int32_t id_ = 0;         // guarded by mu_

  QPointer<PwCanvas> canvas_;  // GUI thread only (tests)
  bool registered_ = false;     // GUI thread (Create)
  KlineView view_;              // GUI thread: reused by every render
};

}  // namespace plotwick
