/*
 * Shows a finished picture in a Qt widget and passes the widget's input to a window procedure as
 * numbered messages. A render request ends in RenderNow on the GUI thread, which asks the renderer
 * for a picture of the current size and hands it to SetFrame; paintEvent then just copies that
 * picture. In the other direction the event handlers pack buttons, keys and positions into wParam
 * and lParam and call Send. Renderer and window procedure are both called through the shared
 * binding.
 */
#include "Plotwick/components/pw_canvas.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QWheelEvent>

#include "common/qt/colorref.h"
#include "plotwick/window_messages.h"

namespace plotwick {

PwCanvas::PwCanvas(std::shared_ptr<Binding> binding, QWidget* parent)
    : QWidget(parent), binding_(std::move(binding)), background_(Qt::black) {
  setWindowFlag(Qt::FramelessWindowHint, true);
  // Qt no longer clears the widget before painting, so paintEvent has to fill every pixel itself.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  // Without tracking Qt reports moves only while a button is held, and hovering would produce no
  // kWmMouseMove.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
}

PwCanvas::~PwCanvas() = default;

void PwCanvas::SetBackground(uint32_t colorref) {
  background_ = ostrevin::ColorFromColorref(colorref);
  update();
}

void PwCanvas::RequestRender() {
  // exchange returns the old value, so of several threads racing here exactly one sees false and
  // queues the call.
  if (render_pending_.exchange(true)) return;  // one is on its way already
  QMetaObject::invokeMethod(this, &PwCanvas::RenderNow, Qt::QueuedConnection);
}

void PwCanvas::RenderNow() {
  // Cleared before the renderer reads the state: a change made while it runs can then queue
  // another render. Cleared afterwards, that request would be swallowed and the old picture would
  // stay.
  render_pending_.store(false);
  if (!renderer_) return;
  QImage picture;
  if (!binding_ || !binding_->Call([&] { picture = renderer_(size()); })) return;
  ++render_count_;
  if (!picture.isNull()) SetFrame(std::move(picture));
}

void PwCanvas::SetFrame(QImage picture) {
  frame_ = std::move(picture);
  update();
}

void PwCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (frame_.isNull()) {
    p.fillRect(rect(), background_);
    return;
  }
  p.drawImage(0, 0, frame_);
  // Parts the picture does not cover (the widget grew since) get the background.
  if (frame_.width() < width()) p.fillRect(frame_.width(), 0, width() - frame_.width(), height(), background_);
  // The right strip has the full height, so this one stops at the picture's right edge. A 100 x 50
  // picture in a 120 x 80 widget leaves 20 x 80 at x 100 and 100 x 30 at y 50.
  if (frame_.height() < height())
    p.fillRect(0, frame_.height(), std::min(width(), frame_.width()), height() - frame_.height(), background_);
}

// A call the binding refuses leaves result at 0, which counts as not consumed. The mouse and key
// handlers then run the QWidget default, so the event can go on to the parent.
bool PwCanvas::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (!window_proc_ || !binding_) return false;
  intptr_t result = 0;
  binding_->Call([&] { result = window_proc_(this, message, wParam, lParam); });
  return result == 1;
}

namespace {

uintptr_t MouseKeys(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  uintptr_t k = 0;
  if (buttons & Qt::LeftButton) k |= kMkLButton;
  if (buttons & Qt::RightButton) k |= kMkRButton;
  if (buttons & Qt::MiddleButton) k |= kMkMButton;
  if (mods & Qt::ShiftModifier) k |= kMkShift;
  if (mods & Qt::ControlModifier) k |= kMkControl;
  return k;
}

intptr_t PointOf(const QMouseEvent* e) {
  const QPoint p = e->position().toPoint();
  return MakePointLParam(p.x(), p.y());
}

uint32_t ButtonMessage(Qt::MouseButton b, uint32_t left, uint32_t right, uint32_t middle) {
  switch (b) {
    case Qt::LeftButton: return left;
    case Qt::RightButton: return right;
    case Qt::MiddleButton: return middle;
    default: return 0;
  }
}

}  // namespace

void PwCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Send(kWmSize, 0, MakePointLParam(width(), height()));
}

void PwCanvas::mousePressEvent(QMouseEvent* e) {
  uint32_t m = ButtonMessage(e->button(), kWmLButtonDown, kWmRButtonDown, kWmMButtonDown);
  if (!m || !Send(m, MouseKeys(e->buttons(), e->modifiers()), PointOf(e))) QWidget::mousePressEvent(e);
}

void PwCanvas::mouseReleaseEvent(QMouseEvent* e) {
  uint32_t m = ButtonMessage(e->button(), kWmLButtonUp, kWmRButtonUp, kWmMButtonUp);
  if (!m || !Send(m, MouseKeys(e->buttons(), e->modifiers()), PointOf(e))) QWidget::mouseReleaseEvent(e);
}

void PwCanvas::mouseDoubleClickEvent(QMouseEvent* e) {
  // QWidget's default double-click handler calls mousePressEvent. A middle double click, which has
  // no message here, therefore arrives as kWmMButtonDown, and an unconsumed left one as
  // kWmLButtonDown.
  uint32_t m = ButtonMessage(e->button(), kWmLButtonDblClk, kWmRButtonDblClk, 0);
  if (!m || !Send(m, MouseKeys(e->buttons(), e->modifiers()), PointOf(e))) QWidget::mouseDoubleClickEvent(e);
}

void PwCanvas::mouseMoveEvent(QMouseEvent* e) {
  if (!Send(kWmMouseMove, MouseKeys(e->buttons(), e->modifiers()), PointOf(e))) QWidget::mouseMoveEvent(e);
}

void PwCanvas::wheelEvent(QWheelEvent* e) {
  const int delta = e->angleDelta().y();
  const QPoint p = e->position().toPoint();
  // The 16-bit cast keeps a negative delta inside the high word: -120 becomes 0xFF88, so w is
  // 0xFF880000 plus the key bits, with no sign bits above them.
  const uintptr_t w = (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) |
                      MouseKeys(e->buttons(), e->modifiers());
  if (Send(kWmMouseWheel, w, MakePointLParam(p.x(), p.y()))) e->accept();
  else QWidget::wheelEvent(e);
}

void PwCanvas::keyPressEvent(QKeyEvent* e) {
  const int vk = VirtualKeyOf(e->key(), e->modifiers());
  if (!vk || !Send(kWmKeyDown, static_cast<uintptr_t>(vk), 0)) QWidget::keyPressEvent(e);
}

void PwCanvas::keyReleaseEvent(QKeyEvent* e) {
  const int vk = VirtualKeyOf(e->key(), e->modifiers());
  if (!vk || !Send(kWmKeyUp, static_cast<uintptr_t>(vk), 0)) QWidget::keyReleaseEvent(e);
}

void PwCanvas::leaveEvent(QEvent* e) {
  Send(kWmMouseLeave, 0, 0);
  QWidget::leaveEvent(e);
}

void PwCanvas::focusInEvent(QFocusEvent* e) {
  Send(kWmSetFocus, 0, 0);
  QWidget::focusInEvent(e);
}

void PwCanvas::focusOutEvent(QFocusEvent* e) {
  Send(kWmKillFocus, 0, 0);
  QWidget::focusOutEvent(e);
}

int VirtualKeyOf(int key, Qt::KeyboardModifiers modifiers) {
  // Qt gives keypad and main-row digits the same key and tells them apart by the modifier, so the
  // keypad is tried first: Key_5 is kVkNumpad0 + 5 here and '5' below. Other keypad keys fall
  // through to the common table.
  if (modifiers & Qt::KeypadModifier) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return kVkNumpad0 + (key - Qt::Key_0);
    switch (key) {
      case Qt::Key_Asterisk: return kVkMultiply;
      case Qt::Key_Plus: return kVkAdd;
      case Qt::Key_Minus: return kVkSubtract;
      case Qt::Key_Period: return kVkDecimal;
      case Qt::Key_Slash: return kVkDivide;
      default: break;
    }
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return kVkF1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return kVkBack;
    case Qt::Key_Tab: return kVkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkReturn;
    case Qt::Key_Shift: return kVkShift;
    case Qt::Key_Control: return kVkControl;
    case Qt::Key_Alt: return kVkMenu;
    case Qt::Key_Escape: return kVkEscape;
    case Qt::Key_Space: return kVkSpace;
    case Qt::Key_PageUp: return kVkPrior;
    case Qt::Key_PageDown: return kVkNext;
    case Qt::Key_End: return kVkEnd;
    case Qt::Key_Home: return kVkHome;
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return kVkDown;
    case Qt::Key_Insert: return kVkInsert;
    case Qt::Key_Delete: return kVkDelete;
    case Qt::Key_Plus:
    case Qt::Key_Equal: return kVkOemPlus;
    case Qt::Key_Minus: return kVkOemMinus;
    case Qt::Key_Asterisk: return kVkMultiply;
    default: return 0;
  }
}

void DeleteOnGuiThread(QPointer<QWidget> widget) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    delete widget.data();
    return;
  }
  // The lambda keeps a QPointer, not a plain pointer: it turns null if the widget dies while the
  // call waits, and deleting null does nothing.
  QMetaObject::invokeMethod(app, [widget] { delete widget.data(); }, Qt::QueuedConnection);
}

bool RaiseWindow(QWidget* widget) {
  if (!widget) return false;
  widget->raise();
  return true;
}

}  // namespace plotwick
