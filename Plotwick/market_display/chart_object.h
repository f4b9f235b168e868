// What the minute and K-line chart objects share: the chart's state under
// the data lock, its widget behind a CanvasLink, the dispatch entry keyed by
// the chart's code, that code saved in Plotwick.ini, and one render asked for
// after every change. The slots both interfaces have are answered here.
//
// Chart is the object (final, deriving from ChartObject<Chart, ...>), Slots
// its interface (whose slot order stays as it is), State what the data lock
// guards and View the copy a render draws from. Chart provides:
//   static constexpr char kSection[];        the Plotwick.ini section
//   static constexpr char kCodeKeyPrefix[];  the saved code's key, before the id
//   static void MakeView(const State&, View&);
//   static QImage RenderView(const View&, QSize);
#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "Plotwick/components/binding.h"
#include "Plotwick/components/canvas.h"
#include "Plotwick/components/library_context.h"
#include "Plotwick/market_display/chart_canvas.h"
#include "plotwick/plotwick.h"

namespace plotwick {

template <class Chart, class Slots, class State, class View>
class ChartObject : public Slots {
 public:
  void Destroy() override {
    // No callback runs once the binding is released; then nothing can find
    // the chart: not the dispatch thread, not the widget.
    binding_->Release();
    context_.dispatch().RemoveAll(binding_.get());
    DeleteOnGuiThread(link_->Take());
    delete static_cast<Chart*>(this);
  }

  PlotwickObject* Clone() override {
    auto* copy = new Chart(context_);
    std::lock_guard<std::mutex> hold(mu_);
    copy->state_ = state_;
    copy->id_ = id_;
    return copy;
  }

  void PushQuote(const QuoteSnapshot* quote) override {
    if (quote) Change([&](State& s) { return s.PushQuote(*quote); });
  }

  void SetCode(const char* code) override {
    const std::string c = code ? code : "";
    int32_t id;
    {
      std::lock_guard<std::mutex> hold(mu_);
      state_.SetCode(c.c_str());
      id = id_;
    }
    context_.dispatch().RewriteKey(binding_.get(), DispatchKey(c));
    if (link_->alive()) context_.WriteObjectSetting(SavedCodeKey(id), c, Chart::kSection);
    link_->RequestRender();
  }

  void SetBounds(const RectRecord* rect) override {
    if (!rect || !link_->alive()) return;
    const RectRecord r = *rect;
    {
      std::lock_guard<std::mutex> hold(mu_);
      state_.SetBounds(r.width, r.height);
    }
    link_->Place(r);
  }

  void SetReferenceQuote(const QuoteSnapshot* quote) override {
    if (quote) Change([&](State& s) { s.SetReferenceQuote(*quote); });
  }

  void Repaint() override { link_->RequestRender(); }
  bool IsCreated() override { return link_->alive(); }

  void ComputeRange() override {
    std::lock_guard<std::mutex> hold(mu_);
    state_.ComputeRange();
  }

  // For tests: a copy of the state, the widget (null until created).
  State StateCopy() const {
    std::lock_guard<std::mutex> hold(mu_);
    return state_;
  }
  PwCanvas* canvas() const { return canvas_.data(); }

 protected:
  explicit ChartObject(LibraryContext& context)
      : context_(context), binding_(Binding::Make(this)), link_(std::make_shared<CanvasLink>()) {}
  ~ChartObject() = default;

  // Create of either kind (Args has parent, id, code and rect): the code
  // given, else the saved one; setup(state) under the lock for what the
  // kind's arguments set; the widget made, registered and shown. With
  // swallowTab the Tab key reaches WindowProc.
  template <class Args, class Setup>
  QWidget* CreateWidget(const Args& args, bool swallowTab, Setup setup) {
    if (!context_.started() || !args.parent) return nullptr;
    if (canvas_) return canvas_.data();
    std::string code = args.code ? args.code : "";
    if (code.empty()) code = context_.ReadObjectSetting(SavedCodeKey(args.id), Chart::kSection);
    {
      std::lock_guard<std::mutex> hold(mu_);
      id_ = args.id;
      setup(state_);
      state_.SetCode(code.c_str());
    }
    auto* canvas = new ChartCanvas(binding_, link_, args.parent, swallowTab);
    canvas_ = canvas;
    canvas->SetRenderer([this](QSize size) { return Render(size); });
    canvas->SetWindowProc([this](QWidget* w, uint32_t m, uintptr_t wp, intptr_t lp) {
      return this->WindowProc(w, m, wp, lp);
    });
    RaiseWindow(canvas);
    // One entry for the chart's life, even if its window went with its
    // parent and Create runs again.
    if (!registered_) {
      context_.dispatch().Register(binding_, DispatchKey(code),
                                   [this](const QuoteSnapshot* q) { this->PushQuote(q); });
      registered_ = true;
    } else {
      context_.dispatch().RewriteKey(binding_.get(), DispatchKey(code));
    }
    if (args.rect) SetBounds(&*args.rect);
    canvas->show();
    link_->RequestRender();
    return canvas;
  }

  // Runs change(state) under the data lock, then asks for a render: always
  // when change returns nothing, else when it returns true.
  template <class F>
  void Change(F&& change) {
    bool changed = true;
    {
      std::lock_guard<std::mutex> hold(mu_);
      if constexpr (std::is_void_v<decltype(change(state_))>)
        change(state_);
      else
        changed = change(state_);
    }
    if (changed) link_->RequestRender();
  }

  // Draws piece over the widget's last frame (GUI thread).
  void DrawPiece(std::function<void(const View&, Canvas&)> piece) {
    // Runs inside the binding's call, so the chart is still there.
    link_->DrawOverFrame(binding_, [this, piece = std::move(piece)](Canvas& c) {
      {
        std::lock_guard<std::mutex> hold(mu_);
        Chart::MakeView(state_, view_);
      }
      piece(view_, c);
    });
  }

  LibraryContext& context_;
  mutable std::mutex mu_;  // the data lock
  State state_;            // guarded by mu_
  int32_t id_ = 0;         // guarded by mu_

 private:
  static std::string SavedCodeKey(int32_t id) { return Chart::kCodeKeyPrefix + std::to_string(id); }
  static std::string DispatchKey(const std::string& code) { return code.empty() ? std::string() : "@" + code; }

  // The renderer: copies the view under the lock, draws outside it.
  QImage Render(QSize size) {
    {
      std::lock_guard<std::mutex> hold(mu_);
      Chart::MakeView(state_, view_);
    }
    return Chart::RenderView(view_, size);
  }

  const std::shared_ptr<Binding> binding_;
  const std::shared_ptr<CanvasLink> link_;
  QPointer<PwCanvas> canvas_;  // GUI thread only (tests)
  bool registered_ = false;    // GUI thread (Create)
  View view_;                  // GUI thread: reused by every render
};

}  // namespace plotwick
