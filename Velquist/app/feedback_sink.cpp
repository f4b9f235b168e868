#include "Velquist/app/feedback_sink.h"

#include "Velquist/app/gbk_text.h"

#include <QMetaObject>

namespace velquist {

FeedbackSink::FeedbackSink() = default;

FeedbackSink::~FeedbackSink() { Close(); }

void FeedbackSink::SetHandler(Handler handler) { handler_ = std::move(handler); }

void FeedbackSink::Post(int code, intptr_t value, QByteArray payload) {
  bool schedule = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    queue_.push_back(FeedbackMessage{code, value, std::move(payload)});
    // One queued delivery drains everything posted before it runs, so a
    // burst costs one event-loop call, not one per message.
    if (!scheduled_) schedule = scheduled_ = true;
  }
  if (schedule)
    QMetaObject::invokeMethod(&context_, [this] { DeliverQueued(); }, Qt::QueuedConnection);
}

void FeedbackSink::PostLog(const QString& line) {
  std::string gbk = ToGbk(line);
  Post(kLogLineCode, 0, QByteArray(gbk.data(), static_cast<qsizetype>(gbk.size())));
}

void FeedbackSink::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  queue_.clear();
}

void FeedbackSink::DeliverQueued() {
  // One message at a time straight from the queue, so a handler that runs a
  // nested event loop (a dialog) still sees the rest in order.
  for (;;) {
    FeedbackMessage m;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Re-armed per message: a post made while a handler waits in a nested
      // loop schedules a delivery that loop can run.
      scheduled_ = false;
      if (closed_ || queue_.empty()) return;
      m = std::move(queue_.front());
      queue_.pop_front();
    }
    if (handler_) handler_(m);
  }
}

}  // namespace velquist
