/*
 * Checks the account panel twice over: first its drawing alone, on a canvas that records texts and
 * lines, then the whole object in a host window. Both parts start from the record set Sample
 * builds, so the expected numbers follow from its fields. The drawing tests read back positions
 * and colours, and the widget test samples pixels of the rendered frame at the same line heights.
 */
#include "Plotwick/market_display/account_panel.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/pw_canvas.h"
#include "Plotwick/components/recording_canvas.h"
#include "Plotwick/market_display/account_panel_draw.h"
#include "Plotwick/market_display/display_common.h"
#include "Plotwick/market_display/recorded_text.h"
#include "Plotwick/testing/gui_testing.h"
#include "common/text.h"

namespace plotwick {
namespace {

using testing::PixelAt;
using testing::WaitFor;

constexpr uint32_t kLine = Rgb(38, 40, 52);

using Text = RecordedText;

std::vector<Text> Texts(const RecordingCanvas& c) { return RecordedTexts(c); }
// Exact match, first hit. The pointer points into the vector passed in, so that vector must
// outlive its use; null when nothing matches.
const Text* Find(const std::vector<Text>& texts, const std::string& text) {
  for (const Text& t : texts)
    if (t.text == text) return &t;
  return nullptr;
}
// The start y of each recorded line, in drawing order. An entry that doesn't parse into four
// numbers is skipped.
std::vector<int> LineYs(const RecordingCanvas& c) {
  std::vector<int> ys;
  for (const std::string& l : c.Lines("Line ")) {
    int x0, y0, x1, y1;
    if (std::sscanf(l.c_str(), "Line %d,%d,%d,%d", &x0, &y0, &x1, &y1) == 4) ys.push_back(y0);
  }
  return ys;
}

// Margins of 600000 + 300000 on a balance of 1000000 give the risk of 90.00, exactly the value at
// which the colour changes.
AccountPanelState Sample() {
  AccountPanelState s;
  InvestorRecord investor{};
  ostrevin::CopyField(investor.InvestorName, testing::Gbk("张三").c_str());
  ostrevin::CopyField(investor.InvestorID, "00012345");
  ostrevin::CopyField(investor.BrokerID, "9999");
  ApplyInvestor(&s, investor);
  s.account.Balance = 1000000;
  s.account.PositionProfit = -1;
  s.account.SpecProductPositionProfit = 5;
  s.account.CloseProfit = 120;
  s.account.CurrMargin = 600000;
  s.account.SpecProductMargin = 300000;  // risk 90.00
  s.account.Available = 99999;
  // The table holds finished texts, so it is built only after every account field is set.
  s.table = BuildFundsTable(s.account);
  return s;
}

TEST(AccountPanelDraw, RowsThatFitAndTheClosingLine) {
  // Rows start at 66 and a row height of zero or less counts as 20. Height 206 leaves 140 px,
  // which is 7 rows, and the closing line lies 4 px into the last one: 66 + 6 * 20 + 4 = 190. One
  // pixel less leaves room for 6 rows and moves the line to 170.
  struct Case { int height, rowHeight; size_t rows; std::vector<int> lines; } cases[] = {
      {206, 20, 7, {36, 66, 190}},
      {205, 20, 6, {36, 66, 170}},
      {50, 0, 0, {36, 66}},  // too low for a row: header and band, no closing line
      {206, -3, 7, {36, 66, 190}},
  };
  for (const Case& c : cases) {
    AccountPanelState s = Sample();
    s.rowHeight = c.rowHeight;
    RecordingCanvas canvas(400, c.height);
    DrawAccountPanel(s, canvas);
    const auto texts = Texts(canvas);
    size_t labels = 0;
    // One label from each of the seven rows, so the count equals the number of rows drawn.
    for (const Text& t : texts) labels += (t.text == "静态权益" || t.text == "持仓盈亏" || t.text == "可用资金" ||
                                           t.text == "期权市值" || t.text == "手续费" || t.text == "当前保证金" ||
                                           t.text == "入金金额");
    EXPECT_EQ(labels, c.rows) << c.height << "/" << c.rowHeight;
    EXPECT_EQ(LineYs(canvas), c.lines) << c.height << "/" << c.rowHeight;
    // The dynamic equity stands outside the rows and must show even when none fits.
    EXPECT_NE(Find(texts, "动态权益"), nullptr);
  }
}

TEST(AccountPanelDraw, ColoursFollowTheirOwnValues) {
  struct Case { double margin; uint32_t risk; const char* text; } cases[] = {
      {900000, kFlatColor, "90.00%"}, {900100, kUpColor, "90.01%"}, {899900, kDownColor, "89.99%"}};
  for (const Case& c : cases) {
    AccountPanelState s = Sample();
    // Sample's special product margin of 300000 is added back by the panel, so the total is
    // c.margin: 900100 on 1000000 gives 90.01%.
    s.account.CurrMargin = c.margin - 300000;
    s.table = BuildFundsTable(s.account);
    RecordingCanvas canvas(400, 206);
    DrawAccountPanel(s, canvas);
    const auto texts = Texts(canvas);
    const Text* risk = Find(texts, c.text);
    ASSERT_NE(risk, nullptr) << c.text;
    EXPECT_EQ(risk->color, c.risk);
    // Right-aligned to the panel's edge: six characters of 7 px start at 358.
    EXPECT_EQ(risk->x, 400 - static_cast<int>(std::string(c.text).size()) * 7);  // 10 pt: 13 px, 7 per digit
    EXPECT_EQ(risk->y, 42);
  }
  AccountPanelState s = Sample();
  RecordingCanvas canvas(400, 206);
  DrawAccountPanel(s, canvas);
  const auto texts = Texts(canvas);
  // PositionProfit -1 with +5 of the special products: 4.00, green by PositionProfit alone.
  const Text* position = Find(texts, "4.00");
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->color, kDownColor);
  // The second row: 66 for the band's line, 20 for the row above, 4 inside the row.
  EXPECT_EQ(position->y, 66 + 20 + 4);
  // Right-aligned 2 px before the middle of the panel, four characters of 6 px each: 174.
  EXPECT_EQ(position->x, 200 - 2 - 4 * 6);
  EXPECT_EQ(Find(texts, "120.00")->color, kUpColor);
  EXPECT_EQ(Find(texts, "0.00")->color, kFlatColor);  // return rate: 4 / 900000 rounds to 0
  EXPECT_EQ(Find(texts, "999999.00")->color, Rgb(223, 186, 9));  // dynamic equity
  EXPECT_EQ(Find(texts, "张三")->y, 5);
  EXPECT_EQ(Find(texts, "IID：00012345")->color, Rgb(0, 255, 255));
  EXPECT_EQ(Find(texts, "BID：9999")->x, 300);
  EXPECT_EQ(Find(texts, "99999.00")->x, 200 - 2 - 8 * 6);  // row 3, column 2

  AccountPanelState broke = Sample();
  // The table is deliberately not rebuilt: the risk is worked out from the account while drawing,
  // and a zero balance must give 0.00% rather than a division by zero.
  broke.account.Balance = 0;
  RecordingCanvas zero(400, 206);
  DrawAccountPanel(broke, zero);
  // The temporary vector lives until the end of this statement, so the colour has to be read
  // within it.
  EXPECT_EQ(Find(Texts(zero), "0.00%")->color, kDownColor);  // 0 against 90
}

class AccountPanelTest : public testing::HostWindowTest {};

TEST_F(AccountPanelTest, RecordsReachThePicture) {
  auto* panel = static_cast<AccountPanel*>(NewObjectAccount(context()));
  AccountPanelState s = Sample();
  // Setters before Create keep their data for the first drawing.
  panel->SetInvestor(&s.investor);
  panel->SetLoginInfo(&s.login);
  EXPECT_FALSE(panel->IsCreated());
  AccountCreateArgs args;
  args.parent = host();
  // Zero asks for the default row height, seen as 20 below.
  args.rowHeight = 0;
  args.bounds = RectRecord{0, 0, 400, 206};
  panel->Create(args);
  ASSERT_TRUE(panel->IsCreated());
  EXPECT_EQ(panel->StateCopy().rowHeight, 20);
  panel->SetTradingAccount(&s.account);
  EXPECT_EQ(panel->StateCopy().table[0][1], "1000000.00");
  // Taken before waiting, so that only a later render ends the wait.
  int renders = panel->RenderCount();
  ASSERT_TRUE(WaitFor([&] { return panel->RenderCount() > renders; }));
  auto* canvas = static_cast<PwCanvas*>(host()->findChild<PwCanvas*>());
  ASSERT_NE(canvas, nullptr);
  const QImage frame = canvas->frame();
  EXPECT_EQ(frame.size(), QSize(400, 206));
  // x = 10 lies on the lines but clear of any text; the three heights are those of the 206 px case
  // above.
  EXPECT_EQ(PixelAt(frame, 10, 36), kLine);
  EXPECT_EQ(PixelAt(frame, 10, 66), kLine);
  EXPECT_EQ(PixelAt(frame, 10, 190), kLine);
  testing::SaveScreenshot(frame, "account_panel");

  // The layout follows a later SetBounds.
  RectRecord low{0, 0, 400, 100};
  panel->SetBounds(&low);
  renders = panel->RenderCount();
  // A new render alone could still show the old size, so the frame's height is checked as well.
  ASSERT_TRUE(WaitFor([&] { return panel->RenderCount() > renders && canvas->frame().height() == 100; }));
  EXPECT_EQ(PixelAt(canvas->frame(), 10, 70), kLine);  // one row: its line at 66 + 4

  // A clone takes over the data but has no widget until its own Create.
  auto* clone = static_cast<AccountPanel*>(panel->Clone());
  EXPECT_FALSE(clone->IsCreated());
  EXPECT_EQ(clone->StateCopy().table[0][1], "1000000.00");
  clone->Destroy();
  panel->Destroy();
  // Lets a deletion left to the event loop run before the host is searched for the widget.
  testing::PumpEvents();
  EXPECT_EQ(host()->findChild<PwCanvas*>(), nullptr);
}

}  // namespace
}  // namespace plotwick
