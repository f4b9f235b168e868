// Records a host hands to the account panel (kind 212): packed copies of
// the investor, login-response and trading-account fields of a CTP trader
// front. CTP's own structs are naturally aligned, so a host copies them field
// by field into these. Texts are GBK, NUL-padded byte arrays; money is
// float64; little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Defines the three packed records that a host fills and passes to ObjectAccount through
// SetInvestor, SetLoginInfo and SetTradingAccount. The panel copies each one, so the host's buffer
// need not outlive the call. Only the trading-account record feeds the funds table. InvestorRecord
// and TradingAccountRecord are both 394 bytes long, so size alone cannot tell them apart. No field
// has a default value, so a host should zero a record before filling it.
struct InvestorRecord {
  char InvestorID[13];
  char BrokerID[11];
  char InvestorGroupID[13];
  char InvestorName[81];
  char IdentifiedCardType;
  char IdentifiedCardNo[51];
  // Comes right after the card number, at 170; natural alignment would put it at 172, so copying
  // an aligned struct as one block would shift everything from here on.
  int32_t IsActive;
  char Telephone[41];
  char Address[101];
  char OpenDate[9];
  char Mobile[41];
  char CommModelID[13];
  char MarginModelID[13];
  char IsOrderFreq;
  char IsOpenVolLimit;
};

// Kept by the panel as received; none of its fields is read.
struct LoginRecord {
  char TradingDay[9];
  char LoginTime[9];
  char BrokerID[11];
  char UserID[16];
  // The number in a Text field's name is its byte offset in the record: 9 + 9 + 11 + 16 = 45.
  // Resizing an earlier field would make these names wrong as well as the layout.
  char Text45[32];
  // Unaligned at 77, where the 32 bytes of Text45 end.
  int32_t FrontID;
  int32_t SessionID;
  // Text, not a number: up to 12 characters and the NUL.
  char MaxOrderRef[13];
  char SHFETime[9];
  char DCETime[9];
  char CZCETime[9];
  char FFEXTime[9];
  char INETime[9];
  char Text143[32];
  char Text175[9];
  char Text184[16];
  char Text200[16];
  char Text216[20];
  char Text236[256];
};

// CTP's trading-account field from BrokerID to RemainSwap, then the option
// market value.
struct TradingAccountRecord {
  char BrokerID[11];
  char AccountID[13];
  // The two ids fill 11 + 13 = 24 bytes, and 21 doubles follow without a gap up to Reserve, so
  // TradingDay starts at 24 + 21 * 8 = 192.
  double PreMortgage;
  double PreCredit;
  double PreDeposit;
  double PreBalance;
  double PreMargin;
  double InterestBase;
  double Interest;
  double Deposit;
  double Withdraw;
  double FrozenMargin;
  double FrozenCash;
  double FrozenCommission;
  double CurrMargin;
  double CashIn;
  double Commission;
  double CloseProfit;
  double PositionProfit;
  double Balance;
  double Available;
  double WithdrawQuota;
  double Reserve;
  char TradingDay[9];
  // From here the packed offsets part from natural alignment: TradingDay ends at 201, where an
  // aligned struct would skip to 204 and put Credit at 208, not 205.
  int32_t SettlementID;
  double Credit;
  double Mortgage;
  double ExchangeMargin;
  double DeliveryMargin;
  double ExchangeDeliveryMargin;
  double ReserveBalance;
  // Three letters and the NUL, such as CNY; the four bytes move the next run of doubles to 257.
  char CurrencyID[4];
  double PreFundMortgageIn;
  double PreFundMortgageOut;
  double FundMortgageIn;
  double FundMortgageOut;
  double FundMortgageAvailable;
  double MortgageableFund;
  double SpecProductMargin;
  double SpecProductFrozenMargin;
  double SpecProductCommission;
  double SpecProductFrozenCommission;
  double SpecProductPositionProfit;
  double SpecProductCloseProfit;
  double SpecProductPositionProfitByAlg;
  double SpecProductExchangeMargin;
  // One byte at 369, which leaves the three doubles after it on even but unaligned offsets.
  char BizType;
  double FrozenSwap;
  double RemainSwap;
  // Lies beyond the fields taken over from CTP's account struct, so a host has to set it
  // separately.
  double OptionMarketValue;
};

#pragma pack(pop)

static_assert(sizeof(InvestorRecord) == 394);
static_assert(offsetof(InvestorRecord, BrokerID) == 13);
static_assert(offsetof(InvestorRecord, InvestorName) == 37);
static_assert(offsetof(InvestorRecord, IdentifiedCardType) == 118);
static_assert(offsetof(InvestorRecord, IsActive) == 170);
static_assert(offsetof(InvestorRecord, Telephone) == 174);
static_assert(offsetof(InvestorRecord, OpenDate) == 316);
static_assert(offsetof(InvestorRecord, CommModelID) == 366);
static_assert(offsetof(InvestorRecord, IsOrderFreq) == 392);

// Text236 runs for 256 bytes from 236, which gives 492.
static_assert(sizeof(LoginRecord) == 492);
static_assert(offsetof(LoginRecord, Text45) == 45);
static_assert(offsetof(LoginRecord, FrontID) == 77);
static_assert(offsetof(LoginRecord, MaxOrderRef) == 85);
static_assert(offsetof(LoginRecord, INETime) == 134);
static_assert(offsetof(LoginRecord, Text143) == 143);
static_assert(offsetof(LoginRecord, Text175) == 175);
static_assert(offsetof(LoginRecord, Text216) == 216);
static_assert(offsetof(LoginRecord, Text236) == 236);

// The last double starts at 386 and ends the record at 394; a field added anywhere breaks this
// check.
static_assert(sizeof(TradingAccountRecord) == 394);
static_assert(offsetof(TradingAccountRecord, PreMortgage) == 24);
static_assert(offsetof(TradingAccountRecord, Deposit) == 80);
static_assert(offsetof(TradingAccountRecord, CurrMargin) == 120);
static_assert(offsetof(TradingAccountRecord, PositionProfit) == 152);
static_assert(offsetof(TradingAccountRecord, Balance) == 160);
static_assert(offsetof(TradingAccountRecord, Reserve) == 184);
static_assert(offsetof(TradingAccountRecord, TradingDay) == 192);
static_assert(offsetof(TradingAccountRecord, SettlementID) == 201);
static_assert(offsetof(TradingAccountRecord, Credit) == 205);
static_assert(offsetof(TradingAccountRecord, CurrencyID) == 253);
static_assert(offsetof(TradingAccountRecord, PreFundMortgageIn) == 257);
static_assert(offsetof(TradingAccountRecord, SpecProductMargin) == 305);
static_assert(offsetof(TradingAccountRecord, SpecProductPositionProfit) == 337);
static_assert(offsetof(TradingAccountRecord, SpecProductExchangeMargin) == 361);
static_assert(offsetof(TradingAccountRecord, BizType) == 369);
static_assert(offsetof(TradingAccountRecord, FrozenSwap) == 370);
static_assert(offsetof(TradingAccountRecord, OptionMarketValue) == 386);
