/*
 * Drives real tab bars inside a host window and checks what a user or a host program would notice:
 * reported selections, the saved selection, key results and pixels of the painted frame. The
 * fixture builds bars from argument records, stores each callback as an (id, item) pair and
 * destroys the listed bars at the end. Creating a bar can itself report a selection, so some tests
 * clear that record before the step they check. One test needs no window: it feeds hand-made state
 * to the renderer and reads back the drawing calls.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <vector>

#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/pw_canvas.h"
#include "Plotwick/components/recording_canvas.h"
#include "Plotwick/components/tab_render.h"
#include "Plotwick/testing/gui_testing.h"
#include "common/qt/colorref.h"
#include "plotwick/tab_group.h"
#include "plotwick/window_messages.h"

namespace plotwick {
namespace {

using ostrevin::Rgb;
using testing::Gbk;
using testing::PixelAt;
using testing::SaveScreenshot;

class TabTest : public testing::HostWindowTest {
 protected:
  // Bars go before the members do: their callbacks write to calls_ through this, so destroying
  // them in the body keeps that target alive.
  ~TabTest() override {
    for (TabGroup* t : bars_) t->Destroy();
    testing::PumpEvents();
  }

  // Takes args by value so that parent and callback can be filled in here. The callback must be in
  // place before Create, which already reports the initial selection. The bar is listed before
  // Create so that the destructor finds it even when a test stops early.
  TabGroup* Make(TabGroupCreateArgs args, QWidget* parent = nullptr) {
    auto* bar = static_cast<TabGroup*>(NewTabGroup(context()));
    bars_.push_back(bar);
    args.parent = parent ? parent : host();
    args.callback = [this](int id, int item) { calls_.push_back({id, item}); };
    bar->Create(args);
    return bar;
  }
  // Bar 100 of the desktop program: vertical, 42-pixel items, marker right.
  TabGroup* Navigation(int id = 100, QWidget* parent = nullptr) {
    TabGroupCreateArgs a;
    a.id = id;
    names_ = Gbk("行情服务|数据查询|品种合约|数据中心|系统配置|关于系统");
    a.names = names_.c_str();
    // 252 pixels over six items is exactly 42 each, so the items fill the bar with no rest.
    a.bounds = RectRecord{0, 1, 120, 252};
    a.itemHeight = 42;
    a.backgroundColor = Rgb(30, 30, 30);
    a.lineColor = Rgb(48, 48, 48);
    a.textColor = Rgb(236, 236, 236);
    a.selectedTextColor = Rgb(0, 255, 255);
    a.hoverTextColor = Rgb(192, 96, 0);
    a.vertical = 1;
    return Make(a, parent);
  }
  // Bar 101: side by side over 490 pixels.
  TabGroup* Queries(int id = 101) {
    TabGroupCreateArgs a;
    a.id = id;
    names_ = Gbk("行情数据|Tick数据|分时数据|K线数据|交易所|品种信息|合约信息");
    a.names = names_.c_str();
    a.bounds = RectRecord{0, 0, 490, 24};
    a.backgroundColor = Rgb(240, 240, 240);
    a.lineColor = Rgb(0, 120, 215);
    a.textColor = Rgb(0, 0, 0);
    a.selectedTextColor = Rgb(255, 255, 255);
    a.hoverTextColor = Rgb(96, 96, 96);
    return Make(a);
  }
  QImage Picture(TabGroup* bar) { return static_cast<PwCanvas*>(bar->GetHandle())->frame(); }

  std::vector<TabGroup*> bars_;
  std::vector<std::pair<int, int>> calls_;
  // Holds the bytes that names points to, so the pointer stays valid after Navigation or Queries
  // returns. The next call of either one overwrites it.
  std::string names_;
};

TEST_F(TabTest, CreateSelectsTheRememberedItemOnceAndClicksRememberIt) {
  TabGroup* bar = Queries(101);
  ASSERT_TRUE(bar->IsCreated());
  EXPECT_EQ(calls_, (std::vector<std::pair<int, int>>{{101, 1}}));
  // Items from x 2 to 68, 72 to 138, ... 422 to 488.
  EXPECT_EQ(bar->GetItemCount(), 7);
  // x is 217, inside item 4, which runs from 212 to 278.
  QTest::mouseClick(bar->GetHandle(), Qt::LeftButton, {}, QPoint(72 + 70 * 2 + 5, 12));
  EXPECT_EQ(bar->GetSelected(), 4);
  EXPECT_EQ(context().ReadObjectSetting("NowID101", "TabGroup"), "4");
  bar->Destroy();
  // The bar is already destroyed; left in the list, it would be destroyed again by the fixture.
  bars_.clear();
  calls_.clear();
  Queries(101);
  EXPECT_EQ(calls_, (std::vector<std::pair<int, int>>{{101, 4}}));
}

TEST_F(TabTest, ASavedNumberBeyondTheItemsIsKeptAndHighlightsNothing) {
  // Seven items exist, so 9 matches none of them. It has to be written before the bar is created,
  // because creation reads it.
  context().WriteObjectSetting("NowID101", "9", "TabGroup");
  TabGroup* bar = Queries(101);
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(bar->GetSelected(), 9);
  // No item is filled: inside every item the background shows.
  QImage p = Picture(bar);
  // Samples x 5, 75 and so on to 425, 3 pixels into each of the seven items.
  for (int x = 5; x < 490; x += 70) EXPECT_EQ(PixelAt(p, x, 6), Rgb(240, 240, 240)) << x;
}

TEST_F(TabTest, MarkedItemsAndTheReselectFlag) {
  TabGroupCreateArgs a;
  a.id = 5;
  a.names = "one|t*wo|three";
  a.bounds = RectRecord{0, 0, 300, 24};
  // Three items over 300 pixels are (300 - 12) / 3 = 96 wide, so the clicks below at x 150 and x
  // 50 land in items 2 and 1.
  TabGroup* bar = Make(a);
  EXPECT_EQ(bar->GetItemText(2), "two");
  calls_.clear();
  QWidget* w = bar->GetHandle();
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(150, 12));  // marked: never by a click
  EXPECT_TRUE(calls_.empty());
  int renders = static_cast<PwCanvas*>(w)->render_count();
  bar->SelectItem(2);  // keys and hosts still can, without a redraw
  EXPECT_EQ(calls_.back(), std::make_pair(5, 2));
  EXPECT_EQ(static_cast<PwCanvas*>(w)->render_count(), renders);
  calls_.clear();
  // Returns to item 1 and drops that report, so the next click meets an item that is already
  // selected.
  bar->SelectItem(1);
  calls_.clear();
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(50, 12));  // the selected item again: nothing
  EXPECT_TRUE(calls_.empty());
  bar->SetItemFlags(1, 1, std::nullopt);
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(50, 12));
  EXPECT_EQ(calls_, (std::vector<std::pair<int, int>>{{5, 1}}));
}

TEST_F(TabTest, KeysFollowTheOrientation) {
  TabGroupCreateArgs h;
  h.id = 1;
  h.names = "a|b|c";
  h.bounds = RectRecord{0, 0, 300, 24};
  TabGroupCreateArgs v = h;
  v.id = 2;
  v.vertical = 1;
  v.bounds = RectRecord{0, 30, 100, 90};
  TabGroupCreateArgs vt = h;
  vt.id = 3;
  vt.verticalText = 1;
  vt.bounds = RectRecord{0, 130, 100, 90};
  TabGroup* bars[] = {Make(h), Make(v), Make(vt)};
  struct Case { int bar, key, result, selected; };
  // Cases run in order, each starting from the selection the previous one left on that bar. Result
  // 1 means the key moved the selection, 0 that it was ignored. Steps wrap at both ends: on bar 0
  // Left goes from 1 to 3 and Tab from 3 to 1. Key 192 steps back, from 3 to 2 on bar 0 and from 1
  // to 3 on bar 1.
  const Case cases[] = {
      {0, kVkRight, 1, 2}, {0, kVkLeft, 1, 1}, {0, kVkLeft, 1, 3}, {0, kVkDown, 0, 3}, {0, 192, 1, 2},
      {0, kVkTab, 1, 3},   {0, kVkTab, 1, 1},  {1, kVkDown, 1, 2}, {1, kVkUp, 1, 1},   {1, kVkRight, 0, 1},
      {1, 192, 1, 3},      {2, kVkRight, 1, 2}, {2, kVkDown, 0, 2},  // a vertical-text bar uses Left/Right
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bars[c.bar]->OnKey(c.key), c.result) << c.bar << " " << c.key;
    EXPECT_EQ(bars[c.bar]->GetSelected(), c.selected) << c.bar << " " << c.key;
  }
  // Tab reaches the bar as a key and keeps the focus there.
  QWidget* w = bars[0]->GetHandle();
  w->setFocus();
  // The table leaves bar 0 on item 1, so Tab gives 2 and Right gives 3, this time through Qt key
  // events instead of direct OnKey calls.
  QTest::keyClick(w, Qt::Key_Tab);
  EXPECT_EQ(bars[0]->GetSelected(), 2);
  QTest::keyClick(w, Qt::Key_Right);
  EXPECT_EQ(bars[0]->GetSelected(), 3);
}

TEST_F(TabTest, NavigationBarStaysAtItsTopWhenShownAndDrawsItsSelection) {
  QWidget* panel = new QWidget(host());
  panel->setGeometry(0, 0, 120, 260);
  // Hidden first, so that the bar is created under an invisible parent and its geometry is checked
  // after the show.
  panel->hide();
  TabGroup* bar = Navigation(100, panel);
  panel->show();
  testing::PumpEvents();
  EXPECT_EQ(bar->GetHandle()->geometry(), QRect(0, 1, 120, 252));
  bar->SelectItem(2);
  QImage p = Picture(bar);
  SaveScreenshot(p, "tab_bar_100");
  // Item 2 spans y 42..84: the line colour fills it, a 3-pixel marker at
  // the right in the selected text colour.
  EXPECT_EQ(PixelAt(p, 10, 60), Rgb(48, 48, 48));
  // The marker covers x2 - 3 = 117 up to but not including x2 = 120, so 117 and 119 show it and
  // 116 is still the fill.
  EXPECT_EQ(PixelAt(p, 119, 60), Rgb(0, 255, 255));
  EXPECT_EQ(PixelAt(p, 117, 60), Rgb(0, 255, 255));
  EXPECT_EQ(PixelAt(p, 116, 60), Rgb(48, 48, 48));
  // y 20 lies in item 1, which is neither selected nor hovered and so keeps the background.
  EXPECT_EQ(PixelAt(p, 10, 20), Rgb(30, 30, 30));
  auto span = bar->GetItemSpan(2);
  EXPECT_EQ(span.top, 42);
  EXPECT_EQ(span.size, 42);
}

TEST_F(TabTest, HoverRedrawsAndClearsOutsideTheArea) {
  TabGroup* bar = Queries();
  // x 152 is in item 3 (142 to 208). Item 1 is the selected one, so a fill in item 3 can come from
  // the hover alone.
  EXPECT_EQ(bar->OnMouseMove(72 + 70 + 10, 12), 1);
  QImage p = Picture(bar);
  SaveScreenshot(p, "tab_bar_101_hover");
  EXPECT_EQ(PixelAt(p, 72 + 70 + 3, 6), Rgb(0, 120, 215));  // the hovered item is filled
  // x 1 is left of the first item, which starts at 2: no hit, and the old hover fill must
  // disappear.
  EXPECT_EQ(bar->OnMouseMove(1, 12), 0);
  EXPECT_EQ(PixelAt(Picture(bar), 72 + 70 + 3, 6), Rgb(240, 240, 240));
}

TEST_F(TabTest, APointerFromFarAwayGivesTheBarTheKeyboard) {
  // Qt gives keyboard focus to a widget in the active window, so without this the final check
  // could not succeed.
  QApplication::setActiveWindow(host());
  TabGroup* bar = Queries();
  QWidget* w = bar->GetHandle();
  ASSERT_FALSE(w->hasFocus());
  // The message carries client coordinates; subtracting the origin makes the two moves land on
  // screen points (50, 5) and (50, 15).
  const QPoint origin = w->mapToGlobal(QPoint(0, 0));
  // The last point starts at (0, 0) of the screen: more than 10 px across
  // but less than 10 down is not far enough.
  bar->WindowProc(w, kWmMouseMove, 0, MakePointLParam(50 - origin.x(), 5 - origin.y()));
  EXPECT_FALSE(w->hasFocus());
  bar->WindowProc(w, kWmMouseMove, 0, MakePointLParam(50 - origin.x(), 15 - origin.y()));
  EXPECT_TRUE(w->hasFocus());
  // The clone is a copy without a window.
  auto* copy = static_cast<TabGroup*>(bar->Clone());
  EXPECT_FALSE(copy->IsCreated());
  EXPECT_EQ(copy->GetItemCount(), 7);
  EXPECT_EQ(copy->GetItemText(7), bar->GetItemText(7));
  // The copy was never added to bars_, so it is destroyed here.
  copy->Destroy();
}

TEST_F(TabTest, NamesAreCutToWholeCharactersThatFit) {
  TabState s;
  s.width = 100;
  s.height = 24;
  // Order matters: labels are converted from the items, and the layout must set the rectangles
  // before rendering, since the room for a name comes from them.
  s.items = MakeTabItems(Gbk("ab国内cd东园"), 1, 0, 0);
  s.labels = MakeTabLabels(s.items);
  LayoutHorizontal(&s.items, 2, 0, 34, 24);  // one item of room 30
  RecordingCanvas c(100, 24);
  s.fontPoints = 9;  // 12 px: ASCII 6 px wide, others 12
  RenderTabs(s, c);
  std::vector<std::string> texts = c.Lines("TextOut");
  ASSERT_EQ(texts.size(), 1u);
  // Room 30: "ab国" is 24 px wide; adding 内 would be 36.
  EXPECT_NE(texts[0].find("\"ab国\""), std::string::npos) << texts[0];
}

TEST_F(TabTest, Screenshots) {
  Queries();
  SaveScreenshot(Picture(bars_.back()), "tab_bar_101");
  // Bar 401 of the contract picker: vertical, 32-pixel items, style option 1.
  TabGroupCreateArgs a;
  a.id = 401;
  std::string names = Gbk("上期所|大商所|郑商所|中金所|能源中心|广期所");
  a.names = names.c_str();
  a.bounds = RectRecord{0, 300, 98, 180};
  a.underline = 1;
  // A cap, not a fixed height: 180 / 6 gives 30, which is below 32, so the items are 30 high.
  a.itemHeight = 32;
  a.backgroundColor = Rgb(245, 245, 245);
  // Plain colour numbers keep red in the low byte: 8421504 is Rgb(128, 128, 128) and 16776960
  // below is Rgb(0, 255, 255).
  a.lineColor = 8421504;
  a.textColor = 0;
  a.selectedTextColor = 16776960;
  a.hoverTextColor = 16777215;
  a.vertical = 1;
  TabGroup* picker = Make(a);
  SaveScreenshot(Picture(picker), "tab_bar_401");
  // A sized bar with sub-texts.
  TabGroupCreateArgs sized;
  sized.id = 9;
  std::string sn = Gbk("行情|账户");
  sized.names = sn.c_str();
  sized.sizes = "60|-1";
  sized.bounds = RectRecord{200, 300, 240, 160};
  sized.itemHeight = 22;
  sized.backgroundColor = Rgb(20, 20, 20);
  sized.textColor = Rgb(230, 230, 230);
  TabGroup* s = Make(sized);
  std::string subs = Gbk("已连接|3 个合约");
  // Two parallel lists: the first sub-text takes 65280, which is green, and the second 65535,
  // which is yellow.
  s->SetSubItems(1, subs.c_str(), "65280|65535");
  s->Repaint();
  auto span = s->GetItemSpan(2);
  // Section 1 takes its size 60 plus the item height 22, so section 2 starts at 82. Its size still
  // reads -1, although the layout gives it the remaining height.
  EXPECT_EQ(span.top, 82);
  EXPECT_EQ(span.size, -1);
  SaveScreenshot(Picture(s), "tab_bar_sized");
}

}  // namespace
}  // namespace plotwick
