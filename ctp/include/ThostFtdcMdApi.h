// The CTP market-data API and its callback interface (6.7 series), in the
// published slot order. Declarations of our own for the stand-in.
#pragma once

#include "ThostFtdcUserApiStruct.h"

// Records of calls this system never makes; declared only for the slots.
struct CThostFtdcMulticastInstrumentField;
struct CThostFtdcQryMulticastInstrumentField;
struct CThostFtdcForQuoteRspField;
struct CThostFtdcFensUserInfoField;

#if defined(_WIN32)
#define MD_API_EXPORT __declspec(dllexport)
#else
#define MD_API_EXPORT __attribute__((visibility("default")))
#endif

// Callbacks arrive on the API's own thread, one at a time. Every default is
// empty. No virtual destructor: the slot order is the interface.
class CThostFtdcMdSpi {
 public:
  virtual void OnFrontConnected() {}
  // nReason: 0x1001 read failed, 0x1002 write failed, 0x2001 heartbeat
  // timeout, 0x2002 heartbeat send failed, 0x2003 bad packet received.
  virtual void OnFrontDisconnected(int nReason) { (void)nReason; }
  // nTimeLapse: time since the front was last heard, in milliseconds.
  virtual void OnHeartBeatWarning(int nTimeLapse) { (void)nTimeLapse; }
  virtual void OnRspUserLogin(CThostFtdcRspUserLoginField* pRspUserLogin, CThostFtdcRspInfoField* pRspInfo,
                              int nRequestID, bool bIsLast) {
    (void)pRspUserLogin, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRspUserLogout(CThostFtdcUserLogoutField* pUserLogout, CThostFtdcRspInfoField* pRspInfo,
                               int nRequestID, bool bIsLast) {
    (void)pUserLogout, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRspQryMulticastInstrument(CThostFtdcMulticastInstrumentField* pMulticastInstrument, CThostFtdcRspInfoField* pRspInfo,
                                           int nRequestID, bool bIsLast) {
    (void)pMulticastInstrument, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
    (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRspSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                  CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
    (void)pSpecificInstrument, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRspUnSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                    CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
    (void)pSpecificInstrument, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRspSubForQuoteRsp(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                   CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
    (void)pSpecificInstrument, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRspUnSubForQuoteRsp(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                                     CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) {
    (void)pSpecificInstrument, (void)pRspInfo, (void)nRequestID, (void)bIsLast;
  }
  virtual void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData) { (void)pDepthMarketData; }
  virtual void OnRtnForQuoteRsp(CThostFtdcForQuoteRspField* pForQuoteRsp) { (void)pForQuoteRsp; }
};

class MD_API_EXPORT CThostFtdcMdApi {
 public:
  // pszFlowPath: folder (with its trailing separator) or file prefix for the
  // flow files; its folder must exist, else null is returned.
  static CThostFtdcMdApi* CreateFtdcMdApi(const char* pszFlowPath = "", const bool bIsUsingUdp = false,
                                          const bool bIsMulticast = false, bool bIsProductionMode = true);
  // Version text owned by the library.
  static const char* GetApiVersion();

  // Stops the API and deletes it; no callback arrives after it returns.
  // From inside a callback it takes effect when that callback returns.
  virtual void Release() = 0;
  // Starts connecting to the registered fronts.
  virtual void Init() = 0;
  // Waits until the API is released; returns 0.
  virtual int Join() = 0;
  // Trading day of the last login answer; empty before.
  virtual const char* GetTradingDay() = 0;
  // "tcp://host:port"; several fronts are tried in turn.
  virtual void RegisterFront(char* pszFrontAddress) = 0;
  virtual void RegisterNameServer(char* pszNsAddress) = 0;
  virtual void RegisterFensUserInfo(CThostFtdcFensUserInfoField* pFensUserInfo) = 0;
  virtual void RegisterSpi(CThostFtdcMdSpi* pSpi) = 0;
  // Requests return 0 when sent, -1 when the link is down.
  virtual int SubscribeMarketData(char* ppInstrumentID[], int nCount) = 0;
  virtual int UnSubscribeMarketData(char* ppInstrumentID[], int nCount) = 0;
  virtual int SubscribeForQuoteRsp(char* ppInstrumentID[], int nCount) = 0;
  virtual int UnSubscribeForQuoteRsp(char* ppInstrumentID[], int nCount) = 0;
  virtual int ReqUserLogin(CThostFtdcReqUserLoginField* pReqUserLoginField, int nRequestID) = 0;
  virtual int ReqUserLogout(CThostFtdcUserLogoutField* pUserLogout, int nRequestID) = 0;
  virtual int ReqQryMulticastInstrument(CThostFtdcQryMulticastInstrumentField* pQryMulticastInstrument, int nRequestID) = 0;

 protected:
  ~CThostFtdcMdApi() {}
};
