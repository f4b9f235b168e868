// The account panel's picture, drawn from a state copy.
#pragma once

#include <QImage>
#include <QSize>

#include "Plotwick/market_display/account_panel_state.h"

namespace plotwick {

class Canvas;

// Header, equity band and as many table rows as fit, laid out on the
// canvas's own width and height; the canvas is already cleared to black.
void DrawAccountPanel(const AccountPanelState& s, Canvas& c);

// The whole picture on black. RGB32.
QImage RenderAccountPanel(const AccountPanelState& s, QSize size);

}  // namespace plotwick
