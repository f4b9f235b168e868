// HTTP queries of every type at once on real sources: an engine that
// collected from the simulated fronts, then stopped, answers 16 clients
// asking all 24 types together with the very bytes it gives one request at a
// time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/service/object/engine.h"
#include "OstrevinService/service/object/service_object.h"
#include "OstrevinService/service/share/http_service.h"
#include "OstrevinService/service/share/share_test_client.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "common/codepage.h"
#include "ctp/sim_front.h"
#include "ostrevin/ostrevin_service.h"

// Objects from this factory are handed back through DeleteDataClass, as the test does in its last
// step.
extern "C" OstrevinService* CreateDataClass();
extern "C" void DeleteDataClass(OstrevinService* object);

namespace ostrevin {
namespace {

using testing::RecordedEvent;

// Sends one request on a connection of its own and returns the whole reply, head included. A
// failed dial gives an empty string, which can never equal an expected reply and so counts as a
// difference.
std::string Reply(uint16_t port, const std::string& query) {
  int fd = testing::Dial(port);
  if (fd < 0) return std::string();
  testing::SendText(fd, "GET /?" + query + " HTTP/1.1\r\n\r\n");
  std::string reply = testing::ReadToEnd(fd, 30000);
  close(fd);
  return reply;
}

// Global because the event handler below captures nothing and reaches the engine through it.
OstrevinService* g_engine = nullptr;

// Works in three phases: collect until bars are on disk, stop the market data and record a settled
// reply for each query, then compare the replies to 16 parallel clients with that record.
TEST(ShareConcurrency, SixteenClientsGetTheBytesOfOneAtATime) {
  testing::TempDir dir;
  testing::RecordingHost host;
  simfront::SimFrontConfig c;
  c.push_rate = 20;
  c.start_time = "09:00:59";  // the pushes cross 09:01:00, so minute bars close
  // Short flush and wait times bring the collected data to disk within the polling loops below.
  // They are set before Init.
  WorkerTimings w;
  w.tickFlushMs = 100;
  w.tickWaitMs = 50;
  w.klineFlushMs = 100;
  w.sec5WaitMs = 50;
  simfront::SimFront front(c);
  std::string error;
  ASSERT_TRUE(front.Start(&error)) << error;

  g_engine = CreateDataClass();
  SetWorkerTimingsForTest(EngineOf(g_engine).state().live, w);
  std::filesystem::create_directories(dir.Join("ApiConData"));
  g_engine->SetStorageOptions(true, true, true, true, true, true);
  g_engine->SetTickFlushSeconds(1);
  g_engine->SetKlineFlushSeconds(1);
  ASSERT_GT(g_engine->Init(dir.Join("ApiConData").c_str(), dir.Join("data").c_str(), host.callback()), 0);
  // The login is sent from the connect event, so the handler must be in place before ConnectTrade;
  // otherwise the event could pass unanswered and the wait for the login would fail.
  host.onEvent = [](const RecordedEvent& e) {
    if (e.code == EventTdFrontConnected && e.a == 1) g_engine->LoginTrade("simnow", true);
  };
  ASSERT_EQ(g_engine->ConnectTrade(front.td_address().c_str(), "simnow_client_test", "0000000000000000", "9999",
                                   "000001", dir.Join("ApiConData/").c_str()),
            0);
  ASSERT_TRUE(host.WaitForCount(EventTdLogin, 1));
  g_engine->QueryExchanges();
  g_engine->QueryProducts(false);
  g_engine->QueryInstruments(false);
  // Log texts reach the host in the ANSI code page, so the UTF-8 literal is converted before the
  // search.
  ASSERT_TRUE(host.WaitFor([](const std::vector<RecordedEvent>& events) {
    for (const RecordedEvent& e : events)
      if (e.code == EventLogText && e.text.find(Utf8ToAnsi("合约索引构建完成")) != std::string::npos) return true;
    return false;
  }, 10000));
  ASSERT_EQ(g_engine->ConnectMarket(front.md_address().c_str(), true), 0);
  ASSERT_TRUE(host.WaitFor([](const std::vector<RecordedEvent>& ev) {
    for (const auto& e : ev)
      if (e.code == EventMdLogin && e.a == 1) return true;
    return false;
  }));
  std::vector<std::string> ids = {"rb2505", "SR505", "au2506"};
  // Subscribe takes an array of char pointers. These point into the strings of ids, which must
  // stay unchanged while they are in use.
  std::vector<char*> p;
  for (std::string& id : ids) p.push_back(id.data());
  ASSERT_EQ(g_engine->Subscribe(p.data(), static_cast<int>(p.size()), true), 0);

  // Port 0 lets the system choose a free port. The endpoint has to be set before SetShareServices
  // starts the service, and the real port is read back afterwards.
  SetHttpEndpoint(EngineOf(g_engine).share().http(), testing::kLoopback, 0);
  g_engine->SetHttpKey("c-key");
  g_engine->SetShareServices(true, false);
  ASSERT_TRUE(HttpServiceRunning(EngineOf(g_engine).share().http()));
  const uint16_t port = HttpServicePort(EngineOf(g_engine).share().http());

  // The order matters: the wait below picks queries by position, 4 for GetSec5Tradays, 19 for
  // Sec5Kline and 20 for Min1Kline. An entry inserted before these shifts them.
  const std::vector<std::string> queries = {
      "type=Exchanges", "type=Products&Exchange=SHFE", "type=Instruments&Product=rb",
      "type=GetTickTradays&InstrumentID=rb2505", "type=GetSec5Tradays&InstrumentID=rb2505",
      "type=MarketCache", "type=ApiMarketCache&InstrumentID=rb2505,SR505,au2506",
      "type=GetTickTradayIns&TradingDay=20250102", "type=GetSec5TradayIns&TradingDay=20250102",
      "type=GetMainIns", "type=GetSubMainIns", "type=GetNightProduct", "type=GetSubscribedSymbol",
      "type=GetTickDirTraday", "type=GetSec5DirTraday", "type=GetCacheMin1Ins", "type=GetCacheMin5Ins",
      "type=GetCacheDayIns", "type=Ticks&InstrumentID=rb2505&TradingDay=20250102",
      "type=Sec5Kline&InstrumentID=rb2505&TradingDay=20250102",
      "type=Min1Kline&InstrumentID=rb2505&TradingDay=20250102",
      "type=Min5Kline&InstrumentID=rb2505&TradingDay=20250102", "type=DayKline&InstrumentID=rb2505",
      "type=TimeMinLine&InstrumentID=rb2505&TradingDay=20250102"};
  auto full = [](const std::string& q) { return q + "&Key=c-key"; };
  // Collect until 5-second and minute bars are on disk, then stop.
  auto hasData = [&](size_t i) { return Reply(port, full(queries[i])).compare(84, 2, "[\n") == 0; };
  // Polls at most 400 times with 50 ms pauses, so 20 seconds plus the time of the requests.
  // Running out does not fail here; missing data shows up in the withData count.
  for (int i = 0; i < 400 && !(hasData(19) && hasData(20) && hasData(4)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Without this, new quotes would keep changing the replies and there would be no fixed bytes to
  // compare with.
  g_engine->DisconnectMarket();

  auto oneAtATime = [&] {
    std::vector<std::string> out;
    for (const std::string& q : queries) out.push_back(Reply(port, full(q)));
    return out;
  };
  // The writers put what they still hold on disk shortly after the stop: the
  // comparison counts once two passes in a row agree.
  std::vector<std::string> expected = oneAtATime();
  // Each pass replaces the expected replies until two passes match. After 50 passes without a
  // match the last one stands.
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::vector<std::string> again = oneAtATime();
    if (again == expected) break;
    expected = again;
  }
  size_t withData = 0;
  for (size_t i = 0; i < queries.size(); ++i) {
    // Something must follow the 84-byte head. The check also keeps the start position of the
    // compare below inside the string.
    ASSERT_GT(expected[i].size(), 84u) << queries[i];
    // A body opening with "[\n" is an array with data, and the comparison adds 1 for it and 0
    // otherwise.
    withData += expected[i].compare(84, 2, "[\n") == 0;
  }
  // 24 queries less GetMainIns, GetSubMainIns and GetNightProduct leave 21.
  EXPECT_GE(withData, 21u);  // all but the main-contract and night lists nobody made

  constexpr int kClients = 16;
  constexpr int kRounds = 3;
  // Written by all client threads, hence atomic; queries and expected are only read while the
  // clients run.
  std::atomic<int> same{0}, differ{0};
  std::vector<std::thread> clients;
  for (int k = 0; k < kClients; ++k) {
    // k is captured by value because the loop changes it while the thread runs. The rest is
    // captured by reference, which holds because the threads are joined before the test ends.
    clients.emplace_back([&, k] {
      // Each client walks the types from its own starting point, so every
      // type meets every other one.
      for (int round = 0; round < kRounds; ++round)
        for (size_t j = 0; j < queries.size(); ++j) {
          // Client 3 starts at query 3 and wraps round: at j = 21 the index is (21 + 3) % 24 = 0.
          size_t i = (j + static_cast<size_t>(k)) % queries.size();
          if (Reply(port, full(queries[i])) == expected[i])
            ++same;
          else
            ++differ;
        }
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(differ, 0);
  // 16 clients times 3 rounds times 24 queries make 1152 replies. Together with differ at 0 this
  // proves that no request was skipped.
  EXPECT_EQ(same, kClients * kRounds * static_cast<int>(queries.size()));

  DeleteDataClass(g_engine);
  g_engine = nullptr;
}

}  // namespace
}  // namespace ostrevin
