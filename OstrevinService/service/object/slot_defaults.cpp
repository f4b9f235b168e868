// Do-nothing defaults for the operations of the engine object. Each is weak:
// the module that implements an operation defines it again and wins.
#include "OstrevinService/service/slots.h"

// A strong definition replaces a weak one at link time only if both have the same mangled name.
// Parameter types are part of that name, so a definition with other parameters is a separate
// overload and leaves the default in place.
#define WEAK __attribute__((weak))

namespace ostrevin::slot {

WEAK int SetShareServices(bool, bool) { return 0; }
WEAK void BroadcastMessage(const char*) {}
WEAK void SetHttpKey(const char*) {}
WEAK int TestDataCenter(const char*, const char*, const char*) { return -1; }

WEAK int Init(const char*, const char*, HostCallback) { return -1; }
WEAK int ConnectMarket(const char*, bool) { return -1; }
// Returns -2 where ConnectMarket returns -1, so a test for -1 alone misses it.
WEAK int ReconnectMarket(const char*, bool) { return -2; }
WEAK int DisconnectMarket() { return -1; }
WEAK int Subscribe(char**, int, bool) { return 0; }
WEAK int Unsubscribe(char**, int) { return 0; }
WEAK void SetMarketFront(const char*) {}
WEAK void SetCacheInstruments(const char*) {}
// Null, unlike the empty text of the list getters below, so a caller must check before reading it.
WEAK const char* MdApiTradingDay() { return nullptr; }
WEAK const char* MdApiVersion() { return nullptr; }

WEAK int ConnectTrade(const char*, const char*, const char*, const char*, const char*, const char*) { return -1; }
WEAK int LoginTrade(const char*, bool) { return -1; }
WEAK int LogoutTrade() { return -1; }
WEAK int QueryExchanges() { return -1; }
WEAK int QueryProducts(bool) { return -1; }
WEAK int QueryInstruments(bool) { return -1; }
WEAK int QueryDepthMarketData(const char*) { return -1; }

WEAK int Query(char** out, const char*, const char*, const char*, const char*, int, bool, bool) {
  // Clears the caller's pointer before -1 is returned, so no stale address is left to read; a null
  // out is accepted.
  if (out) *out = nullptr;
  return -1;
}

// A string literal lives as long as the program, so the pointer stays valid and must not be freed.
WEAK const char* GetMainContracts(int) { return ""; }
WEAK const char* GetProductInstruments(const char*) { return ""; }
WEAK const char* GetNightProducts() { return ""; }
WEAK const char* GetNightInstruments() { return ""; }
WEAK const char* GetNightMainContracts(int) { return ""; }
WEAK int ImportTdxKlines(const char*, bool, bool, bool) { return -1; }
WEAK int UpdateMainContracts() { return 0; }
WEAK int UpdateNightProducts() { return 0; }

WEAK void StopMarketData() {}
WEAK void SaveBaseDatabase() {}
WEAK void StopTrader() {}
WEAK void StopBackgroundTasks() {}
WEAK void StopShareServices() {}
WEAK void StopDataCenterClient() {}

}  // namespace ostrevin::slot
