/*
 * Pins down the panel's numbers and texts without a canvas: how many rows fit, how the ratios
 * round and what they give without a divisor, and the exact string in each table cell.
 */
#include "Plotwick/market_display/account_panel_state.h"

#include <gtest/gtest.h>

#include "Plotwick/market_display/display_common.h"

namespace plotwick {
namespace {

TEST(AccountPanelState, RowsThatFit) {
  // 206 is exactly 66 + 7 x 20, and one pixel less loses a row. At 500 there is room for 21 rows,
  // but the table has only 7.
  struct Case { int height, rowHeight, want; } cases[] = {
      {206, 20, 7}, {205, 20, 6}, {500, 20, 7}, {86, 20, 1}, {85, 20, 0},
      {50, 20, -1},  // lower than the header: no rows
      {206, 0, 7}, {206, -5, 7},  // no usable row height: the default
      {66 + 7 * 30, 30, 7}, {66 + 7 * 30 - 1, 30, 6},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AccountVisibleRows(c.height, c.rowHeight), c.want) << c.height << "/" << c.rowHeight;
}

TEST(AccountPanelState, FiguresAndTheirEdges) {
  // The first three cases sit on 90 and 0.01 to either side, the smallest steps that survive the
  // rounding.
  struct Case { double margin, balance; float risk; uint32_t colour; } cases[] = {
      {90000, 100000, 90.00f, kFlatColor},
      {90010, 100000, 90.01f, kUpColor},
      {89990, 100000, 89.99f, kDownColor},
      {5000, 0, 0, kDownColor},  // no balance: 0, shown
      {1, 3, 33.33f, kDownColor},
  };
  for (const Case& c : cases) {
    TradingAccountRecord a{};
    // Split between both margin fields, so leaving either out of the sum changes the risk.
    a.CurrMargin = c.margin * 0.75;
    a.SpecProductMargin = c.margin * 0.25;
    a.Balance = c.balance;
    const AccountFigures f = ComputeFigures(a);
    EXPECT_FLOAT_EQ(f.risk, c.risk) << c.margin << "/" << c.balance;
    EXPECT_EQ(UpDownColor(f.risk, 90), c.colour) << c.margin << "/" << c.balance;
  }

  TradingAccountRecord a{};
  a.Balance = 100000;
  a.PositionProfit = -1;
  a.SpecProductPositionProfit = 5;
  EXPECT_FLOAT_EQ(ComputeFigures(a).returnRate, 0);  // no margin
  // Equity adds PositionProfit alone: 100000 - 1, without the 5 of the other product field.
  EXPECT_DOUBLE_EQ(ComputeFigures(a).dynamicEquity, 99999);
  a.CurrMargin = 300;
  // Both profits count here: (-1 + 5) / 300 x 100 = 1.333, rounded to 1.33.
  EXPECT_FLOAT_EQ(ComputeFigures(a).returnRate, 1.33f);
}

TEST(AccountPanelState, FundsTable) {
  TradingAccountRecord a{};
  a.Balance = 1234567.891;
  a.PositionProfit = -1;
  a.SpecProductPositionProfit = 5;
  a.CloseProfit = 10.5;
  a.SpecProductCloseProfit = -0.25;
  a.Available = 1000000;
  // Rounds up across every digit, to 1000000.00.
  a.WithdrawQuota = 999999.996;
  a.OptionMarketValue = 12.3;
  a.FrozenCash = 1;
  a.Commission = 7.5;
  a.SpecProductCommission = 2.5;
  // 0.125 is exact in binary and so a true tie; the expected text is 0.12, not 0.13.
  a.FrozenCommission = 0.125;
  a.CurrMargin = 200;
  a.SpecProductMargin = 100;
  a.FrozenMargin = 20;
  a.SpecProductFrozenMargin = 30;
  a.Deposit = 5e6;
  // Rounds to zero, and the text must carry no minus sign.
  a.Withdraw = -0.001;
  const FundsTable want = {{
      {"静态权益", "1234567.89", "收益率%", "1.33"},
      {"持仓盈亏", "4.00", "平仓盈亏", "10.25"},
      {"可用资金", "1000000.00", "可取资金", "1000000.00"},
      {"期权市值", "12.30", "冻结资金", "1.00"},
      {"手续费", "10.00", "冻结手续费", "0.12"},
      {"当前保证金", "300.00", "冻结保证金", "50.00"},
      {"入金金额", "5000000.00", "出金金额", "0.00"},
  }};
  const FundsTable got = BuildFundsTable(a);
  // Compared cell by cell so that a failure names its row and column, counted from 1 as in the
  // drawing code.
  for (int r = 0; r < kFundsRows; ++r)
    for (int c = 0; c < kFundsColumns; ++c) EXPECT_EQ(got[r][c], want[r][c]) << "row " << r + 1 << " col " << c + 1;
}

}  // namespace
}  // namespace plotwick
