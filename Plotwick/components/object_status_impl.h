// The status bar object. SetMessage may come from any thread: it changes
// the state under lock_ and asks the GUI thread for one coalesced render.
// The clock is a QTimer owned by the canvas, so no tick outlives the bar.
#pragma once

#include <QImage>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "Plotwick/components/binding.h"
#include "Plotwick/components/status_render.h"
#include "plotwick/object_status.h"

class QTimer;

namespace plotwick {

class LibraryContext;
class PwCanvas;

class ObjectStatusImpl final : public ObjectStatus {
 public:
  // Epoch seconds for the clock box; tests pass their own.
  using Clock = std::function<int64_t()>;

  explicit ObjectStatusImpl(LibraryContext& context, Clock clock = Clock());

  void Destroy() override;
  PlotwickObject* Clone() override;
  void TimerProc() override;
  void Repaint() override;
  QWidget* Create(const StatusCreateArgs& args) override;
  void SetMessage(const char* text, uint32_t color) override;
  QWidget* const* GetHandleAddress() override;
  void SetBounds(const RectRecord& bounds) override;
  bool IsCreated() override;

  // For tests: the clock's timer (null with the clock off).
  QTimer* timer() const;

 private:
  ~ObjectStatusImpl() = default;
  QImage Render(QSize size);
  // Any thread: one render on the GUI thread for any number of requests.
  void RequestPaint();

  LibraryContext& context_;
  const Clock clock_;
  const std::shared_ptr<Binding> binding_;

  std::mutex lock_;
  StatusState state_;  // guarded by lock_
  std::atomic<bool> paintPending_{false};
  std::atomic<bool> created_{false};  // the canvas exists

  // GUI thread only:
  QPointer<PwCanvas> canvas_;
  QPointer<QTimer> timer_;
  QWidget* handle_ = nullptr;  // what GetHandleAddress points at; null once the canvas is gone
};

}  // namespace plotwick
