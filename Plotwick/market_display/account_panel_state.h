// What the account panel shows: the three records a host hands it, the
// funds table built from the trading account, and the layout numbers.
// Plain data and pure steps; the panel object keeps one under its lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "plotwick/account_records.h"

namespace plotwick {

constexpr int kAccountRowHeight = 20;
constexpr int kFundsRows = 7;
constexpr int kFundsColumns = 4;

using FundsTable = std::array<std::array<std::string, kFundsColumns>, kFundsRows>;

struct AccountPanelState {
  InvestorRecord investor{};
  LoginRecord login{};
  TradingAccountRecord account{};
  int rowHeight = kAccountRowHeight;
  FundsTable table;  // UTF-8 labels and ASCII numbers
  // The investor's texts as drawn, UTF-8: converted once, when they arrive.
  std::string nameText, investorIdText, brokerIdText;
};

// Keeps the investor record and its drawn texts.
void ApplyInvestor(AccountPanelState* s, const InvestorRecord& investor);

struct AccountFigures {
  double margin = 0;          // CurrMargin + SpecProductMargin
  double dynamicEquity = 0;   // Balance + PositionProfit
  float risk = 0;             // margin / Balance x 100, 2 decimals; 0 with no balance
  float returnRate = 0;       // both position profits / margin x 100, 2 decimals; 0 with no margin
};

AccountFigures ComputeFigures(const TradingAccountRecord& a);

// The 7 x 4 table (label, value, label, value per row); money with 2
// decimals.
FundsTable BuildFundsTable(const TradingAccountRecord& a);

// Rows of the table that fit a panel `height` pixels high:
// min(7, floor((height - 66) / rowHeight)); a row height of 0 or less
// counts as the default 20.
int AccountVisibleRows(int height, int rowHeight);

// Money as drawn: 2 decimals, no thousands separators.
std::string MoneyText(double v);

}  // namespace plotwick
