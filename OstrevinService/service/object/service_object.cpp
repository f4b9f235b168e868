// The exported engine object. All engine state is library-wide, so every
// object forwards to the same operations; the object itself holds nothing.
#include <algorithm>
#include <cstring>

#include "OstrevinService/service/core/host_events.h"
#include "OstrevinService/service/core/settings.h"
#include "OstrevinService/service/slots.h"
#include "common/codepage.h"
#include "ostrevin/ostrevin_service.h"

namespace ostrevin {

namespace {

constexpr const char* kVersion = "QVAPI:V2026.04.1288";

class ServiceObject final : public OstrevinService {
 public:
  void Reserved0() override {}
  void Reserved1() override {}
  int SetShareServices(bool http, bool tcp) override {
    slot::SetShareServices(http, tcp);
    return 0;
  }
  int SetStorageOptions(bool ticks, bool sec5, bool min1, bool min5, bool day, bool marketCacheDb) override {
    Settings& s = EngineSettings();
    s.storeTicks = ticks;
    s.storeSec5 = sec5;
    s.storeMin1 = min1;
    s.storeMin5 = min5;
    s.storeDay = day;
    s.storeMarketCacheDb = marketCacheDb;
    return 0;
  }
  void SetTickFlushSeconds(int seconds) override { EngineSettings().tickFlushSeconds = std::min(seconds, 60); }
  void SetTickFullMode(bool on) override { EngineSettings().tickFullMode = on; }
  void SetKlineFlushSeconds(int seconds) override { EngineSettings().klineFlushSeconds = std::min(seconds, 60); }
  void SetFileLog(bool on) override { EngineSettings().fileLog = on; }
  int Init(const char* flowPath, const char* dataPath, HostCallback callback) override {
    return slot::Init(flowPath, dataPath, callback);
  }
  int ConnectMarket(const char* front, bool simulated) override { return slot::ConnectMarket(front, simulated); }
  int ReconnectMarket(const char* front, bool simulated) override { return slot::ReconnectMarket(front, simulated); }
  int DisconnectMarket() override { return slot::DisconnectMarket(); }
  int Subscribe(char** ids, int count, bool cacheAll) override { return slot::Subscribe(ids, count, cacheAll); }
  int Unsubscribe(char** ids, int count) override { return slot::Unsubscribe(ids, count); }
  void SetMarketFront(const char* front) override { slot::SetMarketFront(front); }
  const char* GetTradingDay() override {
    // A copy: the API's own text goes away when the API is released.
    thread_local char day[16];
    const char* t = slot::MdApiTradingDay();
    size_t n = t ? strnlen(t, sizeof day - 1) : 0;
    std::memcpy(day, t ? t : "", n);
    day[n] = '\0';
    return day;
  }
  int ConnectTrade(const char* front, const char* appId, const char* authCode, const char* brokerId,
                   const char* userId, const char* flowPath) override {
    return slot::ConnectTrade(front, appId, authCode, brokerId, userId, flowPath);
  }
  int LoginTrade(const char* password, bool ignoreStatus) override { return slot::LoginTrade(password, ignoreStatus); }
  int LogoutTrade() override { return slot::LogoutTrade(); }
  int QueryExchanges() override { return slot::QueryExchanges(); }
  int QueryProducts(bool all) override { return slot::QueryProducts(all); }
  int QueryInstruments(bool withOptions) override { return slot::QueryInstruments(withOptions); }
  int QueryDepthMarketData(const char* id) override { return slot::QueryDepthMarketData(id); }
  int Query(char** out, const char* type, const char* instruments, const char* products, const char* exchangeOrDay,
            int count, bool allClasses, bool json) override {
    return slot::Query(out, type, instruments, products, exchangeOrDay, count, allClasses, json);
  }
  const char* GetMainContracts(int kind) override { return slot::GetMainContracts(kind); }
  const char* GetProductInstruments(const char* products) override { return slot::GetProductInstruments(products); }
  const char* GetNightProducts() override { return slot::GetNightProducts(); }
  const char* GetNightInstruments() override { return slot::GetNightInstruments(); }
  const char* GetNightMainContracts(int kind) override { return slot::GetNightMainContracts(kind); }
  const char* GetCtpApiVersion() override {
    const char* v = slot::MdApiVersion();
    return v ? v : GbkLiteral("未知");
  }
  const char* GetVersion() override { return kVersion; }
  void Reserved31() override {}
  void Reserved32() override {}
  void Reserved33() override {}
  int TestDataCenter(const char* address, const char* instrument, const char* day) override {
    return slot::TestDataCenter(address, instrument, day);
  }
  void BroadcastMessage(const char* text) override { slot::BroadcastMessage(text); }
  void SetHttpKey(const char* key) override { slot::SetHttpKey(key); }
  int ImportTdxKlines(const char* path, bool day, bool min1, bool min5) override {
    return slot::ImportTdxKlines(path, day, min1, min5);
  }
  int UpdateMainContracts() override { return slot::UpdateMainContracts(); }
  int UpdateNightProducts() override { return slot::UpdateNightProducts(); }
  void SetCacheInstruments(const char* list) override { slot::SetCacheInstruments(list); }
  void Reserved41() override {}
};

}  // namespace

// Tears the engine down in the order that loses nothing: quotes stop and
// every buffered record reaches the files and MarketCache, and the trader
// client and background tasks (which write reference rows, main contracts
// and night flags) stop, before the database is saved; then the remaining
// threads are stopped and joined, and the host is never called again.
void ShutdownEngine() {
  slot::StopMarketData();
  slot::StopTrader();
  slot::StopBackgroundTasks();
  slot::SaveBaseDatabase();
  StopEventDispatcher();
  slot::StopShareServices();
  slot::StopDataCenterClient();
  SetHostCallback(nullptr);
}

}  // namespace ostrevin

extern "C" OstrevinService* CreateDataClass() { return new ostrevin::ServiceObject(); }

extern "C" void DeleteDataClass(OstrevinService* object) {
  if (!object) return;
  ostrevin::ShutdownEngine();
  delete static_cast<ostrevin::ServiceObject*>(object);
}
