// A collecting engine with its HTTP service on, for bench/http_vs_nginx.sh:
// reference data downloaded from the simulated trader front, every future
// subscribed on its market-data front (50 pushes a second each) and cached
// in MarketCache. Prints "ready <port>" once MarketCache, ApiMarketCache
// and GetSubscribedSymbol all answer, then serves until stdin closes.
//
// Usage: http_bench_server <port> <key> [pushes per second]
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/service/object/engine.h"
#include "OstrevinService/service/object/service_object.h"
#include "OstrevinService/service/share/http_service.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "ctp/sim_front.h"
#include "ostrevin/host_callback.h"
#include "ostrevin/ostrevin_service.h"
#include "ostrevin/reference_records.h"

// Brings an engine up against a simulated front stage by stage, then leaves its HTTP service
// answering until standard input ends. The order matters: trader login, reference data,
// market-data login, subscription, full caches, and only then HTTP. Results arrive after the calls
// that ask for them, so main waits between stages, polling either the login counters that Host
// raises or the record counts from Query. A stage that fails or times out prints a message and
// exits with 1.
extern "C" OstrevinService* CreateDataClass();
extern "C" void DeleteDataClass(OstrevinService* object);

namespace {

// Global because Host is a plain function and captures nothing; it must be set before Init hands
// Host to the engine, since Host logs in through it.
OstrevinService* g_engine = nullptr;
std::atomic<int> g_tdLogins{0};
std::atomic<int> g_mdLogins{0};

int Host(int code, int, intptr_t a, intptr_t) {
  if (code == EventTdFrontConnected && a == 1) g_engine->LoginTrade("simnow", true);
  if (code == EventTdLogin) ++g_tdLogins;
  if (code == EventMdLogin && a == 1) ++g_mdLogins;
  return 0;
}

template <typename Pred>
bool WaitUntil(Pred pred, int ms) {
  // Counts the 50 ms sleeps and not the time pred itself takes, so the real wait can be longer.
  // For 10000 ms that is up to 200 sleeps, and the call after the loop catches a condition met
  // during the last one.
  for (int waited = 0; waited < ms; waited += 50) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pred();
}

// Records of a non-JSON query (0 when none).
int Records(const char* type) {
  char* out = nullptr;
  return g_engine->Query(&out, type, "", "", "", 0, false, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <port> <key> [pushes per second]\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const double rate = argc > 3 ? std::atof(argv[3]) : 50.0;
  ostrevin::testing::TempDir dir;
  ostrevin::simfront::SimFrontConfig config;
  config.push_rate = rate;
  ostrevin::simfront::SimFront front(config);
  std::string error;
  if (!front.Start(&error)) {
    std::fprintf(stderr, "simulated front: %s\n", error.c_str());
    return 1;
  }
  g_engine = CreateDataClass();
  std::filesystem::create_directories(dir.Join("ApiConData"));
  g_engine->SetStorageOptions(true, true, true, true, true, true);
  // The chain stops at the first failure, so the trader connection is tried only after Init
  // returns a positive value, and the login wait begins only if ConnectTrade returns 0.
  if (g_engine->Init(dir.Join("ApiConData").c_str(), dir.Join("data").c_str(), &Host) <= 0 ||
      g_engine->ConnectTrade(front.td_address().c_str(), "simnow_client_test", "0000000000000000",
                             "9999", "000001", dir.Join("ApiConData/").c_str()) != 0 ||
      !WaitUntil([] { return g_tdLogins > 0; }, 10000)) {
    std::fprintf(stderr, "trader login failed\n");
    return 1;
  }
  g_engine->QueryExchanges();
  g_engine->QueryProducts(false);
  g_engine->QueryInstruments(false);
  if (!WaitUntil([] { return Records("Instruments") > 0; }, 20000)) {
    std::fprintf(stderr, "no instruments downloaded\n");
    return 1;
  }
  char* out = nullptr;
  int n = g_engine->Query(&out, "Instruments", "", "", "", 0, false, false);
  std::vector<std::string> ids;
  for (int i = 0; i < n; ++i) {
    const InstrumentRecord* r = reinterpret_cast<const InstrumentRecord*>(out) + i;
    // strnlen stops at the field's size, so an ID that fills the field without a terminator is
    // still read within bounds.
    ids.emplace_back(r->InstrumentID, strnlen(r->InstrumentID, sizeof r->InstrumentID));
  }
  if (g_engine->ConnectMarket(front.md_address().c_str(), true) != 0 ||
      !WaitUntil([] { return g_mdLogins > 0; }, 10000)) {
    std::fprintf(stderr, "market-data login failed\n");
    return 1;
  }
  std::vector<char*> p;
  // These pointers lead into the strings of ids, which must stay unchanged while Subscribe reads
  // them.
  for (std::string& id : ids) p.push_back(id.data());
  g_engine->Subscribe(p.data(), static_cast<int>(p.size()), true);
  // The two caches need at least as many records as there are instruments, while one subscribed
  // symbol is enough for the third query.
  if (!WaitUntil([&] {
        return Records("MarketCache") >= static_cast<int>(ids.size()) &&
               Records("APIMarketCache") >= static_cast<int>(ids.size()) &&
               Records("GetSubscribedSymbol") > 0;
      }, 60000)) {
    std::fprintf(stderr, "caches did not fill\n");
    return 1;
  }
  ostrevin::HttpService& http = ostrevin::EngineOf(g_engine).share().http();
  // The address is loopback, so only this machine can reach the service. Endpoint and key are both
  // set before the service is switched on.
  ostrevin::SetHttpEndpoint(http, 0x7F000001, static_cast<uint16_t>(port));
  g_engine->SetHttpKey(argv[2]);
  g_engine->SetShareServices(true, false);
  if (!ostrevin::HttpServiceRunning(http)) {
    std::fprintf(stderr, "HTTP service did not start on port %d\n", port);
    return 1;
  }
  std::printf("ready %u %zu instruments\n", ostrevin::HttpServicePort(http), ids.size());
  // Output to a pipe is buffered in blocks, so without the flush a script waiting for the ready
  // line would not see it yet.
  std::fflush(stdout);
  char sink[256];
  // Blocks until input ends or fails and discards what it reads; the engine is deleted only after
  // that.
  while (read(0, sink, sizeof sink) > 0) {
  }
  DeleteDataClass(g_engine);
  return 0;
}
