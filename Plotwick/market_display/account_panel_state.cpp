/*
 * Turns the raw records into what the panel draws. ComputeFigures derives the ratios and sums, and
 * BuildFundsTable formats them together with plain record fields. Nothing here locks, so a caller
 * that shares the state must guard it.
 */
#include "Plotwick/market_display/account_panel_state.h"

#include <cmath>

#include "Plotwick/market_display/display_common.h"
#include "common/codepage.h"
#include "common/text.h"

namespace plotwick {

namespace {
double Round2(double v) { return std::round(v * 100) / 100; }
}  // namespace

// Record and texts must change together: assigning s->investor directly would leave the previous
// investor's name and numbers on screen.
void ApplyInvestor(AccountPanelState* s, const InvestorRecord& investor) {
  s->investor = investor;
  s->nameText = ostrevin::AnsiToUtf8(ostrevin::FieldView(investor.InvestorName));
  s->investorIdText = ostrevin::AnsiToUtf8(ostrevin::FieldView(investor.InvestorID));
  s->brokerIdText = ostrevin::AnsiToUtf8(ostrevin::FieldView(investor.BrokerID));
}

std::string MoneyText(double v) { return PriceText(v, 2); }

AccountFigures ComputeFigures(const TradingAccountRecord& a) {
  AccountFigures f;
  f.margin = a.CurrMargin + a.SpecProductMargin;
  // Kept as Balance + PositionProfit until checked against a real trader front.
  f.dynamicEquity = a.Balance + a.PositionProfit;
  // Rounded before it is stored, so the colour is chosen from the same number that is drawn:
  // 90.004 becomes 90 and counts as level with the limit. The check on Balance avoids dividing by
  // zero and leaves the risk at 0.
  if (std::fabs(a.Balance) > kPriceEpsilon) f.risk = static_cast<float>(Round2(f.margin / a.Balance * 100));
  if (std::fabs(f.margin) > kPriceEpsilon)
    f.returnRate = static_cast<float>(Round2((a.PositionProfit + a.SpecProductPositionProfit) / f.margin * 100));
  return f;
}

FundsTable BuildFundsTable(const TradingAccountRecord& a) {
  const AccountFigures f = ComputeFigures(a);
  // DrawAccountPanel colours the values of the first two rows by position, so moving rows here
  // means changing it as well.
  return FundsTable{{
      {"静态权益", MoneyText(a.Balance), "收益率%", PriceText(f.returnRate, 2)},
      {"持仓盈亏", MoneyText(a.PositionProfit + a.SpecProductPositionProfit), "平仓盈亏",
       MoneyText(a.CloseProfit + a.SpecProductCloseProfit)},
      {"可用资金", MoneyText(a.Available), "可取资金", MoneyText(a.WithdrawQuota)},
      {"期权市值", MoneyText(a.OptionMarketValue), "冻结资金", MoneyText(a.FrozenCash)},
      {"手续费", MoneyText(a.Commission + a.SpecProductCommission), "冻结手续费", MoneyText(a.FrozenCommission)},
      {"当前保证金", MoneyText(f.margin), "冻结保证金", MoneyText(a.FrozenMargin + a.SpecProductFrozenMargin)},
      {"入金金额", MoneyText(a.Deposit), "出金金额", MoneyText(a.Withdraw)},
  }};
}

int AccountVisibleRows(int height, int rowHeight) {
  if (rowHeight <= 0) rowHeight = kAccountRowHeight;
  // floor, not truncation: a height of 50 gives -16 / 20 = -0.8 and so -1. Only the upper end is
  // capped, and callers must accept a negative count.
  const int n = static_cast<int>(std::floor((static_cast<double>(height) - 66) / rowHeight));
  return n < kFundsRows ? n : kFundsRows;
}

}  // namespace plotwick
