/*
 * Carries render requests and drawing from any thread to a chart's widget on the GUI thread. The
 * widget enters itself in the link when constructed and leaves it when destroyed, both under the
 * link's mutex.
 */
#include "Plotwick/market_display/chart_canvas.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <utility>

namespace plotwick {

void CanvasLink::RequestRender() {
  std::lock_guard<std::mutex> hold(mu_);
  // Called with the lock held: the widget's destructor needs the same lock and so can't finish in
  // between.
  if (canvas_) canvas_->RequestRender();
}

void CanvasLink::DrawOverFrame(std::shared_ptr<Binding> binding,
                               std::function<void(Canvas&)> paint) {
  OnGui([binding = std::move(binding), paint = std::move(paint)](PwCanvas* c) {
    binding->Call([&] {
      // Starts from an empty image of the widget's current size, so paint also works before the
      // first frame exists.
      ImageCanvas image(c->size(), 0);
      if (!c->frame().isNull()) image.DrawImage(0, 0, c->frame());
      paint(image);
      c->SetFrame(image.TakeImage());
    });
  });
}

void CanvasLink::Place(const RectRecord& r) {
  OnGui([r](PwCanvas* c) {
    c->setGeometry(r.left, r.top, std::max(r.width, 0), std::max(r.height, 0));
  });
  RequestRender();
}

bool CanvasLink::alive() const {
  std::lock_guard<std::mutex> hold(mu_);
  return canvas_ != nullptr;
}

void CanvasLink::OnGui(std::function<void(PwCanvas*)> fn) {
  // A unique_lock, because the direct path has to release it before fn runs.
  std::unique_lock<std::mutex> hold(mu_);
  if (!canvas_) return;
  if (QThread::currentThread() == canvas_->thread()) {
    PwCanvas* c = canvas_;
    hold.unlock();  // fn may draw and take the chart's lock
    fn(c);
    return;
  }
  // Queued with the widget as context: dropped if it is gone by then.
  QPointer<PwCanvas> guarded(canvas_);
  QMetaObject::invokeMethod(
      canvas_, [guarded, fn = std::move(fn)] {
        if (guarded) fn(guarded.data());
      },
      Qt::QueuedConnection);
}

// From here on alive() is false and requests do nothing. The QPointer turns null if the parent
// window deletes the widget first.
QPointer<QWidget> CanvasLink::Take() {
  std::lock_guard<std::mutex> hold(mu_);
  QPointer<QWidget> widget(canvas_);
  canvas_ = nullptr;
  return widget;
}

ChartCanvas::ChartCanvas(std::shared_ptr<Binding> binding, std::shared_ptr<CanvasLink> link,
                         QWidget* parent, bool swallowTab)
    : PwCanvas(std::move(binding), parent), link_(std::move(link)), swallowTab_(swallowTab) {
  std::lock_guard<std::mutex> hold(link_->mu_);
  link_->canvas_ = this;
}

ChartCanvas::~ChartCanvas() {
  std::lock_guard<std::mutex> hold(link_->mu_);
  // Take may have cleared the link already, or a newer widget may have entered it; that one must
  // stay.
  if (link_->canvas_ == this) link_->canvas_ = nullptr;
}

bool ChartCanvas::focusNextPrevChild(bool next) {
  if (swallowTab_) return false;
  return PwCanvas::focusNextPrevChild(next);
}

}  // namespace plotwick
