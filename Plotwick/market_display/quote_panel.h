// The quote panel object behind ObjectMarket (kind 205): its state under
// one lock, a PwCanvas that shows RenderQuotePanel of a copy of it, and the
// panel's dispatch entry.
#pragma once

#include <QPointer>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "Plotwick/market_display/quote_panel_state.h"
#include "plotwick/object_market.h"

namespace plotwick {

class Binding;
class LibraryContext;
class PwCanvas;
class RelayHandle;

class QuotePanel final : public ObjectMarket {
 public:
  explicit QuotePanel(LibraryContext& context);

  void Destroy() override;
  PlotwickObject* Clone() override;
  intptr_t WindowProc(QWidget* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
  void PushQuote(const QuoteSnapshot* quote) override;
  MarketDataEntry Create(const MarketCreateArgs& args) override;
  void UpdateQuote(const QuoteSnapshot* quote) override;
  intptr_t GetQuoteAddress() override;
  QWidget* GetHandle() override;
  void SetBounds(const RectRecord* bounds) override;
  bool IsCreated() override;
  std::string GetCode() override;
  void SetInstrument(const ProductRecord* product, const InstrumentRecord* instrument) override;
  void SetDisplayOptions(int64_t value1, double value2, int32_t value3, int32_t value4) override;
  void Repaint() override;
  void DrawSummary() override;
  void DrawBook(int32_t withTrades) override;

  // For tests: a copy of the state, and the canvas's render count.
  QuotePanelState StateCopy() const;
  int RenderCount() const;

 private:
  ~QuotePanel();
  QuotePanel(LibraryContext& context, const QuotePanelState& state, int id);

  std::string SettingsKey() const;
  // Any thread: one render on the GUI thread soon, at most one per 16 ms.
  void ScheduleRender();
  // GUI thread: renders now, or arms a timer for the rest of the 16 ms.
  void RenderWhenDue();
  // GUI thread: the canvas's renderer.
  QImage RenderFrame(QSize size);
  // GUI thread: draws one of the modes over the shown picture.
  void DrawOver(int mode);

  LibraryContext& context_;
  const std::shared_ptr<Binding> binding_;

  mutable std::mutex mu_;
  QuotePanelState state_;        // guarded by mu_
  QuoteSnapshot address_copy_{}; // guarded by mu_; GetQuoteAddress's record
  int id_ = 0;                   // set by Create (GUI thread) before anything reads it

  std::atomic<bool> created_{false};
  std::atomic<bool> render_scheduled_{false};
  const std::shared_ptr<RelayHandle> relay_;  // wakes RenderWhenDue from any thread
  bool registered_ = false;                      // GUI thread
  QPointer<PwCanvas> canvas_;                    // GUI thread
  QPointer<QWidget> parent_;                     // GUI thread
  MarketDataEntry entry_;                        // GUI thread
  std::chrono::steady_clock::time_point last_render_{};  // GUI thread
};

}  // namespace plotwick
