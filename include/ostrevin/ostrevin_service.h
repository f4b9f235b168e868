// The engine object a host reaches through CreateDataClass. The host calls
// the operations through the object's table of virtual operations, so their
// order is the interface: never add, remove or reorder one. There is no
// virtual destructor on purpose (it would take slots); delete the object only
// with DeleteDataClass.
//
// Texts are GBK and owned by the caller on the way in; texts returned stay
// owned by the library (see each operation) and must be copied at once.
#pragma once

#include <cstdint>

#include "ostrevin/host_callback.h"

// Gives a host one abstract object whose calls are bound by position in the virtual table, plus
// two functions to make and destroy it. The number after each operation is its zero-based slot:
// with 8-byte pointers, Init in slot 8 sits 64 bytes into the table. Answers come back through
// return values and Query's out argument, or as HostEventCode events through the callback given to
// Init. Trading takes two steps, ConnectTrade and then LoginTrade, which alone carries the
// password.
class OstrevinService {
 public:
  // Placeholders are pure virtual too, so a concrete engine must define them before it can be
  // instantiated. These two keep SetShareServices at slot 2.
  virtual void Reserved0() = 0;                                            // 0
  virtual void Reserved1() = 0;                                            // 1
  virtual int SetShareServices(bool http, bool tcp) = 0;                   // 2
  virtual int SetStorageOptions(bool ticks, bool sec5, bool min1, bool min5, bool day,
                                bool marketCacheDb) = 0;                   // 3
  virtual void SetTickFlushSeconds(int seconds) = 0;                       // 4
  virtual void SetTickFullMode(bool on) = 0;                               // 5
  virtual void SetKlineFlushSeconds(int seconds) = 0;                      // 6
  virtual void SetFileLog(bool on) = 0;                                    // 7
  // HostCallback has no context argument, so a host that needs its own state in the callback must
  // keep it reachable from there and guard it against overlapping calls.
  virtual int Init(const char* flowPath, const char* dataPath, HostCallback callback) = 0;  // 8
  virtual int ConnectMarket(const char* front, bool simulated) = 0;       // 9
  virtual int ReconnectMarket(const char* front, bool simulated) = 0;     // 10
  virtual int DisconnectMarket() = 0;                                      // 11
  virtual int Subscribe(char** ids, int count, bool cacheAll) = 0;        // 12
  virtual int Unsubscribe(char** ids, int count) = 0;                     // 13
  virtual void SetMarketFront(const char* front) = 0;                     // 14
  virtual const char* GetTradingDay() = 0;                                 // 15
  virtual int ConnectTrade(const char* front, const char* appId, const char* authCode,
                           const char* brokerId, const char* userId,
                           const char* flowPath) = 0;                      // 16
  virtual int LoginTrade(const char* password, bool ignoreStatus) = 0;    // 17
  virtual int LogoutTrade() = 0;                                           // 18
  virtual int QueryExchanges() = 0;                                        // 19
  virtual int QueryProducts(bool allProductClasses) = 0;                  // 20
  virtual int QueryInstruments(bool withOptions) = 0;                     // 21
  virtual int QueryDepthMarketData(const char* instrumentId) = 0;         // 22
  // The type is passed as text here, while QueryRequest carries a numeric QueryTypeCode, where 0
  // stands for an unknown name.
  virtual int Query(char** out, const char* type, const char* instruments,
                    const char* products, const char* exchangeOrDay, int count,
                    bool allClasses, bool json) = 0;                       // 23
  virtual const char* GetMainContracts(int kind) = 0;                     // 24
  virtual const char* GetProductInstruments(const char* products) = 0;    // 25
  virtual const char* GetNightProducts() = 0;                              // 26
  virtual const char* GetNightInstruments() = 0;                           // 27
  virtual const char* GetNightMainContracts(int kind) = 0;                // 28
  virtual const char* GetCtpApiVersion() = 0;                              // 29
  virtual const char* GetVersion() = 0;                                    // 30
  // Dropping one of these three would move TestDataCenter to slot 33, and a host calling slot 34
  // would land in BroadcastMessage.
  virtual void Reserved31() = 0;                                           // 31
  virtual void Reserved32() = 0;                                           // 32
  virtual void Reserved33() = 0;                                           // 33
  virtual int TestDataCenter(const char* address, const char* instrument,
                             const char* day) = 0;                         // 34
  virtual void BroadcastMessage(const char* text) = 0;                    // 35
  virtual void SetHttpKey(const char* key) = 0;                           // 36
  virtual int ImportTdxKlines(const char* tdxPath, bool day, bool min1, bool min5) = 0;  // 37
  virtual int UpdateMainContracts() = 0;                                   // 38
  virtual int UpdateNightProducts() = 0;                                   // 39
  virtual void SetCacheInstruments(const char* list) = 0;                 // 40
  virtual void Reserved41() = 0;                                           // 41

 protected:
  // Protected, so a plain delete through an OstrevinService pointer in host code does not compile;
  // derived classes can still be destroyed.
  ~OstrevinService() = default;
};

extern "C" {
// C linkage keeps the symbol name unmangled for lookup by name, and default visibility exports it
// even when the library is built with hidden symbols.
__attribute__((visibility("default"))) OstrevinService* CreateDataClass();
// Takes the interface type, whose destructor is neither public nor virtual, so the implementation
// has to convert back to the concrete class before deleting.
__attribute__((visibility("default"))) void DeleteDataClass(OstrevinService* object);
}
