// The exported engine object. It holds only the engine it acts on: the
// library's one engine, so every object acts on the same state.
//
// The class below is the engine's one table of operations: one line per
// slot, in slot order, each calling the one definition of that operation
// (slots.h). An operation without a definition fails the link.
#include "OstrevinService/service/object/service_object.h"

#include <algorithm>
#include <cstring>

#include "OstrevinService/core/settings.h"
#include "OstrevinService/service/object/engine.h"
#include "OstrevinService/service/slots.h"
#include "common/codepage.h"
#include "ostrevin/ostrevin_service.h"

namespace ostrevin {

namespace {

// GetVersion hands out this very pointer, so the text needs no freeing and stays valid while the
// library is loaded. The tests compare it in full, both through slot 30 and through the loaded
// library.
constexpr const char* kVersion = "QVAPI:V2026.04.1288";

// Stores the six flags one after another, so a thread reading the settings meanwhile may find some
// new and some old. The result is 0 for any combination.
int SetStorageOptions(Settings& s, bool ticks, bool sec5, bool min1, bool min5, bool day, bool marketCacheDb) {
  s.storeTicks = ticks;
  s.storeSec5 = sec5;
  s.storeMin1 = min1;
  s.storeMin5 = min5;
  s.storeDay = day;
  s.storeMarketCacheDb = marketCacheDb;
  return 0;
}

// A copy: the API's own text goes away when the API is released.
const char* CopyOfTradingDay(ConnectionState& connection) {
  // One buffer for each thread: callers on different threads don't disturb each other, but the
  // next call on the same thread, through any object, overwrites the text returned before.
  thread_local char day[16];
  const char* t = slot::MdApiTradingDay(connection);
  // At most 15 characters are taken, which leaves room for the terminator. An eight-digit day
  // gives n = 8 and the terminator lands in day[8]; a null day gives n = 0 and so an empty string,
  // never a null result.
  size_t n = t ? strnlen(t, sizeof day - 1) : 0;
  // memcpy must not be given a null pointer even for zero bytes, hence the empty literal.
  std::memcpy(day, t ? t : "", n);
  day[n] = '\0';
  return day;
}

// Unlike the trading day, the API's version text is passed on without a copy. When there is none,
// the host gets a fallback text in GBK instead of null.
const char* CtpApiVersion(ConnectionState& connection) {
  const char* v = slot::MdApiVersion(connection);
  return v ? v : GbkLiteral("未知");
}

// Hosts may call by table position, as the slot tests do, so the position of an operation is part
// of the interface. Counting from Reserved0 as 0, GetTradingDay is 15 and GetVersion is 30.
class ServiceObject final : public OstrevinService {
 public:
  explicit ServiceObject(Engine& engine) : engine_(engine) {}
  Engine& engine() { return engine_; }

  void Reserved0() override {}
  void Reserved1() override {}
  // The 0 says only that the request was handed on, not that a service started.
  int SetShareServices(bool http, bool tcp) override { slot::SetShareServices(engine_.share(), http, tcp); return 0; }
  // The qualified name is needed: inside the class, the plain name finds this member, which hides
  // the free function.
  int SetStorageOptions(bool t, bool s5, bool m1, bool m5, bool d, bool mc) override { return ostrevin::SetStorageOptions(engine_.state().settings, t, s5, m1, m5, d, mc); }
  // Only the upper end is limited: 120 is stored as 60, while 0 and negative values such as -5 are
  // stored as given.
  void SetTickFlushSeconds(int seconds) override { engine_.state().settings.tickFlushSeconds = std::min(seconds, 60); }
  void SetTickFullMode(bool on) override { engine_.state().settings.tickFullMode = on; }
  void SetKlineFlushSeconds(int seconds) override { engine_.state().settings.klineFlushSeconds = std::min(seconds, 60); }
  void SetFileLog(bool on) override { engine_.state().settings.fileLog = on; }
  int Init(const char* flowPath, const char* dataPath, HostCallback callback) override { return slot::Init(engine_.connection(), flowPath, dataPath, callback); }
  // Connecting and reconnecting also take the engine's snapshot sink, which is built on its base
  // database.
  int ConnectMarket(const char* front, bool simulated) override { return slot::ConnectMarket(engine_.connection(), engine_.snapshotSink(), front, simulated); }
  int ReconnectMarket(const char* front, bool simulated) override { return slot::ReconnectMarket(engine_.connection(), engine_.snapshotSink(), front, simulated); }
  int DisconnectMarket() override { return slot::DisconnectMarket(engine_.connection()); }
  int Subscribe(char** ids, int count, bool cacheAll) override { return slot::Subscribe(engine_.connection(), ids, count, cacheAll); }
  int Unsubscribe(char** ids, int count) override { return slot::Unsubscribe(engine_.connection(), ids, count); }
  void SetMarketFront(const char* front) override { slot::SetMarketFront(engine_.connection(), front); }
  const char* GetTradingDay() override { return CopyOfTradingDay(engine_.connection()); }
  int ConnectTrade(const char* f, const char* a, const char* c, const char* b, const char* u, const char* p) override { return slot::ConnectTrade(engine_.trader(), f, a, c, b, u, p); }
  int LoginTrade(const char* password, bool ignoreStatus) override { return slot::LoginTrade(engine_.trader(), password, ignoreStatus); }
  int LogoutTrade() override { return slot::LogoutTrade(engine_.trader()); }
  int QueryExchanges() override { return slot::QueryExchanges(engine_.trader()); }
  int QueryProducts(bool all) override { return slot::QueryProducts(engine_.trader(), all); }
  int QueryInstruments(bool withOptions) override { return slot::QueryInstruments(engine_.trader(), withOptions); }
  int QueryDepthMarketData(const char* id) override { return slot::QueryDepthMarketData(engine_.trader(), id); }
  // The damaged-file record passed here is the one the sharing services' queries use too, so both
  // report into the same place.
  int Query(char** o, const char* t, const char* i, const char* p, const char* e, int n, bool a, bool j) override { return slot::Query(engine_.querySources(), engine_.damagedFiles(), o, t, i, p, e, n, a, j); }
  const char* GetMainContracts(int kind) override { return slot::GetMainContracts(engine_.baseDb(), kind); }
  const char* GetProductInstruments(const char* products) override { return slot::GetProductInstruments(engine_.baseDb(), products); }
  const char* GetNightProducts() override { return slot::GetNightProducts(engine_.baseDb()); }
  const char* GetNightInstruments() override { return slot::GetNightInstruments(engine_.baseDb()); }
  const char* GetNightMainContracts(int kind) override { return slot::GetNightMainContracts(engine_.baseDb(), kind); }
  const char* GetCtpApiVersion() override { return CtpApiVersion(engine_.connection()); }
  const char* GetVersion() override { return kVersion; }
  void Reserved31() override {}
  void Reserved32() override {}
  void Reserved33() override {}
  int TestDataCenter(const char* address, const char* instrument, const char* day) override { return slot::TestDataCenter(engine_.dataCentre(), address, instrument, day); }
  void BroadcastMessage(const char* text) override { slot::BroadcastMessage(engine_.share(), text); }
  void SetHttpKey(const char* key) override { slot::SetHttpKey(engine_.share(), key); }
  // The running import is tracked in the engine's tasks, not in the object: a second import is
  // refused with -2 even when another object started the first.
  int ImportTdxKlines(const char* path, bool day, bool min1, bool min5) override { return slot::ImportTdxKlines(engine_.tasks(), path, day, min1, min5); }
  int UpdateMainContracts() override { return slot::UpdateMainContracts(engine_.tasks(), engine_.baseDb()); }
  int UpdateNightProducts() override { return slot::UpdateNightProducts(engine_.tasks(), engine_.baseDb()); }
  void SetCacheInstruments(const char* list) override { slot::SetCacheInstruments(engine_.connection(), list); }
  void Reserved41() override {}

 private:
  // Not owned: deleting an object leaves the engine and the other objects on it untouched.
  Engine& engine_;
};

}  // namespace

// The exchange lookup is one for the whole process, so making an object on a second engine turns
// the instrument keys to that engine's index. The caller frees the result with
// DeleteServiceObject.
OstrevinService* NewServiceObject(Engine& engine) {
  // As before any object's first operation: the keys find exchanges in the
  // engine's instrument index.
  engine.InstallExchangeLookup();
  return new ServiceObject(engine);
}

// Deletes as the concrete class, so nothing depends on the interface having a virtual destructor.
// A null object is ignored; any other must come from NewServiceObject, as the cast checks nothing.
void DeleteServiceObject(OstrevinService* object) { delete static_cast<ServiceObject*>(object); }

Engine& EngineOf(OstrevinService* object) { return static_cast<ServiceObject*>(object)->engine(); }

}  // namespace ostrevin
