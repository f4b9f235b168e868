/*
 * Shows a half-transparent bar with a message and, on request, a clock in China Standard Time.
 * Setters change the shared state under the lock and queue a paint; the GUI thread then copies
 * that state, adds the current time and draws it into an image. Callbacks that can fire late go
 * through a binding, which Destroy releases first. Create must have succeeded before bounds or
 * paints have any effect, while a message set earlier is kept for the first picture.
 */
#include "Plotwick/components/object_status_impl.h"

#include <QApplication>
#include <QTimer>

#include "Plotwick/components/canvas.h"
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/library_context.h"
#include "Plotwick/components/pw_canvas.h"
#include "common/cst_clock.h"
#include "common/shared_routines.h"
#include "common/qt/qt_text.h"
#include "common/qt/window_util.h"

namespace plotwick {

namespace {

constexpr int kClockWidth = 60;
constexpr int kTickMs = 1000;
constexpr int kAlpha = 128;  // the parent shows through the bar

// "HH:MM:SS" of the instant in China Standard Time.
QString ClockText(int64_t epochSeconds) {
  return QString::fromStdString(ostrevin::FormatDateTime(ostrevin::CstFromEpoch(epochSeconds), 10));
}

}  // namespace

// Without a clock of its own the bar reads the system time.
ObjectStatusImpl::ObjectStatusImpl(LibraryContext& context, Clock clock)
    : context_(context),
      clock_(clock ? std::move(clock) : Clock([] { return ostrevin::NowEpochSeconds(); })),
      binding_(Binding::Make(this)) {}

// The object deletes itself here, so the caller's pointer, and the address from GetHandleAddress,
// end with this call.
void ObjectStatusImpl::Destroy() {
  binding_->Release();  // no tick or render runs into us from here on
  created_.store(false);
  // The timer is the canvas's child: it goes with it.
  if (canvas_) DeleteOnGuiThread(QPointer<QWidget>(canvas_.data()));
  delete this;
}

// The copy takes over state and clock but gets its own binding and no canvas, so it needs its own
// Create.
PlotwickObject* ObjectStatusImpl::Clone() {
  auto* copy = new ObjectStatusImpl(context_, clock_);
  std::lock_guard<std::mutex> hold(lock_);
  copy->state_ = state_;
  return copy;
}

void ObjectStatusImpl::TimerProc() { RequestPaint(); }

void ObjectStatusImpl::RequestPaint() {
  // The pending flag is tested last on purpose: setting it without queueing a call would block
  // later paints. While it is set, further requests join the one already queued.
  if (!qApp || !created_.load() || paintPending_.exchange(true)) return;
  // The queued call holds the binding, never the object or the widget.
  QMetaObject::invokeMethod(
      qApp,
      [binding = binding_, this] {
        binding->Call([this] {
          // Cleared before the render, so a message that arrives while drawing queues another
          // paint and is not lost.
          paintPending_.store(false);
          if (canvas_) canvas_->RenderNow();
        });
      },
      Qt::QueuedConnection);
}

void ObjectStatusImpl::Repaint() {
  if (canvas_) canvas_->RenderNow();
}

QWidget* ObjectStatusImpl::Create(const StatusCreateArgs& args) {
  if (!context_.started() || canvas_ || !args.parent) return nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    state_.background = args.backgroundColor.value_or(0);
    state_.textColour = args.textColor.value_or(0x00FFFF);
    const FontRecord& font = args.font ? *args.font : context_.status_font();
    state_.fontFace = ostrevin::GbkToQString(font.face ? font.face : "");  // copied: the record may go
    state_.fontPoints = font.size > 0 ? font.size : 9;
    state_.clock = args.clock;
  }
  auto* canvas = new PwCanvas(binding_, args.parent);
  canvas_ = canvas;
  handle_ = canvas;
  // The parent may delete the canvas before Destroy is called; the handle then turns null and
  // later paint requests stop.
  QObject::connect(canvas, &QObject::destroyed, [binding = binding_, this] {
    binding->Call([this] {
      handle_ = nullptr;
      created_.store(false);
    });
  });
  canvas->SetBackground(state_.background);
  canvas->SetRenderer([this](QSize size) { return Render(size); });
  RaiseWindow(canvas);
  ostrevin::SetWindowAlpha(canvas, kAlpha, 0, false);
  canvas->show();
  created_.store(true);
  if (args.clock) {
    auto* timer = new QTimer(canvas);
    timer_ = timer;
    QObject::connect(timer, &QTimer::timeout, canvas, [binding = binding_, this] {
      binding->Call([this] { TimerProc(); });
    });
    timer->start(kTickMs);
  }
  return canvas;
}

void ObjectStatusImpl::SetMessage(const char* text, uint32_t color) {
  QString message = ostrevin::GbkToQString(text ? text : "");  // converted before the lock
  {
    std::lock_guard<std::mutex> hold(lock_);
    state_.message = std::move(message);
    // Zero means "keep the present colour", so black cannot be set by this call.
    if (color != 0) state_.textColour = color;
  }
  RequestPaint();
}

QWidget* const* ObjectStatusImpl::GetHandleAddress() { return &handle_; }

void ObjectStatusImpl::SetBounds(const RectRecord& r) {
  if (!canvas_) return;
  canvas_->setGeometry(r.left, r.top, r.width, r.height);
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The clock box sits at the right end: a bar 600 wide puts it at 540.
    state_.clockLeft = r.width - kClockWidth;
    state_.clockTop = 0;
    state_.clockWidth = kClockWidth;
    state_.clockHeight = r.height;
  }
  RequestPaint();
}

bool ObjectStatusImpl::IsCreated() { return created_.load(); }

QTimer* ObjectStatusImpl::timer() const { return timer_.data(); }

// Draws from a copy, so a thread setting a message waits only for the copying. The time is read at
// each render, so a paint caused by a message refreshes the clock too.
QImage ObjectStatusImpl::Render(QSize size) {
  StatusState state;
  {
    std::lock_guard<std::mutex> hold(lock_);
    state = state_;
  }
  state.time = ClockText(clock_());
  ImageCanvas picture(size, state.background);
  RenderStatus(state, picture);
  return picture.TakeImage();
}

PlotwickObject* NewObjectStatus(LibraryContext& context) { return new ObjectStatusImpl(context); }

}  // namespace plotwick
