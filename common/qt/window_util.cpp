/*
 * Reads a widget's size and sets its transparency, keeping no state of its own: the opacity effect
 * is looked up on the widget at each call.
 */
#include "common/qt/window_util.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace ostrevin {

bool GetClientSize(const QWidget* widget, int* width, int* height) {
  int w = 0, h = 0;
  if (widget) {
    w = widget->width();
    h = widget->height();
  }
  if (width) *width = w;
  if (height) *height = h;
  return widget != nullptr;
}

bool SetWindowAlpha(QWidget* widget, int alpha, uint32_t colourKey, bool clickThrough) {
  if (!widget) return false;
  widget->setAttribute(Qt::WA_TransparentForMouseEvents, clickThrough);
  // Clamping comes first, so 300 counts as 255 and takes the opaque path below.
  alpha = alpha < 0 ? 0 : alpha > 255 ? 255 : alpha;
  const bool useAlpha = colourKey == 0 || alpha != 0;
  const qreal opacity = useAlpha ? alpha / 255.0 : 1.0;
  if (widget->isWindow()) {
    widget->setWindowOpacity(opacity);
    return true;
  }
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (opacity >= 1.0) {
    // Taking the effect off the widget also deletes it, so a pointer kept from an earlier call
    // dangles.
    if (effect) widget->setGraphicsEffect(nullptr);
    return true;
  }
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effect);  // the widget owns it
  }
  if (effect->opacity() != opacity) effect->setOpacity(opacity);
  return true;
}

}  // namespace ostrevin
