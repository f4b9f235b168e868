// State and pure drawing of the tab bar.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "Plotwick/components/tab_layout.h"

namespace plotwick {

class Canvas;

// An item's texts as drawn, converted from GBK once when they arrive.
struct TabLabels {
  QString name;
  std::vector<QString> subTexts;
};

struct TabState {
  int width = 0, height = 0;  // bounds after the last layout
  int left = 0, top = 0;      // where the last SetBounds put the bar in its parent
  std::vector<TabItem> items;
  std::vector<TabLabels> labels;  // one per item
  int itemHeight = 22;
  int selected = 0;  // 1-based; may be a saved number beyond the count
  int hover = 0;
  uint32_t textColour = 0;
  uint32_t selectedTextColour = 0;
  uint32_t hoverTextColour = 0;
  uint32_t background = 0;
  uint32_t lineColour = 0x808080;
  bool underline = false;
  int markerSide = 0;
  bool sized = false;
  bool vertical = false;
  bool verticalText = false;
  int pitch = 0;
  int fontPoints = 10;
};

// labels for every item of items.
std::vector<TabLabels> MakeTabLabels(const std::vector<TabItem>& items);

// The longest whole-character start of name that fits in room pixels.
QString FitTabLabel(const QString& name, int room, Canvas& canvas);

void RenderTabs(const TabState& state, Canvas& canvas);

}  // namespace plotwick
