#include "Plotwick/market_display/render_relay.h"

namespace plotwick {

bool RelayHandle::Wake() {
  std::lock_guard<std::mutex> hold(mu_);
  if (!relay_) return false;
  return QMetaObject::invokeMethod(relay_, "Fire", Qt::QueuedConnection);
}

RenderRelay::RenderRelay(std::shared_ptr<RelayHandle> handle, std::function<void()> work, QObject* parent)
    : QObject(parent), handle_(std::move(handle)), work_(std::move(work)) {
  std::lock_guard<std::mutex> hold(handle_->mu_);
  handle_->relay_ = this;
}

RenderRelay::~RenderRelay() {
  // First, while the object is whole: no thread posts to it from here on.
  std::lock_guard<std::mutex> hold(handle_->mu_);
  if (handle_->relay_ == this) handle_->relay_ = nullptr;
}

void RenderRelay::Fire() {
  if (work_) work_();
}

}  // namespace plotwick
