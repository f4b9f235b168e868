// The crosshair both charts share, on a state that has crosshair, cursorX,
// cursorY, layout.top/bottom and CursorIndex(): a double click inside the
// price area turns it on or off at the mouse, a move drags it while it is
// on, the right button hides it. Each returns whether the picture changed.
#pragma once

namespace plotwick {

template <class State>
bool CrosshairDoubleClick(State& s, int x, int y) {
  if (!(s.layout.top < y && y < s.layout.bottom)) return false;
  s.crosshair = !s.crosshair;
  s.cursorX = x;
  s.cursorY = y;
  s.CursorIndex();
  return true;
}

template <class State>
bool CrosshairMouseMove(State& s, int x, int y) {
  if (!s.crosshair) return false;
  s.cursorX = x;
  s.cursorY = y;
  s.CursorIndex();
  return true;
}

template <class State>
bool CrosshairOff(State& s) {
  const bool was = s.crosshair;
  s.crosshair = false;
  return was;
}

}  // namespace plotwick
