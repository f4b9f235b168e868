// CustomMdSpi: the CTP market-data adapter. It reports the connection to
// the host, logs in anonymously, resubscribes after a reconnection, turns
// the subscription answers into the subscribed list and queues every pushed
// quote for the consumer. It owns no worker and no run flag, so the
// connection operations and the logout answer may replace or delete it
// while the workers run.
#pragma once

#include "ctp/ctp_api.h"

namespace ostrevin {

struct LiveEngine;

class CustomMdSpi final : public CThostFtdcMdSpi {
 public:
  // engine: what the callbacks report to and queue for; it outlives this.
  explicit CustomMdSpi(LiveEngine& engine) : engine_(engine) {}

  // api: the API this client is registered with (its own callbacks call it).
  void SetApi(CThostFtdcMdApi* api) { api_ = api; }

  void OnFrontConnected() override;
  void OnFrontDisconnected(int nReason) override;
  void OnHeartBeatWarning(int nTimeLapse) override;
  void OnRspUserLogin(CThostFtdcRspUserLoginField* pRspUserLogin, CThostFtdcRspInfoField* pRspInfo,
                      int nRequestID, bool bIsLast) override;
  void OnRspUserLogout(CThostFtdcUserLogoutField* pUserLogout, CThostFtdcRspInfoField* pRspInfo,
                       int nRequestID, bool bIsLast) override;
  void OnRspError(CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override;
  void OnRspSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                          CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override;
  void OnRspUnSubMarketData(CThostFtdcSpecificInstrumentField* pSpecificInstrument,
                            CThostFtdcRspInfoField* pRspInfo, int nRequestID, bool bIsLast) override;
  void OnRtnDepthMarketData(CThostFtdcDepthMarketDataField* pDepthMarketData) override;

 private:
  LiveEngine& engine_;
  CThostFtdcMdApi* api_ = nullptr;
};

}  // namespace ostrevin
