#include "Plotwick/market_display/minute_chart.h"

#include <QWidget>
#include <algorithm>
#include <utility>

#include "Plotwick/components/canvas.h"
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/library_context.h"
#include "Plotwick/market_display/minute_chart_draw.h"
#include "common/shared_routines.h"
#include "common/text.h"
#include "plotwick/window_messages.h"

namespace plotwick {

namespace {

constexpr char kSection[] = "ObjectMin";

std::string SavedCodeKey(int32_t id) { return "MinViewCode" + std::to_string(id); }
std::string DispatchKey(const std::string& code) { return code.empty() ? std::string() : "@" + code; }

}  // namespace

PlotwickObject* NewObjectMin(LibraryContext& context) { return new MinuteChart(context); }

MinuteChart::MinuteChart(LibraryContext& context)
    : context_(context), binding_(Binding::Make(this)), link_(std::make_shared<CanvasLink>()) {}

void MinuteChart::Destroy() {
  binding_->Release();
  context_.dispatch().RemoveAll(binding_.get());
  DeleteOnGuiThread(link_->Take());
  delete this;
}

PlotwickObject* MinuteChart::Clone() {
  auto* copy = new MinuteChart(context_);
  std::lock_guard<std::mutex> hold(mu_);
  copy->state_ = state_;
  copy->id_ = id_;
  return copy;
}

QWidget* MinuteChart::Create(const MinCreateArgs& args) {
  if (!context_.started() || !args.parent) return nullptr;
  if (canvas_) return canvas_.data();
  std::string code = args.code ? args.code : "";
  if (code.empty()) code = context_.ReadObjectSetting(SavedCodeKey(args.id), kSection);
  {
    std::lock_guard<std::mutex> hold(mu_);
    id_ = args.id;
    state_.layout.pane = args.style.value_or(1) != 0;
    state_.paneMode = args.mode.value_or(0);
    state_.SetCode(code.c_str());
  }
  auto* canvas = new ChartCanvas(binding_, link_, args.parent, /*swallowTab=*/false);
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
  if (changed) link_->RequestRender();
  return 1;
}

void MinuteChart::PushQuote(const QuoteSnapshot* quote) {
  if (!quote) return;
  bool changed;
  {
    std::lock_guard<std::mutex> hold(mu_);
    changed = state_.PushQuote(*quote);
  }
  if (changed) link_->RequestRender();
}

void MinuteChart::SetCode(const char* code) {
  const std::string c = code ? code : "";
  int32_t id;
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.SetCode(c.c_str());
    id = id_;
  }
  context_.dispatch().RewriteKey(binding_.get(), DispatchKey(c));
  if (link_->alive()) context_.WriteObjectSetting(SavedCodeKey(id), c, kSection);
  link_->RequestRender();
}

void MinuteChart::SetBounds(const RectRecord* rect) {
  if (!rect || !link_->alive()) return;
  const RectRecord r = *rect;
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.SetBounds(r.width, r.height);
  }
  link_->Place(r);
}

void MinuteChart::SetInstrument(const char* name, const InstrumentRecord* instrument) {
  const std::string code =
      instrument ? std::string(ostrevin::FieldView(instrument->InstrumentID)) : std::string();
  const int decimals = instrument ? ostrevin::CountDecimals(instrument->PriceTick) : 0;
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.SetInstrument(name, code.c_str(), decimals);
  }
  SetCode(code.c_str());
}

void MinuteChart::SetReferenceQuote(const QuoteSnapshot* quote) {
  if (!quote) return;
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.SetReferenceQuote(*quote);
  }
  link_->RequestRender();
}

void MinuteChart::SetPoints(const MinutePoint* points, int32_t count) {
  std::vector<MinutePoint> fresh;
  if (points && count > 0) fresh.assign(points, points + count);
  {
    std::lock_guard<std::mutex> hold(mu_);
    std::swap(state_.points, fresh);
    state_.ComputeRange();
  }
  link_->RequestRender();
}

void MinuteChart::Repaint() { link_->RequestRender(); }

bool MinuteChart::IsCreated() { return link_->alive(); }

void MinuteChart::ComputeRange() {
  std::lock_guard<std::mutex> hold(mu_);
  state_.ComputeRange();
}

int32_t MinuteChart::CursorIndex() {
  std::lock_guard<std::mutex> hold(mu_);
  return state_.CursorIndex();
}

QImage MinuteChart::Render(QSize size) {
  {
    std::lock_guard<std::mutex> hold(mu_);
    view_ = state_;
  }
  return RenderMin(view_, size);
}

void MinuteChart::DrawPiece(std::function<void(const MinView&, Canvas&)> piece) {
  // Runs inside the binding's call, so the chart is still there.
  link_->DrawOverFrame(binding_, [this, piece = std::move(piece)](Canvas& c) {
    {
      std::lock_guard<std::mutex> hold(mu_);
      view_ = state_;
    }
    piece(view_, c);
  });
}

void MinuteChart::DrawFrame() { DrawPiece(DrawMinFrame); }
void MinuteChart::DrawHeader() { DrawPiece(DrawMinHeader); }
void MinuteChart::DrawPriceAxis() { DrawPiece(DrawMinPriceAxis); }
void MinuteChart::DrawPriceLine() { DrawPiece(DrawMinPriceLine); }
void MinuteChart::DrawOverlayLine() { DrawPiece(DrawMinOverlayLine); }
void MinuteChart::DrawTimeAxis() { DrawPiece(DrawMinTimeAxis); }
void MinuteChart::DrawLowerPane() { DrawPiece(DrawMinLowerPane); }
void MinuteChart::DrawMacdCaption(int32_t top, int32_t height) {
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

MinState MinuteChart::StateCopy() const {
  std::lock_guard<std::mutex> hold(mu_);
  return state_;
}

}  // namespace plotwick
