// Status bar (kind 211): a loudspeaker icon, one message line and, with the
// clock on, the time in a box at the right edge, redrawn every second; the
// bar is painted at half opacity over its parent. SetMessage may be called
// from any thread; the other operations on the GUI thread. Texts are GBK.
#pragma once

#include <cstdint>
#include <optional>

#include "plotwick/plotwick.h"

class QWidget;

struct StatusCreateArgs {
  QWidget* parent = nullptr;
  bool clock = false;                      // the time box and its one-second timer
  std::optional<uint32_t> backgroundColor; // 0
  std::optional<uint32_t> textColor;       // RGB(255,255,0)
  const FontRecord* font = nullptr;        // copied, face included; none: 9-point "微软雅黑"
};

// Operations in slot order (0 and 1 are PlotwickObject's Destroy and Clone).
class ObjectStatus : public PlotwickObject {
 public:
  virtual void TimerProc() = 0;  // the clock's tick: requests a redraw
  virtual void Repaint() = 0;
  virtual QWidget* Create(const StatusCreateArgs& args) = 0;  // null before the library starts
  // Any thread. colour 0 keeps the current text colour.
  virtual void SetMessage(const char* text, uint32_t color) = 0;
  // Where the bar keeps its window (null once gone); valid while the object lives.
  virtual QWidget* const* GetHandleAddress() = 0;
  virtual void SetBounds(const RectRecord& bounds) = 0;
  virtual bool IsCreated() = 0;

 protected:
  ~ObjectStatus() = default;
};
