// The trader client against the simulated trader front over loopback: a
// host that logs in on EventTdFrontConnected downloads the reference data
// into FutureBase.db and rides through a broken link.
#include <gtest/gtest.h>

#include <filesystem>

#include "OstrevinService/service/basedb/basedb_test_support.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/service/trader/trader_state.h"
#include "OstrevinService/service/trader/trader_client.h"
#include "OstrevinService/test_support/test_host_events.h"
#include "ctp/sim_front.h"
#include "ctp/standin_options.h"

namespace ostrevin {
namespace {

using testing::QueryOne;
using testing::RecordedEvent;

// Runs a real State against an in-process front. The host side is a handler on host_ that answers
// the connected event with a login; the tests start the connection and then wait on the recorded
// events, since everything after ConnectTrade happens on other threads.
class TraderSimFrontTest : public testing::BaseDbTest {
 protected:
  testing::TestHostEvents events_;  // the trader's quote events go through them

  void SetUp() override {
    BaseDbTest::SetUp();
    ctp_standin::Timings t;
    // A short reconnect delay keeps the broken-link part of the test quick.
    t.reconnect_ms = 50;
    ctp_standin::SetTimings(t);
    simfront::SimFrontConfig config;
    config.enable_md = false;
    // Makes the front insist on authentication; the tests pass both an AppID and an AuthCode, so
    // the client takes that path.
    config.require_authenticate = true;
    config.trading_day = "20250106";
    config.status_on_login = false;
    front_ = std::make_unique<simfront::SimFront>(config);
    std::string error;
    ASSERT_TRUE(front_->Start(&error)) << error;
    // The login is asked for from inside the callback, while the authentication is still pending,
    // so AskLogin queues it and it goes out once the authentication succeeds.
    host_.onEvent = [this](const RecordedEvent& e) {
      if (e.code == EventTdFrontConnected && e.a == 1) slot::LoginTrade(trader_, "simnow", false);
    };
  }
  void TearDown() override {
    // Stopped first because the handler uses trader_ from the callback thread; clearing the
    // handler or the front earlier could pull them from under a running callback.
    slot::StopTrader(trader_);  // no callback runs after it
    host_.onEvent = nullptr;
    front_.reset();
    BaseDbTest::TearDown();
  }
  bool WaitForLog(const char* utf8) {
    // Recorded log texts are in GBK, so the UTF-8 literal is converted before the search. All
    // events recorded so far are searched, so a line logged before the call matches too.
    std::string needle = Utf8ToAnsi(utf8);
    return host_.WaitFor([&](const std::vector<RecordedEvent>& events) {
      for (const RecordedEvent& e : events)
        if (e.code == EventLogText && e.text.find(needle) != std::string::npos) return true;
      return false;
    });
  }
  std::vector<int> TraderEventsAfter(size_t from) {
    std::vector<int> codes;
    auto events = host_.Events();
    // Starts at index from, so a count of events taken earlier selects just what came after it.
    // Codes outside the trader range, such as log lines, are left out.
    for (size_t i = from; i < events.size(); ++i)
      if (events[i].code >= EventTdFrontConnected && events[i].code <= EventTdHeartbeatWarning)
        codes.push_back(events[i].code);
    return codes;
  }

  std::unique_ptr<simfront::SimFront> front_;
  // Declared last, so it is destroyed first, while the events and the database it refers to still
  // exist.
  trader::State trader_{Db(), *events_, events_.tradingDay()};
};

TEST_F(TraderSimFrontTest, HostDownloadsReferenceDataAndReconnects) {
  std::filesystem::create_directories(tmp_.Join("flow"));
  ASSERT_EQ(slot::ConnectTrade(trader_, front_->td_address().c_str(), "simnow_client_test", "0000000000000000", "9999",
                               "000001", tmp_.Join("flow/").c_str()),
            0);
  // The queries below need a logged-in session, so the login event is awaited first.
  ASSERT_TRUE(host_.WaitForCount(EventTdLogin, 1));
  EXPECT_EQ(TraderEventsAfter(0),
            (std::vector<int>{EventTdFrontConnected, EventTdAuthenticated, EventTdLogin}));
  EXPECT_EQ(trader_.tradingDay().Text(), "20250106");

  EXPECT_EQ(slot::QueryExchanges(trader_), 0);
  // A return of 0 means just that the request was sent. Each download is awaited through its log
  // line before the next query and before the tables are read.
  ASSERT_TRUE(WaitForLog("交易所信息入库完成"));
  EXPECT_EQ(slot::QueryProducts(trader_, false), 0);
  ASSERT_TRUE(WaitForLog("更新或插入品种信息"));
  EXPECT_EQ(slot::QueryInstruments(trader_, false), 0);
  ASSERT_TRUE(WaitForLog("合约信息入库完成"));
  ASSERT_TRUE(WaitForLog("合约索引构建完成"));  // after the save
  EXPECT_NE(QueryOne(Db(), "SELECT COUNT(*) FROM Exchanges"), "0");
  EXPECT_NE(QueryOne(Db(), "SELECT COUNT(*) FROM Products"), "0");
  // The products were asked for with allProductClasses false, so no row of a class other than '1'
  // may have been stored.
  EXPECT_EQ(QueryOne(Db(), "SELECT COUNT(*) FROM Products WHERE ProductClass<>'1'"), "0");
  EXPECT_NE(QueryOne(Db(), "SELECT COUNT(*) FROM Instruments"), "0");
  EXPECT_TRUE(std::filesystem::exists(DbPath()));
  EXPECT_GT(Db().InstrumentIndexSize(), 0u);

  // The depth of one instrument comes back as EventTdQuote.
  std::string id(QueryOne(Db(), "SELECT InstrumentID FROM Instruments LIMIT 1"));
  EXPECT_EQ(slot::QueryDepthMarketData(trader_, id.c_str()), 0);
  ASSERT_TRUE(host_.WaitForCount(EventTdQuote, 1));

  // A broken link: disconnect, connect, authenticate, log in, in order.
  size_t mark = host_.Events().size();
  front_->DropLinks(simfront::Side::kTd);
  // The count runs from the start of the test: the first login is one, the login after the
  // reconnection the second. The exact list below also shows that the reconnection logs in once.
  ASSERT_TRUE(host_.WaitForCount(EventTdLogin, 2));
  EXPECT_EQ(TraderEventsAfter(mark), (std::vector<int>{EventTdDisconnected, EventTdFrontConnected,
                                                       EventTdAuthenticated, EventTdLogin}));
}

TEST_F(TraderSimFrontTest, AFlowFolderWithChineseInItsNameIsTakenInGbk) {
  // On disk the name is UTF-8; the host passes it in GBK like every text.
  const std::string folder = tmp_.Join("数据 目录/ApiConData");
  std::filesystem::create_directories(folder);
  // The path goes to GBK here and back to UTF-8 in ConnectTrade; a login shows that the API
  // started with the converted path.
  ASSERT_EQ(slot::ConnectTrade(trader_, front_->td_address().c_str(), "simnow_client_test", "0000000000000000", "9999",
                               "000001", Utf8ToAnsi(folder + "/").c_str()),
            0);
  ASSERT_TRUE(host_.WaitForCount(EventTdLogin, 1));
}

}  // namespace
}  // namespace ostrevin
