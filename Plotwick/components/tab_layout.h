// Item records and the pure layout and hit-test rules of the tab bar. Item
// numbers are 1-based; rectangles are (x1, y1, x2, y2) except for sized
// sections, which hold (0, top, width, extent).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plotwick {

struct TabRect {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const TabRect&) const = default;
};

struct TabItem {
  std::string name;  // GBK, every "*" removed
  int32_t value = 0;
  int32_t index = 0;
  bool marked = false;  // the name held a "*": never selected by a click
  uint32_t normalColour = 0;
  uint32_t selectedColour = 0;
  TabRect rect;
  int32_t size = 0;  // sized sections: extra height, -1 takes the rest
  int32_t userData = 0;
  std::vector<std::string> subTexts;
  std::vector<uint32_t> subColours;
  int32_t reselect = 0;  // non-zero: a click on the selected item selects it again
  int32_t secondFlag = 0;
};

// Decimal entries of a "|" list, cut or extended with 0 to count entries.
std::vector<int32_t> ParseTabNumbers(std::string_view text, size_t count);

// One item per "|" piece of names (none for an empty text), numbered from
// firstIndex, with values (or sizes) from the matching entries.
std::vector<TabItem> MakeTabItems(std::string_view names, int firstIndex, uint32_t normalColour,
                                  uint32_t selectedColour);

// Stacked sections from top: extent = size + itemHeight, or what is left of
// height for size -1.
void LayoutSized(std::vector<TabItem>* items, int top, int width, int height, int itemHeight);
// One under the other: pitch = trunc(height / n), capped by itemHeight when
// that is positive. Gives the pitch (0 without items).
int LayoutVertical(std::vector<TabItem>* items, int width, int height, int itemHeight);
// Side by side: w = (width - 4n) / n, first item at startX, gaps of 4.
void LayoutHorizontal(std::vector<TabItem>* items, double startX, int top, int width, int height);

// 1-based number of the first item whose rectangle strictly contains the
// point; 0 when none. A sized section spans top .. top + extent.
int HitTabItem(const std::vector<TabItem>& items, bool sized, int x, int y);

}  // namespace plotwick
