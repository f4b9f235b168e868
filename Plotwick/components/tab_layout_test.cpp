/*
 * Checks the layout arithmetic, the hit test and the list parsing on plain item records, without a
 * window or canvas. Expected rectangles are worked out by hand from the sizes passed in.
 */
#include "Plotwick/components/tab_layout.h"

#include <gtest/gtest.h>

namespace plotwick {
namespace {

// Items(3) parses "t0|t1|t2", so the names count from 0 while the item numbers count from 1.
std::vector<TabItem> Items(int n) {
  std::string names;
  for (int i = 0; i < n; ++i) names += (i ? "|" : "") + std::string("t") + std::to_string(i);
  return MakeTabItems(names, 1, 0, 0);
}

TEST(TabLayout, HorizontalSevenItemsOver490) {
  auto items = Items(7);
  // Width (490 - 28) / 7 = 66 plus the gap of 4 gives steps of 70; the bottom is 30 - 4 = 26.
  LayoutHorizontal(&items, 2, 0, 490, 30);
  int x = 2;
  for (const TabItem& item : items) {
    EXPECT_EQ(item.rect, (TabRect{x, 2, x + 66, 26}));
    x += 70;
  }
  EXPECT_EQ(items.back().rect.x2, 488);
}

TEST(TabLayout, VerticalPitchIsCappedByItemHeight) {
  struct Case { int n, height, itemHeight, pitch; };
  // The second case stays under its cap (180 / 6 = 30), and the last has item height 0, which
  // means no cap.
  const Case cases[] = {{6, 252, 42, 42}, {6, 180, 32, 30}, {6, 400, 42, 42}, {3, 100, 0, 33}};
  for (const Case& c : cases) {
    auto items = Items(c.n);
    EXPECT_EQ(LayoutVertical(&items, 100, c.height, c.itemHeight), c.pitch);
    EXPECT_EQ(items[1].rect, (TabRect{0, c.pitch, 100, 2 * c.pitch}));
  }
  std::vector<TabItem> none;
  EXPECT_EQ(LayoutVertical(&none, 100, 100, 22), 0);
}

TEST(TabLayout, SizedSectionsAndTheirHitArea) {
  auto items = Items(2);
  items[0].size = 100;
  items[1].size = -1;
  LayoutSized(&items, 0, 200, 300, 20);
  EXPECT_EQ(items[0].rect, (TabRect{0, 0, 200, 120}));
  EXPECT_EQ(items[1].rect, (TabRect{0, 120, 200, 180}));
  EXPECT_EQ(HitTabItem(items, true, 50, 250), 2);   // the second section runs to 300
  // y 120 is the bottom of section 1 and the top of section 2, so neither contains it.
  EXPECT_EQ(HitTabItem(items, true, 50, 120), 0);   // edges are outside
}

TEST(TabLayout, MarkedNamesAndNumbers) {
  auto items = MakeTabItems("a|b*c|*d", 4, 7, 9);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1].name, "bc");
  EXPECT_TRUE(items[1].marked);
  EXPECT_FALSE(items[0].marked);
  EXPECT_EQ(items[2].index, 6);
  EXPECT_EQ(items[2].selectedColour, 9u);
  EXPECT_TRUE(MakeTabItems("", 1, 0, 0).empty());
  // 東 (96 7C) is one character, not a name ending and another beginning.
  EXPECT_EQ(MakeTabItems("\x96\x7C*", 1, 0, 0).at(0).name, "\x96\x7C");
  // "x" and the empty piece read as 0, and the fifth entry is padding.
  EXPECT_EQ(ParseTabNumbers("100|x||-1", 5), (std::vector<int32_t>{100, 0, 0, -1, 0}));
  EXPECT_EQ(ParseTabNumbers("1|2|3", 2), (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace plotwick
