#include "Plotwick/market_display/kline_chart.h"

#include <QWidget>
#include <algorithm>
#include <cstring>
#include <utility>

#include "Plotwick/components/canvas.h"
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/library_context.h"
#include "Plotwick/market_display/kline_chart_draw.h"
#include "common/text.h"
#include "plotwick/window_messages.h"

namespace plotwick {

namespace {

constexpr char kSection[] = "ObjectKline";

std::string SavedCodeKey(int32_t id) { return "KlineViewCode" + std::to_string(id); }
std::string DispatchKey(const std::string& code) { return code.empty() ? std::string() : "@" + code; }

}  // namespace

PlotwickObject* NewObjectKline(LibraryContext& context) { return new KlineChart(context); }

KlineChart::KlineChart(LibraryContext& context)
    : context_(context), binding_(Binding::Make(this)), link_(std::make_shared<CanvasLink>()) {}

void KlineChart::Destroy() {
  // No callback runs once the binding is released; then nothing can find
  // the chart: not the dispatch thread, not the widget.
  binding_->Release();
  context_.dispatch().RemoveAll(binding_.get());
  DeleteOnGuiThread(link_->Take());
  delete this;
}

PlotwickObject* KlineChart::Clone() {
  auto* copy = new KlineChart(context_);
  std::lock_guard<std::mutex> hold(mu_);
  copy->state_ = state_;
  copy->id_ = id_;
  return copy;
}

QWidget* KlineChart::Create(const KlineCreateArgs& args) {
  if (!context_.started() || !args.parent) return nullptr;
  if (canvas_) return canvas_.data();
  std::string code = args.code ? args.code : "";
  if (code.empty()) code = context_.ReadObjectSetting(SavedCodeKey(args.id), kSection);
  {
    std::lock_guard<std::mutex> hold(mu_);
    id_ = args.id;
    state_.layout.panes = args.lowerPanes.value_or(1) != 0;
    state_.SetCode(code.c_str());
  }
  auto* canvas = new ChartCanvas(binding_, link_, args.parent, /*swallowTab=*/true);
  canvas_ = canvas;
  canvas->SetRenderer([this](QSize size) { return Render(size); });
  canvas->SetWindowProc([this](QWidget* w, uint32_t m, uintptr_t wp, intptr_t lp) {
    return WindowProc(w, m, wp, lp);
  });
  RaiseWindow(canvas);
  // One entry for the chart's life, even if its window went with its
  // parent and Create runs again.
  if (!registered_) {
    context_.dispatch().Register(binding_, DispatchKey(code),
                                 [this](const QuoteSnapshot* q) { PushQuote(q); });
    registered_ = true;
  } else {
    context_.dispatch().RewriteKey(binding_.get(), DispatchKey(code));
  }
  if (args.rect) SetBounds(&*args.rect);
  canvas->show();
  link_->RequestRender();
  return canvas;
}

intptr_t KlineChart::WindowProc(QWidget*, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  const int x = LParamX(lParam), y = LParamY(lParam);
  bool changed = false;
  {
    std::lock_guard<std::mutex> hold(mu_);
    switch (message) {
      case kWmLButtonDblClk: changed = state_.DoubleClick(x, y); break;
      case kWmMouseMove: changed = state_.MouseMove(x, y); break;
      case kWmRButtonDown: changed = state_.RightButtonDown(); break;
      case kWmKeyDown: changed = state_.Key(static_cast<uint32_t>(wParam)); break;
      default: return 0;  // the wheel and the rest go on to the parent
    }
  }
  if (changed) link_->RequestRender();
  return 1;
}

void KlineChart::PushQuote(const QuoteSnapshot* quote) {
  if (!quote) return;
  bool changed;
  {
    std::lock_guard<std::mutex> hold(mu_);
    changed = state_.PushQuote(*quote);
  }
  if (changed) link_->RequestRender();
}

void KlineChart::WriteSavedCode(const std::string& code, int32_t id) {
  context_.WriteObjectSetting(SavedCodeKey(id), code, kSection);
}

void KlineChart::SetCode(const char* code) {
  const std::string c = code ? code : "";
  int32_t id;
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.SetCode(c.c_str());
    id = id_;
  }
  context_.dispatch().RewriteKey(binding_.get(), DispatchKey(c));
  if (link_->alive()) WriteSavedCode(c, id);
  link_->RequestRender();
}

void KlineChart::SetBounds(const RectRecord* rect) {
  if (!rect || !link_->alive()) return;
  const RectRecord r = *rect;
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.SetBounds(r.width, r.height);
  }
  link_->Place(r);
}

void KlineChart::SetInstrument(const char* name, const InstrumentRecord* instrument) {
  const std::string code =
      instrument ? std::string(ostrevin::FieldView(instrument->InstrumentID)) : std::string();
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.SetName(name);
    std::memset(&state_.current, 0, sizeof state_.current);
    std::memset(&state_.previous, 0, sizeof state_.previous);
  }
  SetCode(code.c_str());
}

void KlineChart::SetReferenceQuote(const QuoteSnapshot* quote) {
  if (!quote) return;
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.SetReferenceQuote(*quote);
  }
  link_->RequestRender();
}

void KlineChart::SetBars(const KlineBar* bars, int32_t count) {
  // The indicators are built outside the lock; a render meanwhile still
  // draws the old bars, and the swap is all the lock covers.
  KlineSeries fresh;
  fresh.SetBars(bars, count);
  {
    std::lock_guard<std::mutex> hold(mu_);
    std::swap(state_.series, fresh);
    state_.layout.first = 1;
    state_.ComputeRange();
  }
  link_->RequestRender();
}  // the old bars are freed here, outside the lock

void KlineChart::Repaint() { link_->RequestRender(); }

bool KlineChart::IsCreated() { return link_->alive(); }

void KlineChart::SetMaLines(int32_t ma3, int32_t ma4, int32_t ma5, int32_t ma10) {
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.SetMaLines(ma3, ma4, ma5, ma10);
  }
  link_->RequestRender();
}

void KlineChart::SetLowerPaneMode(int32_t mode) {
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.paneMode = mode;
  }
  link_->RequestRender();
}

void KlineChart::ComputeRange() {
  std::lock_guard<std::mutex> hold(mu_);
  state_.ComputeRange();
}

// The series keeps every indicator current as bars arrive.
void KlineChart::ComputeMovingAverages() {}
void KlineChart::ComputeMacd() {}
void KlineChart::ComputeKdj() {}

QImage KlineChart::Render(QSize size) {
  {
    std::lock_guard<std::mutex> hold(mu_);
    MakeKlineView(state_, view_);
  }
  return RenderKline(view_, size);
}

void KlineChart::DrawPiece(std::function<void(const KlineView&, Canvas&)> piece) {
  // Runs inside the binding's call, so the chart is still there.
  link_->DrawOverFrame(binding_, [this, piece = std::move(piece)](Canvas& c) {
    {
      std::lock_guard<std::mutex> hold(mu_);
      MakeKlineView(state_, view_);
    }
    piece(view_, c);
  });
}

void KlineChart::DrawFrame() { DrawPiece(DrawKlineFrame); }
void KlineChart::DrawHeader() { DrawPiece(DrawKlineHeader); }
void KlineChart::DrawCandles() { DrawPiece(DrawKlineCandles); }
void KlineChart::DrawMaLines() { DrawPiece(DrawKlineMaLines); }
void KlineChart::DrawPriceAxis() { DrawPiece(DrawKlinePriceAxis); }
void KlineChart::DrawTimeAxis() { DrawPiece(DrawKlineTimeAxis); }
void KlineChart::DrawLowerPanes() { DrawPiece(DrawKlineLowerPanes); }
void KlineChart::DrawVolumePane(int32_t top, int32_t height) {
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
  std::lock_guard<std::mutex> hold(mu_);
  state_.CursorIndex();
}

KlineState KlineChart::StateCopy() const {
  std::lock_guard<std::mutex> hold(mu_);
  return state_;
}

}  // namespace plotwick
