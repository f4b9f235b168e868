/*
 * Runs the market quote panel: its state, its canvas, its place in the quote dispatch and the pace
 * of its redraws. A quote comes in through the entry, changes the state under mu_ and asks for a
 * render. The relay carries that request to RenderWhenDue, which draws a copy of the state at most
 * once per frame interval. Callbacks go through the binding, so releasing it first lets Destroy
 * take the rest apart. Create must have succeeded before bounds or repaints have an effect.
 */
#include "Plotwick/market_display/quote_panel.h"

#include <QTimer>
#include <cmath>
#include <cstring>

#include "Plotwick/components/binding.h"
#include "Plotwick/components/canvas.h"
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/library_context.h"
#include "Plotwick/components/pw_canvas.h"
#include "Plotwick/market_display/quote_panel_draw.h"
#include "Plotwick/market_display/render_relay.h"
#include "common/qt/window_util.h"
#include "common/shared_routines.h"
#include "common/text.h"
#include "plotwick/window_messages.h"

namespace plotwick {

namespace {

constexpr auto kFrameInterval = std::chrono::milliseconds(16);
constexpr const char* kSection = "ObjectMarket";

// The dispatch key of a code, such as @rb2410. Without a code the key is empty too.
std::string KeyOf(const std::string& code) { return code.empty() ? std::string() : "@" + code; }

// The float64 option kept as an integer; out of range counts as 0.
int64_t TruncatedOption(double v) {
  // Checked before the cast, because converting a value outside the int64 range is undefined.
  // Within it the fraction is cut off: -2.7 becomes -2.
  if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18) return 0;
  return static_cast<int64_t>(v);
}

}  // namespace

QuotePanel::QuotePanel(LibraryContext& context)
    : context_(context), binding_(Binding::Make(this)), relay_(std::make_shared<RelayHandle>()) {}

// Used for a clone. It takes over the state and id but gets its own binding and relay, so
// destroying one panel leaves the other working.
QuotePanel::QuotePanel(LibraryContext& context, const QuotePanelState& state, int id)
    : context_(context),
      binding_(Binding::Make(this)),
      state_(state),
      id_(id),
      relay_(std::make_shared<RelayHandle>()) {}

QuotePanel::~QuotePanel() = default;

void QuotePanel::Destroy() {
  // Nothing of ours runs after this: no dispatched quote, render or window
  // message (a running one is waited for).
  binding_->Release();
  context_.dispatch().RemoveAll(binding_.get());
  // The canvas may already have gone with its parent, so it is passed as a QPointer, which is null
  // in that case.
  DeleteOnGuiThread(QPointer<QWidget>(canvas_.data()));
  // The panel must have been created with new, and the caller's pointer is dead after this.
  delete this;
}

PlotwickObject* QuotePanel::Clone() {
  QuotePanelState copy = StateCopy();
  // Nothing has been drawn for the copy yet. It has no canvas or registration until its own
  // Create.
  copy.drawnOnce = false;
  return new QuotePanel(context_, copy, id_);
}

intptr_t QuotePanel::WindowProc(QWidget*, uint32_t message, uintptr_t, intptr_t) {
  // 1 reports a mouse message as handled, 0 leaves the message to others. Neither changes the
  // panel.
  switch (message) {
    case kWmMouseMove:
    case kWmLButtonDown:
    case kWmLButtonUp:
    case kWmLButtonDblClk:
    case kWmMouseWheel:
      return 1;
    default:
      return 0;
  }
}

void QuotePanel::PushQuote(const QuoteSnapshot* quote) {
  if (!quote) return;
  bool redraw;
  {
    std::lock_guard<std::mutex> hold(mu_);
    redraw = ApplyQuote(&state_, *quote);
  }
  // Outside the lock, which is held just for the change of state. A quote that changes nothing to
  // be drawn ends here.
  if (redraw) ScheduleRender();
}

void QuotePanel::UpdateQuote(const QuoteSnapshot* quote) { PushQuote(quote); }

MarketDataEntry QuotePanel::Create(const MarketCreateArgs& args) {
  // A second Create changes nothing and returns the first entry, even if the canvas has gone in
  // the meantime.
  if (canvas_ || registered_) return entry_;
  if (!context_.started() || !args.parent) return {};
  id_ = args.id;
  parent_ = args.parent;
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.mode = args.mode;
    state_.background = args.background.value_or(0);
    state_.textColor = args.textColor.value_or(kQuoteTextColor);
  }

  PwCanvas* canvas = new PwCanvas(binding_, args.parent);
  canvas_ = canvas;
  canvas->SetBackground(args.background.value_or(0));
  canvas->SetRenderer([this](QSize size) { return RenderFrame(size); });
  canvas->SetWindowProc([this](QWidget* w, uint32_t m, uintptr_t wp, intptr_t lp) { return WindowProc(w, m, wp, lp); });
  // The parent can delete the canvas while the panel lives on. Clearing the flag then turns
  // SetBounds and Repaint into no-ops.
  QObject::connect(canvas, &QObject::destroyed, [b = binding_, this] { b->Call([&] { created_.store(false); }); });
  new RenderRelay(relay_, [b = binding_, this] { b->Call([&] { RenderWhenDue(); }); }, canvas);
  // Set before the bounds are applied, because SetBounds returns at once on a panel that is not
  // created.
  created_.store(true);
  canvas->show();
  RaiseWindow(canvas);

  // Placed and drawn once before the code is known.
  if (args.bounds) {
    SetBounds(&*args.bounds);
  } else {
    int w = 0, h = 0;
    ostrevin::GetClientSize(args.parent, &w, &h);
    canvas->setGeometry(0, 0, w, h);
  }
  canvas->RenderNow();
  // Counts the direct drawing as a frame, so the first scheduled one keeps its distance from it.
  last_render_ = std::chrono::steady_clock::now();

  std::string code = args.code ? std::string(args.code) : std::string();
  // Without a code the one saved under this id is used. The result is written back, so a given
  // code becomes the saved one for next time.
  if (code.empty()) code = context_.ReadObjectSetting(SettingsKey(), kSection);
  context_.WriteObjectSetting(SettingsKey(), code, kSection);
  {
    std::lock_guard<std::mutex> hold(mu_);
    ApplyCode(&state_, code);
  }

  // The entry holds the binding, not just the panel, so a host may keep and call it after Destroy
  // without effect.
  entry_ = [b = binding_, this](const QuoteSnapshot* q) { b->Call([&] { PushQuote(q); }); };
  // Registered after the code is in the state, so a first quote arriving at once already finds it.
  context_.dispatch().Register(binding_, KeyOf(code), entry_);
  registered_ = true;
  return entry_;
}

intptr_t QuotePanel::GetQuoteAddress() {
  std::lock_guard<std::mutex> hold(mu_);
  // One buffer per panel: the next call overwrites it, and the address is valid as long as the
  // panel lives. It does not follow new quotes by itself.
  address_copy_ = state_.current;
  return reinterpret_cast<intptr_t>(&address_copy_);
}

QWidget* QuotePanel::GetHandle() { return canvas_.data(); }

void QuotePanel::SetBounds(const RectRecord* bounds) {
  if (!bounds || !IsCreated() || !canvas_) return;
  const RectRecord r = *bounds;
  canvas_->setGeometry(r.left, r.top, r.width < 0 ? 0 : r.width, r.height < 0 ? 0 : r.height);
  {
    std::lock_guard<std::mutex> hold(mu_);
    // Uses the height the canvas really got, which can differ from the one asked for.
    state_.visibleRows = BoundsTradeRows(canvas_->height());
  }
  Repaint();
}

bool QuotePanel::IsCreated() { return created_.load(); }

std::string QuotePanel::GetCode() {
  std::lock_guard<std::mutex> hold(mu_);
  return state_.code;
}

void QuotePanel::SetInstrument(const ProductRecord* product, const InstrumentRecord* instrument) {
  if (!product || !instrument) return;
  const ProductRecord p = *product;
  const InstrumentRecord i = *instrument;
  // A tick of 0.5 gives one decimal place.
  const int decimals = ostrevin::CountDecimals(p.PriceTick);
  std::string code;
  {
    std::lock_guard<std::mutex> hold(mu_);
    ApplyInstrument(&state_, p, i, decimals);
    // Copied under the lock, so the setting and the dispatch key below can be written without
    // holding it.
    code = state_.code;
  }
  context_.WriteObjectSetting(SettingsKey(), code, kSection);
  if (registered_) context_.dispatch().RewriteKey(binding_.get(), KeyOf(code));
  Repaint();
}

void QuotePanel::SetDisplayOptions(int64_t value1, double value2, int32_t value3, int32_t value4) {
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.option1 = value1;
    state_.option2 = TruncatedOption(value2);
    state_.option3 = value3;
    state_.option4 = value4;
  }
  Repaint();
}

void QuotePanel::Repaint() {
  if (IsCreated()) ScheduleRender();
}

void QuotePanel::DrawSummary() { DrawOver(kModeSummary); }

void QuotePanel::DrawBook(int32_t withTrades) { DrawOver(withTrades ? kModeBookTrades : kModeBook); }

QuotePanelState QuotePanel::StateCopy() const {
  std::lock_guard<std::mutex> hold(mu_);
  return state_;
}

int QuotePanel::RenderCount() const { return canvas_ ? canvas_->render_count() : 0; }

std::string QuotePanel::SettingsKey() const { return "MarketCode" + std::to_string(id_); }

void QuotePanel::ScheduleRender() {
  // The exchange lets one request through until its frame is drawn. A burst of 100 quotes in that
  // time wakes the relay once, and the frame shows the latest state.
  if (!created_.load() || render_scheduled_.exchange(true)) return;
  if (!relay_->Wake()) render_scheduled_.store(false);  // the canvas is gone
}

void QuotePanel::RenderWhenDue() {
  if (!canvas_) return;
  const auto now = std::chrono::steady_clock::now();
  const auto due = last_render_ + kFrameInterval;
  if (now < due) {
    // Precise: a coarse timer may fire late by 5%, which the quote-to-pixels
    // time would carry.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
    // Tied to the canvas, so the timer ends with it. The scheduled flag stays set while waiting,
    // which keeps new quotes from starting further timers.
    QTimer::singleShot(wait, Qt::PreciseTimer, canvas_.data(),
                       [b = binding_, this] { b->Call([&] { RenderWhenDue(); }); });
    return;
  }
  // Cleared first: a quote that arrives while drawing asks for the next frame.
  render_scheduled_.store(false);
  last_render_ = now;
  canvas_->RenderNow();
}

// Draws from a copy, so quotes can come in during the drawing without waiting for it. What the
// drawing found out is stored afterwards under the lock.
QImage QuotePanel::RenderFrame(QSize size) {
  QuotePanelState copy = StateCopy();
  copy.parentVisible = parent_ && parent_->isVisible();
  QImage picture = RenderQuotePanel(copy, size);
  std::lock_guard<std::mutex> hold(mu_);
  // The number of trade rows that fit depends on the quote just drawn, so it is taken from the
  // copy and not from a state that may have moved on.
  if (copy.mode == kModeBookTrades) state_.visibleRows = DrawnTradeRows(copy.current, size.height());
  if (copy.mode >= kModeSummary && copy.mode <= kModeBookTrades) state_.drawnOnce = true;
  return picture;
}

// Paints the summary or the book on top of the frame now shown, leaving the panel's own mode as it
// is. The frame is copied first, or the parts not painted over would fall back to the background.
void QuotePanel::DrawOver(int mode) {
  if (!IsCreated() || !canvas_) return;
  QuotePanelState copy = StateCopy();
  copy.parentVisible = parent_ && parent_->isVisible();
  const bool bookWithTrades = mode == kModeBookTrades;
  ImageCanvas c(canvas_->size(), copy.background);
  if (!canvas_->frame().isNull()) c.DrawImage(0, 0, canvas_->frame());
  // The namespace is needed: inside the class the plain name would find the member function of the
  // same name.
  if (mode == kModeSummary) plotwick::DrawSummary(copy, c);
  else plotwick::DrawBook(copy, c, bookWithTrades);
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.drawnOnce = true;
    // The stored row count belongs to the panel's own mode, so trades drawn over another mode do
    // not change it.
    if (bookWithTrades && copy.mode == kModeBookTrades)
      state_.visibleRows = DrawnTradeRows(copy.current, canvas_->height());
  }
  canvas_->SetFrame(c.TakeImage());
}

PlotwickObject* NewObjectMarket(LibraryContext& context) { return new QuotePanel(context); }

}  // namespace plotwick
