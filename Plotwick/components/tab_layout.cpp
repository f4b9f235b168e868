/*
 * Turns "|" lists into tab items, gives them rectangles in one of three arrangements and finds the
 * item under a point. Items must be made first and laid out before a hit test, because fresh
 * rectangles are all zero and contain no point. The sized arrangement stores an extent where the
 * others store a bottom edge, so the hit test has to be told which one was used.
 */
#include "Plotwick/components/tab_layout.h"

#include "Plotwick/components/decimal.h"
#include "common/gbk_text.h"

namespace plotwick {

std::vector<int32_t> ParseTabNumbers(std::string_view text, size_t count) {
  std::vector<int32_t> out(count, 0);
  if (text.empty()) return out;
  std::vector<std::string_view> pieces = ostrevin::GbkSplit(text, '|');
  for (size_t i = 0; i < count && i < pieces.size(); ++i) out[i] = ParseInt32Or0(pieces[i]);
  return out;
}

std::vector<TabItem> MakeTabItems(std::string_view names, int firstIndex, uint32_t normalColour,
                                  uint32_t selectedColour) {
  std::vector<TabItem> items;
  if (names.empty()) return items;
  for (std::string_view piece : ostrevin::GbkSplit(names, '|')) {
    TabItem item;
    for (size_t i = 0; i < piece.size();) {
      // Steps by whole characters, so the second byte of a two-byte character is never tested on
      // its own.
      size_t w = ostrevin::GbkCharLength(piece, i);
      if (w == 1 && piece[i] == '*') item.marked = true;
      else item.name.append(piece.substr(i, w));
      i += w;
    }
    item.index = firstIndex + static_cast<int>(items.size());
    item.normalColour = normalColour;
    item.selectedColour = selectedColour;
    items.push_back(std::move(item));
  }
  return items;
}

void LayoutSized(std::vector<TabItem>* items, int top, int width, int height, int itemHeight) {
  int e = 0;
  for (TabItem& item : *items) {
    // e counts from 0, not from top, so the rest is measured within height. After a -1 section e
    // equals height.
    int extent = item.size == -1 ? height - e : item.size + itemHeight;
    item.rect = {0, top + e, width, extent};
    e += extent;
  }
}

int LayoutVertical(std::vector<TabItem>* items, int width, int height, int itemHeight) {
  if (items->empty()) return 0;
  // Integer division: 100 pixels over 3 items gives 33, and the last pixel stays unused.
  int pitch = height / static_cast<int>(items->size());
  if (pitch > itemHeight && itemHeight > 0) pitch = itemHeight;
  int i = 0;
  for (TabItem& item : *items) {
    item.rect = {0, i * pitch, width, (i + 1) * pitch};
    ++i;
  }
  return pitch;
}

void LayoutHorizontal(std::vector<TabItem>* items, double startX, int top, int width, int height) {
  if (items->empty()) return;
  double n = static_cast<double>(items->size());
  double w = (width - 4 * n) / n;
  double x = startX;
  for (TabItem& item : *items) {
    // Edges are truncated here while x keeps its fraction, so rounding does not add up: width 100
    // with 3 items starts them at 2, 35 and 68.
    item.rect = {static_cast<int>(x), 2, static_cast<int>(x + w), top + height - 4};
    x += w + 4;
  }
}

int HitTabItem(const std::vector<TabItem>& items, bool sized, int x, int y) {
  for (size_t i = 0; i < items.size(); ++i) {
    const TabRect& r = items[i].rect;
    int bottom = sized ? r.y1 + r.y2 : r.y2;
    if (r.x1 < x && x < r.x2 && r.y1 < y && y < bottom) return static_cast<int>(i) + 1;
  }
  return 0;
}

}  // namespace plotwick
