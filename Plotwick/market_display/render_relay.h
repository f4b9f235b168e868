// Wakes a panel's GUI-thread work from any thread. A RenderRelay lives on
// the GUI thread (a child of the panel's canvas, so it goes with it); other
// threads reach it only through a RelayHandle, which never lets them post
// to a relay that is being deleted.
//
// The wake is a queued call by name: everything the GUI thread then reads
// was written on the GUI thread, so the hand-over is a plain mutex that
// ThreadSanitizer can follow (a queued lambda would be written on the
// waking thread and read inside Qt's event queue, which it cannot see).
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <mutex>

namespace plotwick {

class RenderRelay;

class RelayHandle {
 public:
  // Any thread: queues one call of the relay's work on the GUI thread;
  // false when there is no relay (not made yet, or gone).
  bool Wake();

 private:
  friend class RenderRelay;
  std::mutex mu_;
  RenderRelay* relay_ = nullptr;  // guarded by mu_
};

class RenderRelay final : public QObject {
  Q_OBJECT

 public:
  // GUI thread. work runs on the GUI thread once per Wake that reaches it.
  RenderRelay(std::shared_ptr<RelayHandle> handle, std::function<void()> work, QObject* parent);
  ~RenderRelay() override;

  Q_INVOKABLE void Fire();

 private:
  const std::shared_ptr<RelayHandle> handle_;
  const std::function<void()> work_;
};

}  // namespace plotwick
