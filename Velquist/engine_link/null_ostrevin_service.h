// The engine's stand-in when libOstrevin.so, its factory or its object is
// missing: every operation does nothing; integers are 0, texts "", Query
// sets *out to null. The program runs on as if the engine had nothing.
#pragma once

#include "ostrevin/ostrevin_service.h"

namespace velquist {

// OstrevinBridge holds one of these as a member and points its atomic engine pointer at it
// whenever no created object is bound. The overrides keep no state, so calls from several threads
// at once cannot disturb each other.
class NullOstrevinService final : public OstrevinService {
 public:
  NullOstrevinService() = default;
  ~NullOstrevinService() = default;

  void Reserved0() override {}
  void Reserved1() override {}
  int SetShareServices(bool, bool) override { return 0; }
  int SetStorageOptions(bool, bool, bool, bool, bool, bool) override { return 0; }
  void SetTickFlushSeconds(int) override {}
  void SetTickFullMode(bool) override {}
  void SetKlineFlushSeconds(int) override {}
  void SetFileLog(bool) override {}
  // The bridge also returns 0 when a path cannot be spelled in GBK, so the result alone does not
  // tell a caller which of the two happened.
  int Init(const char*, const char*, HostCallback) override { return 0; }
  int ConnectMarket(const char*, bool) override { return 0; }
  int ReconnectMarket(const char*, bool) override { return 0; }
  int DisconnectMarket() override { return 0; }
  // OstrevinBridge::Subscribe reads 0 as accepted, so codes subscribed while this object is bound
  // stay registered and are counted as sent.
  int Subscribe(char**, int, bool) override { return 0; }
  int Unsubscribe(char**, int) override { return 0; }
  void SetMarketFront(const char*) override {}
  // A string literal has static storage, so the pointer stays valid after the return and the
  // bridge can copy from it as from a real engine text.
  const char* GetTradingDay() override { return ""; }
  int ConnectTrade(const char*, const char*, const char*, const char*, const char*,
                   const char*) override { return 0; }
  int LoginTrade(const char*, bool) override { return 0; }
  int LogoutTrade() override { return 0; }
  int QueryExchanges() override { return 0; }
  int QueryProducts(bool) override { return 0; }
  int QueryInstruments(bool) override { return 0; }
  int QueryDepthMarketData(const char*) override { return 0; }
  int Query(char** out, const char*, const char*, const char*, const char*, int, bool,
            bool) override {
    // Clearing the pointer keeps a caller from reading a stale answer; a null out is tolerated.
    if (out) *out = nullptr;
    return 0;
  }
  const char* GetMainContracts(int) override { return ""; }
  const char* GetProductInstruments(const char*) override { return ""; }
  const char* GetNightProducts() override { return ""; }
  const char* GetNightInstruments() override { return ""; }
  const char* GetNightMainContracts(int) override { return ""; }
  const char* GetCtpApiVersion() override { return ""; }
  const char* GetVersion() override { return ""; }
  void Reserved31() override {}
  void Reserved32() override {}
  void Reserved33() override {}
  int TestDataCenter(const char*, const char*, const char*) override { return 0; }
  void BroadcastMessage(const char*) override {}
  void SetHttpKey(const char*) override {}
  int ImportTdxKlines(const char*, bool, bool, bool) override { return 0; }
  int UpdateMainContracts() override { return 0; }
  int UpdateNightProducts() override { return 0; }
  void SetCacheInstruments(const char*) override {}
  void Reserved41() override {}
};

}  // namespace velquist
