// Window helpers that both GUI deliverables use. GUI thread only.
#pragma once

#include <cstdint>

class QWidget;

namespace ostrevin {

// The widget's client size. False, with both set to 0, for a null widget.
bool GetClientSize(const QWidget* widget, int* width, int* height);

// Transparency of a window. Top-level widgets get window opacity; a child
// widget (a component's canvas) is painted at alpha / 255 through an opacity
// effect. Alpha applies when colourKey is 0 or alpha is not 0; colour keys
// themselves have no Qt counterpart and do nothing (so a key with alpha 0
// leaves the widget opaque). clickThrough on lets mouse events pass to what
// lies below; off takes that back. False for a null widget.
bool SetWindowAlpha(QWidget* widget, int alpha, uint32_t colourKey, bool clickThrough);

}  // namespace ostrevin
