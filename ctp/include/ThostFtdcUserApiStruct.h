// Request and answer records of the CTP API (6.7 series) that this system
// uses, with the published member names, order and widths. Natural
// alignment, as the published API is compiled. Texts are GBK.
#pragma once

#include "ThostFtdcUserApiDataType.h"

// Answer information: an answer failed when this is present and ErrorID != 0.
struct CThostFtdcRspInfoField {
  // Zero means success even when the record itself is present, so a caller tests both the pointer
  // and this value.
  TThostFtdcErrorIDType ErrorID;
  // GBK bytes, to be converted before being shown or logged as UTF-8.
  TThostFtdcErrorMsgType ErrorMsg;
};

// Sent ahead of the login on fronts that demand authentication; the simulated front demands it
// only when require_authenticate is set. AppID and AuthCode are checked as a pair, so one from
// another pair does not help.
struct CThostFtdcReqAuthenticateField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcUserIDType UserID;
  TThostFtdcProductInfoType UserProductInfo;
  TThostFtdcAuthCodeType AuthCode;
  TThostFtdcAppIDType AppID;
};

// Echoes the identity of the request but has no AuthCode member, so the answer cannot be used to
// recover the code that was sent.
struct CThostFtdcRspAuthenticateField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcUserIDType UserID;
  TThostFtdcProductInfoType UserProductInfo;
  TThostFtdcAppIDType AppID;
  TThostFtdcAppTypeType AppType;
};

struct CThostFtdcReqUserLoginField {
  TThostFtdcDateType TradingDay;
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcUserIDType UserID;
  TThostFtdcPasswordType Password;
  TThostFtdcProductInfoType UserProductInfo;
  TThostFtdcProductInfoType InterfaceProductInfo;
  TThostFtdcProtocolInfoType ProtocolInfo;
  TThostFtdcMacAddressType MacAddress;
  TThostFtdcPasswordType OneTimePassword;
  // Old-width address slot; the full-width address is ClientIPAddress at the end. It must stay,
  // because removing it would shift the offset of each later member and the library would read the
  // wrong bytes.
  TThostFtdcOldIPAddressType reserve1;
  TThostFtdcLoginRemarkType LoginRemark;
  TThostFtdcIPPortType ClientIPPort;
  TThostFtdcIPAddressType ClientIPAddress;
};

// The session's identity comes from here: FrontID, SessionID and an order reference together
// identify an order, so these values must be kept for as long as the session lives.
struct CThostFtdcRspUserLoginField {
  // The trading day, not the calendar day: a night session already carries the date of the
  // following trading day.
  TThostFtdcDateType TradingDay;
  TThostFtdcTimeType LoginTime;
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcUserIDType UserID;
  TThostFtdcSystemNameType SystemName;
  TThostFtdcFrontIDType FrontID;
  TThostFtdcSessionIDType SessionID;
  // Text, not a number. It has to be converted before counting on from it, and new references in
  // the session must be greater than it.
  TThostFtdcOrderRefType MaxOrderRef;
  TThostFtdcTimeType SHFETime;
  TThostFtdcTimeType DCETime;
  TThostFtdcTimeType CZCETime;
  TThostFtdcTimeType FFEXTime;
  TThostFtdcTimeType INETime;
  TThostFtdcSysVersionType SysVersion;
  // Placed after SysVersion instead of beside the other exchange clocks; moving it up would change
  // the offset of SysVersion.
  TThostFtdcTimeType GFEXTime;
};

// BrokerID (11 bytes) then UserID (16 bytes): 27 bytes.
struct CThostFtdcUserLogoutField {
  TThostFtdcBrokerIDType BrokerID;
  TThostFtdcUserIDType UserID;
};

struct CThostFtdcSpecificInstrumentField {
  // Old-width code slot. InstrumentID below is the member to fill and read, since longer codes do
  // not fit here.
  TThostFtdcOldInstrumentIDType reserve1;
  TThostFtdcInstrumentIDType InstrumentID;
};

// Four-byte volumes alternate with eight-byte prices, so natural alignment leaves padding between
// them. Records can be compared with memcmp only if they were zeroed as a whole first, as
// DepthWalk does. A price the front does not have arrives as DBL_MAX, which must be filtered out
// before any arithmetic.
struct CThostFtdcDepthMarketDataField {
  TThostFtdcDateType TradingDay;
  TThostFtdcOldInstrumentIDType reserve1;
  // Can arrive empty, which the empty_exchange_id fault reproduces; the exchange then has to be
  // looked up from InstrumentID.
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcOldExchangeInstIDType reserve2;
  TThostFtdcPriceType LastPrice;
  TThostFtdcPriceType PreSettlementPrice;
  TThostFtdcPriceType PreClosePrice;
  TThostFtdcLargeVolumeType PreOpenInterest;
  TThostFtdcPriceType OpenPrice;
  TThostFtdcPriceType HighestPrice;
  TThostFtdcPriceType LowestPrice;
  // Running total of the trading day, not the size of the last trade. The volume between two
  // pushes is the difference of their totals: 120 after 105 means 15 lots.
  TThostFtdcVolumeType Volume;
  // Running total like Volume, with the contract multiplier included: 2 lots at 3000 with a
  // multiplier of 10 add 60000.
  TThostFtdcMoneyType Turnover;
  TThostFtdcLargeVolumeType OpenInterest;
  // No value exists while the session is still trading, so DBL_MAX is normal here, and likewise
  // for SettlementPrice.
  TThostFtdcPriceType ClosePrice;
  TThostFtdcPriceType SettlementPrice;
  TThostFtdcPriceType UpperLimitPrice;
  TThostFtdcPriceType LowerLimitPrice;
  TThostFtdcRatioType PreDelta;
  TThostFtdcRatioType CurrDelta;
  TThostFtdcTimeType UpdateTime;
  // Milliseconds within the second of UpdateTime, 0 to 999; both are needed to order two pushes of
  // the same second.
  TThostFtdcMillisecType UpdateMillisec;
  TThostFtdcPriceType BidPrice1;
  TThostFtdcVolumeType BidVolume1;
  TThostFtdcPriceType AskPrice1;
  TThostFtdcVolumeType AskVolume1;
  TThostFtdcPriceType BidPrice2;
  TThostFtdcVolumeType BidVolume2;
  TThostFtdcPriceType AskPrice2;
  TThostFtdcVolumeType AskVolume2;
  TThostFtdcPriceType BidPrice3;
  TThostFtdcVolumeType BidVolume3;
  TThostFtdcPriceType AskPrice3;
  TThostFtdcVolumeType AskVolume3;
  TThostFtdcPriceType BidPrice4;
  TThostFtdcVolumeType BidVolume4;
  TThostFtdcPriceType AskPrice4;
  TThostFtdcVolumeType AskVolume4;
  // Levels without orders can carry DBL_MAX as the price and 0 as the volume, as the
  // dbl_max_prices fault does for level five.
  TThostFtdcPriceType BidPrice5;
  TThostFtdcVolumeType BidVolume5;
  TThostFtdcPriceType AskPrice5;
  TThostFtdcVolumeType AskVolume5;
  // The unit depends on the exchange: CZCE gives the price per unit, while the others include the
  // multiplier. With a multiplier of 10, an average of 3000 appears as 3000 or as 30000.
  TThostFtdcPriceType AveragePrice;
  // Meant as the calendar day of UpdateTime, but DCE can send the trading day here at night, so it
  // cannot be combined with UpdateTime unchecked.
  TThostFtdcDateType ActionDay;
  TThostFtdcInstrumentIDType InstrumentID;
  TThostFtdcExchangeInstIDType ExchangeInstID;
  TThostFtdcPriceType BandingUpperPrice;
  TThostFtdcPriceType BandingLowerPrice;
};

struct CThostFtdcQryExchangeField {
  TThostFtdcExchangeIDType ExchangeID;
};

struct CThostFtdcExchangeField {
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcExchangeNameType ExchangeName;
  TThostFtdcExchangePropertyType ExchangeProperty;
};

struct CThostFtdcQryProductField {
  TThostFtdcOldInstrumentIDType reserve1;
  TThostFtdcProductClassType ProductClass;
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcInstrumentIDType ProductID;
};

// ProductID and ExchangeProductID are the full-width forms of reserve1 and reserve2.
struct CThostFtdcProductField {
  TThostFtdcOldInstrumentIDType reserve1;
  TThostFtdcProductNameType ProductName;
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcProductClassType ProductClass;
  TThostFtdcVolumeMultipleType VolumeMultiple;
  TThostFtdcPriceType PriceTick;
  TThostFtdcVolumeType MaxMarketOrderVolume;
  TThostFtdcVolumeType MinMarketOrderVolume;
  TThostFtdcVolumeType MaxLimitOrderVolume;
  TThostFtdcVolumeType MinLimitOrderVolume;
  TThostFtdcPositionTypeType PositionType;
  // Tells whether positions of today and of earlier days are kept apart, which decides how a close
  // order must be expressed.
  TThostFtdcPositionDateTypeType PositionDateType;
  TThostFtdcCloseDealTypeType CloseDealType;
  TThostFtdcCurrencyIDType TradeCurrencyID;
  TThostFtdcMortgageFundUseRangeType MortgageFundUseRange;
  TThostFtdcOldInstrumentIDType reserve2;
  TThostFtdcUnderlyingMultipleType UnderlyingMultiple;
  TThostFtdcInstrumentIDType ProductID;
  TThostFtdcInstrumentIDType ExchangeProductID;
  TThostFtdcOpenLimitControlLevelType OpenLimitControlLevel;
  TThostFtdcOrderFreqControlLevelType OrderFreqControlLevel;
};

struct CThostFtdcQryInstrumentField {
  TThostFtdcOldInstrumentIDType reserve1;
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcOldExchangeInstIDType reserve2;
  TThostFtdcOldInstrumentIDType reserve3;
  TThostFtdcInstrumentIDType InstrumentID;
  TThostFtdcExchangeInstIDType ExchangeInstID;
  TThostFtdcInstrumentIDType ProductID;
};

// The reserve slots pair with the full-width codes at the end in order: reserve1 with
// InstrumentID, reserve2 with ExchangeInstID, reserve3 with ProductID and reserve4 with
// UnderlyingInstrID.
struct CThostFtdcInstrumentField {
  TThostFtdcOldInstrumentIDType reserve1;
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcInstrumentNameType InstrumentName;
  TThostFtdcOldExchangeInstIDType reserve2;
  TThostFtdcOldInstrumentIDType reserve3;
  TThostFtdcProductClassType ProductClass;
  TThostFtdcYearType DeliveryYear;
  TThostFtdcMonthType DeliveryMonth;
  TThostFtdcVolumeType MaxMarketOrderVolume;
  TThostFtdcVolumeType MinMarketOrderVolume;
  TThostFtdcVolumeType MaxLimitOrderVolume;
  TThostFtdcVolumeType MinLimitOrderVolume;
  TThostFtdcVolumeMultipleType VolumeMultiple;
  TThostFtdcPriceType PriceTick;
  TThostFtdcDateType CreateDate;
  TThostFtdcDateType OpenDate;
  // YYYYMMDD text, so comparing two dates as strings gives their calendar order.
  TThostFtdcDateType ExpireDate;
  TThostFtdcDateType StartDelivDate;
  TThostFtdcDateType EndDelivDate;
  TThostFtdcInstLifePhaseType InstLifePhase;
  TThostFtdcBoolType IsTrading;
  TThostFtdcPositionTypeType PositionType;
  TThostFtdcPositionDateTypeType PositionDateType;
  TThostFtdcRatioType LongMarginRatio;
  TThostFtdcRatioType ShortMarginRatio;
  TThostFtdcMaxMarginSideAlgorithmType MaxMarginSideAlgorithm;
  TThostFtdcOldInstrumentIDType reserve4;
  // Meaningful for options only, together with OptionsType and UnderlyingInstrID; check
  // ProductClass before using it.
  TThostFtdcPriceType StrikePrice;
  TThostFtdcOptionsTypeType OptionsType;
  TThostFtdcUnderlyingMultipleType UnderlyingMultiple;
  TThostFtdcCombinationTypeType CombinationType;
  TThostFtdcInstrumentIDType InstrumentID;
  TThostFtdcExchangeInstIDType ExchangeInstID;
  TThostFtdcInstrumentIDType ProductID;
  TThostFtdcInstrumentIDType UnderlyingInstrID;
};

struct CThostFtdcQryDepthMarketDataField {
  TThostFtdcOldInstrumentIDType reserve1;
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcInstrumentIDType InstrumentID;
  TThostFtdcProductClassType ProductClass;
};

// The reserve slots are swapped compared with the instrument record: here reserve1 has the
// exchange code's type and reserve2 the instrument code's.
struct CThostFtdcInstrumentStatusField {
  TThostFtdcExchangeIDType ExchangeID;
  TThostFtdcOldExchangeInstIDType reserve1;
  TThostFtdcSettlementGroupIDType SettlementGroupID;
  TThostFtdcOldInstrumentIDType reserve2;
  TThostFtdcInstrumentStatusType InstrumentStatus;
  TThostFtdcTradingSegmentSNType TradingSegmentSN;
  TThostFtdcTimeType EnterTime;
  TThostFtdcInstStatusEnterReasonType EnterReason;
  TThostFtdcExchangeInstIDType ExchangeInstID;
  // Can hold a product code instead of a single contract, since status is also announced per
  // product; a lookup must allow for both.
  TThostFtdcInstrumentIDType InstrumentID;
};
