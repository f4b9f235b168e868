// Type names and constant values of the CTP API (6.7 series), written from
// the public API documentation for the stand-in. Only what this system uses.
// Widths follow the 6.7 series: instrument and product codes are 81 bytes;
// the 31-byte "reserve" fields keep the places of the older short codes.
#pragma once

typedef char TThostFtdcTraderIDType[21];
typedef char TThostFtdcInvestorIDType[13];
typedef char TThostFtdcBrokerIDType[11];
typedef char TThostFtdcUserIDType[16];
typedef char TThostFtdcPasswordType[41];
typedef char TThostFtdcDateType[9];
typedef char TThostFtdcTimeType[9];
typedef char TThostFtdcProductInfoType[11];
typedef char TThostFtdcProtocolInfoType[11];
typedef char TThostFtdcMacAddressType[21];
typedef char TThostFtdcIPAddressType[33];
typedef char TThostFtdcOldIPAddressType[16];
typedef char TThostFtdcLoginRemarkType[36];
typedef int TThostFtdcIPPortType;
typedef char TThostFtdcSystemNameType[41];
typedef char TThostFtdcSysVersionType[41];
typedef int TThostFtdcFrontIDType;
typedef int TThostFtdcSessionIDType;
typedef char TThostFtdcOrderRefType[13];
typedef int TThostFtdcErrorIDType;
typedef char TThostFtdcErrorMsgType[81];
typedef char TThostFtdcAuthCodeType[17];
typedef char TThostFtdcAppIDType[33];
typedef char TThostFtdcAppTypeType;
typedef char TThostFtdcExchangeIDType[9];
typedef char TThostFtdcExchangeNameType[61];
typedef char TThostFtdcExchangePropertyType;
typedef char TThostFtdcOldInstrumentIDType[31];
typedef char TThostFtdcOldExchangeInstIDType[31];
typedef char TThostFtdcInstrumentIDType[81];
typedef char TThostFtdcExchangeInstIDType[81];
typedef char TThostFtdcProductNameType[21];
typedef char TThostFtdcInstrumentNameType[21];
typedef char TThostFtdcProductClassType;
typedef int TThostFtdcVolumeMultipleType;
typedef double TThostFtdcPriceType;
typedef int TThostFtdcVolumeType;
typedef double TThostFtdcMoneyType;
typedef double TThostFtdcLargeVolumeType;
typedef double TThostFtdcRatioType;
typedef int TThostFtdcMillisecType;
typedef int TThostFtdcYearType;
typedef int TThostFtdcMonthType;
typedef int TThostFtdcBoolType;
typedef char TThostFtdcInstLifePhaseType;
typedef char TThostFtdcPositionTypeType;
typedef char TThostFtdcPositionDateTypeType;
typedef char TThostFtdcCloseDealTypeType;
typedef char TThostFtdcCurrencyIDType[4];
typedef char TThostFtdcMortgageFundUseRangeType;
typedef double TThostFtdcUnderlyingMultipleType;
typedef char TThostFtdcMaxMarginSideAlgorithmType;
typedef char TThostFtdcOptionsTypeType;
typedef char TThostFtdcCombinationTypeType;
typedef char TThostFtdcOpenLimitControlLevelType;
typedef char TThostFtdcOrderFreqControlLevelType;
typedef char TThostFtdcSettlementGroupIDType[9];
typedef char TThostFtdcInstrumentStatusType;
typedef int TThostFtdcTradingSegmentSNType;
typedef char TThostFtdcInstStatusEnterReasonType;

// Product class.
#define THOST_FTDC_PC_Futures '1'
#define THOST_FTDC_PC_Options '2'
#define THOST_FTDC_PC_Combination '3'
#define THOST_FTDC_PC_Spot '4'
#define THOST_FTDC_PC_EFP '5'
#define THOST_FTDC_PC_SpotOption '6'
#define THOST_FTDC_PC_TAS '7'
#define THOST_FTDC_PC_MI 'I'

// Exchange property.
#define THOST_FTDC_EXP_Normal '0'
#define THOST_FTDC_EXP_GenOrderByTrade '1'

// Instrument life phase.
#define THOST_FTDC_IP_NotStart '0'
#define THOST_FTDC_IP_Started '1'
#define THOST_FTDC_IP_Pause '2'
#define THOST_FTDC_IP_Expired '3'

// Position type.
#define THOST_FTDC_PT_Net '1'
#define THOST_FTDC_PT_Gross '2'

// Position date type.
#define THOST_FTDC_PDT_UseHistory '1'
#define THOST_FTDC_PDT_NoUseHistory '2'

// Close deal type.
#define THOST_FTDC_CDT_Normal '0'
#define THOST_FTDC_CDT_SpecFirst '1'

// Mortgage fund use range.
#define THOST_FTDC_MFUR_None '0'
#define THOST_FTDC_MFUR_Margin '1'
#define THOST_FTDC_MFUR_All '2'

// Largest margin side algorithm.
#define THOST_FTDC_MMSA_NO '0'
#define THOST_FTDC_MMSA_YES '1'

// Options type.
#define THOST_FTDC_CP_CallOptions '1'
#define THOST_FTDC_CP_PutOptions '2'

// Combination type.
#define THOST_FTDC_COMBT_Future '0'
#define THOST_FTDC_COMBT_BUL '1'
#define THOST_FTDC_COMBT_BER '2'
#define THOST_FTDC_COMBT_STD '3'
#define THOST_FTDC_COMBT_STG '4'
#define THOST_FTDC_COMBT_PRT '5'
#define THOST_FTDC_COMBT_CLD '6'

// Open-limit and order-frequency control level.
#define THOST_FTDC_OLCL_None '0'
#define THOST_FTDC_OLCL_Product '1'
#define THOST_FTDC_OLCL_Platform '2'
#define THOST_FTDC_OFCL_None '0'
#define THOST_FTDC_OFCL_Product '1'
#define THOST_FTDC_OFCL_Platform '2'

// Instrument trading status.
#define THOST_FTDC_IS_BeforeTrading '0'
#define THOST_FTDC_IS_NoTrading '1'
#define THOST_FTDC_IS_Continous '2'
#define THOST_FTDC_IS_AuctionOrdering '3'
#define THOST_FTDC_IS_AuctionBalance '4'
#define THOST_FTDC_IS_AuctionMatch '5'
#define THOST_FTDC_IS_Closed '6'

// Reason for entering a trading status.
#define THOST_FTDC_IER_Automatic '1'
#define THOST_FTDC_IER_Manual '2'
#define THOST_FTDC_IER_Fuse '3'

// App type.
#define THOST_FTDC_APP_TYPE_Investor '1'
#define THOST_FTDC_APP_TYPE_InvestorRelay '2'
#define THOST_FTDC_APP_TYPE_OperatorRelay '3'
#define THOST_FTDC_APP_TYPE_UnKnown '4'

// Resume type of the private and public topics.
enum THOST_TE_RESUME_TYPE {
  THOST_TERT_RESTART = 0,
  THOST_TERT_RESUME,
  THOST_TERT_QUICK,
  THOST_TERT_NONE
};
