// The CTP trader API and its callback interface (6.7 series), as far as this
// system uses them (reference-data download only), in the published relative
// slot order. Declarations of our own for the stand-in.
#pragma once

#include "ThostFtdcUserApiStruct.h"

struct CThostFtdcFensUserInfoField;

#if defined(_WIN32)
#define TRADER_API_EXPORT __declspec(dllexport)
#else
#define TRADER_API_EXPORT __attribute__((visibility("default")))
#endif

// Callbacks arrive on the API's own thread, one at a time. Every default is
// empty. No virtual destructor: the slot order is the interface.
class CThostFtdcTraderSpi {
 public:
  virtual void OnFrontConnected() {}
  // nReason as for the market-data API.
  virtual void OnFrontDisconnected(int nReason) { (void)nReason; }
  // nTimeLapse: time since the front was last heard, in milliseconds.
  virtual void OnHeartBeatWarning(int nTimeLapse) { (void)nTimeLapse; }
  virtual void OnRspAuthenticate(CThostFtdcRspAuthenticateField* pRspAuthenticateField,
                                 CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
    (void)pRspAuthenticateField, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRspUserLogin(CThostFtdcRspUserLoginField* pRspUserLogin, CThostFtdcRspInfoField* pRspInfo,
                              int nRequestID, bool bIsLast) {
    (void)pRspUserLogin, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRspUserLogout(CThostFtdcUserLogoutField* pUserLogout, CThostFtdcRspInfoField* pRspInfo,
                               int nRequestID, bool bIsLast) {
    (void)pUserLogout, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  // Query answers: one call per row, bIsLast on the last; an empty answer is
  // one call with a null row and bIsLast set.
  virtual void OnRspQryExchange(CThostFtdcExchangeField* pExchange, CThostFtdcRspInfoField* pRspInfo,
                                int nRequestID, bool bIsLast) {
    (void)pExchange, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRspQryProduct(CThostFtdcProductField* pProduct, CThostFtdcRspInfoField* pRspInfo,
                               int nRequestID, bool bIsLast) {
    (void)pProduct, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRspQryInstrument(CThostFtdcInstrumentField* pInstrument, CThostFtdcRspInfoField* pRspInfo,
                                  int nRequestID, bool bIsLast) {
    (void)pInstrument, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRspQryDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData,
                                       CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
    (void)pDepthMarketData, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
    (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRtnInstrumentStatus(CThostFtdcInstrumentStatusField* pInstrumentStatus) {
    (void)pInstrumentStatus;
  }
};

class TRADER_API_EXPORT CThostFtdcTraderApi {
 public:
  // pszFlowPath as for CThostFtdcMdApi::CreateFtdcMdApi.
  static CThostFtdcTraderApi* CreateFtdcTraderApi(const char* pszFlowPath = "", bool bIsProductionMode = true);
  static const char* GetApiVersion();

  // Stops the API and deletes it; no callback arrives after it returns.
  // From inside a callback it takes effect when that callback returns.
  virtual void Release() = 0;
  virtual void Init() = 0;
  virtual int Join() = 0;
  virtual const char* GetTradingDay() = 0;
  virtual void RegisterFront(char* pszFrontAddress) = 0;
  virtual void RegisterNameServer(char* pszNsAddress) = 0;
  virtual void RegisterFensUserInfo(CThostFtdcFensUserInfoField* pFensUserInfo) = 0;
  virtual void RegisterSpi(CThostFtdcTraderSpi* pSpi) = 0;
  virtual void SubscribePrivateTopic(THOST_TE_RESUME_TYPE nResumeType) = 0;
  virtual void SubscribePublicTopic(THOST_TE_RESUME_TYPE nResumeType) = 0;
  // Requests return 0 when sent, -1 when the link is down.
  virtual int ReqAuthenticate(CThostFtdcReqAuthenticateField* pReqAuthenticateField, int nRequestID) = 0;
  virtual int ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID) = 0;
  virtual int ReqUserLogout(CThostFtdcUserLogoutField* pUserLogout, int nRequestID) = 0;
  virtual int ReqQryExchange(CThostFtdcQryExchangeField* pQryExchange, int nRequestID) = 0;
  virtual int ReqQryProduct(CThostFtdcQryProductField* pQryProduct, int nRequestID) = 0;
  virtual int ReqQryInstrument(CThostFtdcQryInstrumentField* pQryInstrument, int nRequestID) = 0;
  virtual int ReqQryDepthMarketData(CThostFtdcQryDepthMarketDataField* pQryDepthMarketData, int nRequestID) = 0;

 protected:
  ~CThostFtdcTraderApi() {}
};
