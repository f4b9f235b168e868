// The one widget of a component: a frameless QWidget that shows the
// component's finished picture and turns Qt input into the Win32-numbered
// messages of its WindowProc (include/plotwick/window_messages.h).
//
// Thread rules (the frame's, for every kind):
// - Widgets are made, changed and deleted on the GUI thread only.
// - Another thread changes the object's data under the object's lock and
//   then calls RequestRender(). RequestRender is safe on any thread and
//   coalesces: however many calls arrive before the GUI thread gets to it,
//   the renderer runs once, on the GUI thread, and its picture is shown.
// - The renderer copies what it needs of the state under the object's lock
//   and draws the copy (a pure render(state) -> QImage), so the lock is
//   never held while painting.
// - The renderer and the window procedure run through the object's
//   Binding: once the object is released neither is called, even if the
//   widget lives on until its deletion reaches the GUI thread.
// - RequestRender must not be called after the object's Destroy began (it
//   may be deleting this widget); calls from inside bound callbacks are
//   always safe.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "Plotwick/components/binding.h"

namespace plotwick {

class PwCanvas : public QWidget {
  Q_OBJECT

 public:
  // size: the widget's size. Runs on the GUI thread; returns the picture to
  // show (a null image keeps the previous one).
  using Renderer = std::function<QImage(QSize size)>;
  // (widget, message, wParam, lParam) -> 1 when consumed. GUI thread.
  using WindowProc = std::function<intptr_t(QWidget*, uint32_t, uintptr_t, intptr_t)>;

  // GUI thread. binding gates every call into the object.
  PwCanvas(std::shared_ptr<Binding> binding, QWidget* parent);
  ~PwCanvas() override;

  void SetRenderer(Renderer renderer) { renderer_ = std::move(renderer); }
  void SetWindowProc(WindowProc proc) { window_proc_ = std::move(proc); }
  // The colour shown where there is no picture yet (COLORREF).
  void SetBackground(uint32_t colorref);

  // Any thread: one coalesced render on the GUI thread.
  void RequestRender();
  // GUI thread: renders now (drops a pending request).
  void RenderNow();

  // GUI thread: shows picture at once (for kinds that render themselves).
  void SetFrame(QImage picture);
  const QImage& frame() const { return frame_; }
  // How many renders ran (tests see coalescing through it).
  int render_count() const { return render_count_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // Hands a message to the window procedure; true when consumed.
  bool Send(uint32_t message, uintptr_t wParam, intptr_t lParam);

  std::shared_ptr<Binding> binding_;
  Renderer renderer_;
  WindowProc window_proc_;
  QImage frame_;
  QColor background_;
  std::atomic<bool> render_pending_{false};
  int render_count_ = 0;
};

// The Win32 virtual-key code of a Qt key (0 when it has none).
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

// Deletes widget on the GUI thread: at once when called there, else queued.
// Nothing happens when the widget is already gone (its parent went first).
void DeleteOnGuiThread(QPointer<QWidget> widget);

// GUI thread: widget to the top of its siblings, not moved or resized.
bool RaiseWindow(QWidget* widget);

// a takes b's value, then b takes value.
inline void SwapInts(int* a, int* b, int value) {
  *a = *b;
  *b = value;
}

}  // namespace plotwick
