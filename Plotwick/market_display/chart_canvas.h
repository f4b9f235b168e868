// The charts' widget and the guarded way other threads reach it.
//
// A chart's data changes on any thread (quotes from the dispatch thread,
// bars from a host's worker), and each change asks its widget for a render.
// The widget, though, lives on the GUI thread and may go at any moment
// there: deleted by the chart's Destroy or with its parent window. CanvasLink
// is the one pointer to it, guarded by a mutex that the widget's own
// destructor takes before anything of it is torn down, so a render request
// from another thread reaches either a whole widget or none.
#pragma once

#include <QPointer>
#include <QSize>
#include <functional>
#include <memory>
#include <mutex>

#include "Plotwick/components/binding.h"
#include "Plotwick/components/canvas.h"
#include "Plotwick/components/pw_canvas.h"
#include "plotwick/plotwick.h"

namespace plotwick {

class CanvasLink {
 public:
  // Any thread: one coalesced render when the widget exists.
  void RequestRender();
  bool alive() const;
  // Any thread: runs fn(widget) on the GUI thread (at once when called
  // there) while the widget exists; dropped otherwise.
  void OnGui(std::function<void(PwCanvas*)> fn);
  // Any thread: moves the widget to r in its parent (a negative size as 0)
  // and asks for a render.
  void Place(const RectRecord& r);
  // Forgets the widget and returns a guarded pointer to it for deletion.
  QPointer<QWidget> Take();
  // Any thread: on the GUI thread, while the widget exists and binding is
  // bound, paint draws over the widget's last frame, which then shows. The
  // call holds the binding, never the chart: a chart destroyed before it
  // runs is not touched.
  void DrawOverFrame(std::shared_ptr<Binding> binding, std::function<void(Canvas&)> paint);

 private:
  friend class ChartCanvas;
  mutable std::mutex mu_;
  PwCanvas* canvas_ = nullptr;  // guarded by mu_
};

// A PwCanvas that leaves its link when it goes. With swallowTab the Tab key
// reaches the window procedure instead of moving the focus on.
class ChartCanvas final : public PwCanvas {
 public:
  // GUI thread.
  ChartCanvas(std::shared_ptr<Binding> binding, std::shared_ptr<CanvasLink> link, QWidget* parent,
              bool swallowTab);
  ~ChartCanvas() override;

 protected:
  bool focusNextPrevChild(bool next) override;

 private:
  std::shared_ptr<CanvasLink> link_;
  bool swallowTab_;
};

}  // namespace plotwick
