// Start-up, connection and subscription against the simulated front, and
// the whole road from the front's pushes to the files.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/market_cache_sink.h"
#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/md_session.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/service/basedb/base_readers.h"
#include "OstrevinService/service/connection/connection.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/test_support/eventually.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "common/codepage.h"
#include "ctp/sim_front.h"
#include "ctp/standin_options.h"

namespace ostrevin {
namespace {

using simfront::SimFront;
using simfront::SimFrontConfig;
using testing::RecordedEvent;
using testing::Eventually;
using testing::RecordingHost;
using testing::TempDir;

// Searches by substring, so a test can look for just the part of a line that matters, such as
// "file/flow". Each recorded line is converted to UTF-8 first, because the literals it is compared
// with are UTF-8.
bool HasLog(RecordingHost& host, const char* utf8) {
  for (const std::string& line : host.Logs())
    if (AnsiToUtf8(line).find(utf8) != std::string::npos) return true;
  return false;
}

// Binds to port 0, which the zero-initialised address leaves in place, so the kernel picks a free
// port, and then asks the socket which one it got. The socket is closed again without listening,
// so a connection to that port is refused until a front is started on it.
uint16_t UnusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // An in-out argument: getsockname needs the buffer size on entry and overwrites it with the
  // length of the address.
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Gives each test its own engine, database, folder and recording host. The slots are called
// directly on connection_, and a test that needs a server starts front_ itself, so refusals can be
// tested without one.
class ConnectionTest : public ::testing::Test {
 protected:
  // Shortens the waits of the API, the connection operations and the workers, then sets every
  // option the tests depend on, so that no test relies on a default. This has to come before Init
  // and ConnectMarket, which start the code that uses these values.
  void SetUp() override {
    ctp_standin::Timings ct;
    ct.reconnect_ms = 50;
    ct.release_wait_ms = 3000;
    ctp_standin::SetTimings(ct);
    ConnectionTimings t;
    t.connectWaitMs = 5000;
    t.reconnectPauseMs = 10;
    t.subscribePauseMs = 0;
    SetConnectionTimingsForTest(connection_, t);
    WorkerTimings w;
    w.tickFlushMs = 200;
    w.tickWaitMs = 50;
    w.klineFlushMs = 100;
    w.sec5WaitMs = 20;
    w.cacheWriterPollMs = 10;
    w.drainLimitMs = 5000;
    w.joinLimitMs = 5000;
    SetWorkerTimingsForTest(State().live, w);
    Settings& s = State().settings;
    s.cacheAll = true;
    s.tickFullMode = false;
    s.simulated = false;
    // The tests read back the tick file and the market cache table, so storing must be on before
    // quotes flow.
    s.storeTicks = s.storeSec5 = s.storeMin1 = s.storeMin5 = s.storeDay = s.storeMarketCacheDb = true;
  }
  // Stops the producers before the members go: host_ is declared after state_ and is therefore
  // destroyed first, so the dispatcher must no longer be delivering events to it. Some tests have
  // already made the first two calls themselves, so both are repeated here. front_ is null in
  // tests that started none.
  void TearDown() override {
    slot::StopMarketData(connection_);
    State().events.StopDispatcher();
    if (front_) front_->Stop();
  }

  // With port 0 the caller learns the address from md_address(); the late-connection test passes a
  // fixed port instead. An ASSERT in this helper returns from the helper alone, so the calling
  // test still runs on after a failure.
  void StartFront(double rate, uint16_t port = 0) {
    SimFrontConfig c;
    c.enable_td = false;
    c.md_port = port;
    c.push_rate = rate;
    c.heartbeat_ms = 200;
    front_ = std::make_unique<SimFront>(c);
    std::string error;
    ASSERT_TRUE(front_->Start(&error)) << error;
  }
  int InitEngine() {
    return slot::Init(connection_, dir_.Join("flow").c_str(), dir_.Join("data").c_str(), host_.callback());
  }
  // A 0 from ConnectMarket does not yet mean logged in: the login answer arrives as an event.
  // Waiting for it matters because Subscribe returns -5 before login.
  void ConnectAndLogin(bool simulated = false) {
    ASSERT_GT(InitEngine(), 0);
    ASSERT_EQ(slot::ConnectMarket(connection_, sink_, front_->md_address().c_str(), simulated), 0);
    ASSERT_TRUE(host_.WaitFor([](const std::vector<RecordedEvent>& ev) {
      for (const RecordedEvent& e : ev)
        if (e.code == EventMdLogin && e.a == 1) return true;
      return false;
    }));
  }
  // Takes the ids by value because the slot wants writable char pointers. They point into this
  // copy, which lives until the call has returned.
  int Subscribe(std::vector<std::string> ids) {
    std::vector<char*> p;
    for (std::string& s : ids) p.push_back(s.data());
    return slot::Subscribe(connection_, p.data(), static_cast<int>(p.size()), true);
  }
  int Unsubscribe(std::vector<std::string> ids) {
    std::vector<char*> p;
    for (std::string& s : ids) p.push_back(s.data());
    return slot::Unsubscribe(connection_, p.data(), static_cast<int>(p.size()));
  }
  // Counts the instrument states under the shared lock, because the workers may be adding states
  // while a test polls this.
  size_t States() {
    StateReadLock lock(&State().live.states.lock);
    return State().live.states.size();
  }

  BaseInfoDb db_;
  BaseDbSnapshotSink sink_{&db_};
  BaseReaderLogs readerLogs_;
  EngineState& State() { return *state_; }

  ScopedEngineState state_;  // a fresh engine for each test
  // Keeps a reference to the engine, so it must stay declared after state_: it is then built later
  // and destroyed earlier.
  ConnectionState connection_{*state_};
  TempDir dir_;
  RecordingHost host_;
  std::unique_ptr<SimFront> front_;
};

// Walks through the refusals in order, each told apart by its return code: Init gives -3 for an
// empty flow path, -1 for a flow folder that cannot be made and -4 for an empty data path. As all
// three calls failed, ConnectMarket then still answers -1.
TEST_F(ConnectionTest, InitRefusesBadPathsAndConnectNeedsInitAndFront) {
  EXPECT_EQ(slot::Init(connection_, "", dir_.Join("data").c_str(), host_.callback()), -3);
  EXPECT_TRUE(HasLog(host_, "流文件路径不能为空"));
  std::filesystem::create_directories(dir_.path());
  // A regular file stands where a parent folder is needed, so creating file/flow fails whatever
  // rights the user running the test has.
  std::FILE* f = std::fopen(dir_.Join("file").c_str(), "w");
  std::fclose(f);
  EXPECT_EQ(slot::Init(connection_, dir_.Join("file/flow").c_str(), dir_.Join("data").c_str(), host_.callback()), -1);
  EXPECT_TRUE(HasLog(host_, "file/flow"));
  EXPECT_EQ(slot::Init(connection_, dir_.Join("flow").c_str(), "", host_.callback()), -4);
  EXPECT_EQ(slot::ConnectMarket(connection_, sink_, "tcp://127.0.0.1:1", false), -1);
  EXPECT_EQ(slot::Subscribe(connection_, nullptr, 0, true), -1);

  ASSERT_GT(InitEngine(), 0);
  EXPECT_TRUE(HasLog(host_, "基础信息库未初始化"));  // no FutureBase.db beside the data folder
  EXPECT_EQ(state_->dataRoot.Path(), dir_.Join("data"));
  // No "no front" case: the default front is stored until the host passes one.
  EXPECT_EQ(slot::ConnectMarket(connection_, sink_, std::string(70, 'x').c_str(), false), -2);
  char id[] = "rb2605";
  char* ids[] = {id};
  // After a good Init the code changes from -1 to -5: the engine is ready, but there is no login
  // yet.
  EXPECT_EQ(slot::Subscribe(connection_, ids, 1, true), -5);  // not logged in
  EXPECT_EQ(slot::Unsubscribe(connection_, ids, 1), -5);
}

TEST_F(ConnectionTest, SimulationFolderFollowsTheFrontOfTheLastConnection) {
  struct Case {
    const char* given;
    bool simulated;
    const char* expected;
  } cases[] = {
      {"data", true, "data_Sim"},       {"data/", true, "data_Sim"},     {"data_Sim", true, "data_Sim"},
      {"x_Simple", true, "x_Simple_Sim"}, {"data", false, "data"},       {"data_Sim", false, "data_Sim"},
  };
  // "data/" loses its separator before the suffix is added, giving data_Sim and not data/_Sim.
  // "x_Simple" contains "_Sim" but does not end in it, so it becomes x_Simple_Sim. A given
  // "data_Sim" stays as it is in both modes, since the suffix is not stripped from a name the host
  // chose.
  for (const Case& c : cases) {
    ASSERT_GT(slot::Init(connection_, dir_.Join("flow").c_str(), dir_.Join(c.given).c_str(), host_.callback()), 0);
    // Setting the flag directly stands in for a connection to a simulation front, so this test
    // needs no front.
    State().settings.simulated = c.simulated;
    ApplySimDataFolder(connection_);
    EXPECT_EQ(state_->dataRoot.Path(), dir_.Join(c.expected)) << c.given;
  }
  // No suffix that sticks: a later real connection writes to the given folder.
  ASSERT_GT(slot::Init(connection_, dir_.Join("flow").c_str(), dir_.Join("data").c_str(), host_.callback()), 0);
  // The second call must start again from the folder given to Init. If it built on the path
  // published last, data_Sim would remain after the switch back to a real front.
  State().settings.simulated = true;
  ApplySimDataFolder(connection_);
  State().settings.simulated = false;
  ApplySimDataFolder(connection_);
  EXPECT_EQ(state_->dataRoot.Path(), dir_.Join("data"));
}

// The first text splits into four pieces, two of them empty, which leaves two ids. The final size
// check also shows that the calls after it neither cleared the list nor added to it.
TEST_F(ConnectionTest, CacheListKeepsOnlyNonEmptyIds) {
  slot::SetCacheInstruments(connection_, "rb2505,,cu2505,");
  slot::SetCacheInstruments(connection_, nullptr);  // changes nothing
  slot::SetCacheInstruments(connection_, "");
  EXPECT_TRUE(State().live.session.InCacheList("rb2505"));
  EXPECT_TRUE(State().live.session.InCacheList("cu2505"));
  EXPECT_FALSE(State().live.session.InCacheList(""));
  EXPECT_EQ(State().live.session.CacheListSize(), 2u);
}

TEST_F(ConnectionTest, WritabilityProbeFollowsNoLink) {
  std::filesystem::create_directories(dir_.Join("d"));
  EXPECT_TRUE(IsDirectoryWritable(dir_.Join("d").c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("d/md_temp_.tmp")));
  // The link's target does not exist. A probe that opened the name through the link would create
  // the target, so the missing victim file below proves the link was not followed.
  std::filesystem::create_symlink(dir_.Join("victim"), dir_.Join("d/md_temp_.tmp"));
  EXPECT_FALSE(IsDirectoryWritable(dir_.Join("d").c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("victim")));
  EXPECT_FALSE(IsDirectoryWritable(dir_.Join("missing").c_str()));
  EXPECT_FALSE(IsDirectoryWritable(""));
}

TEST_F(ConnectionTest, SubscribedQuotesReachEventsStatesFilesAndMarketCache) {
  StartFront(50);
  ConnectAndLogin();
  // Four ids with one repeated: the event awaited next reports 3, the number of distinct
  // instruments.
  EXPECT_EQ(Subscribe({"rb2505", "cu2505", "m2505", "rb2505"}), 0);
  ASSERT_TRUE(host_.WaitFor([](const std::vector<RecordedEvent>& ev) {
    for (const RecordedEvent& e : ev)
      if (e.code == EventMdSubscribed && e.b == 3) return true;
    return false;
  }));
  EXPECT_EQ(State().live.session.SubscribedListText(), "rb2505,cu2505,m2505");
  EXPECT_EQ(Subscribe({"cu2505"}), 0);  // already subscribed: nothing sent
  // At 50 pushes a second for each of three instruments, 30 quotes take roughly a fifth of a
  // second.
  ASSERT_TRUE(Eventually([&] { return host_.Count(EventQuote) >= 30; }));
  EXPECT_EQ(States(), 3u);
  // Every EventQuote arrives on the dispatch thread, never on the caller's.
  for (const RecordedEvent& e : host_.Events()) {
    if (e.code == EventQuote) {
      EXPECT_NE(e.thread, std::this_thread::get_id());
    }
  }

  // An id is sent cut to 31 characters; the answer names what was sent.
  ASSERT_EQ(Subscribe({std::string(40, 'q')}), 0);
  // The count rises only once the front has answered, so it is polled: three earlier instruments
  // plus the shortened one make 4.
  ASSERT_TRUE(Eventually([this] { return State().live.session.subscribedCount() == 4; }));
  EXPECT_EQ(State().live.session.SubscribedListText(), "rb2505,cu2505,m2505," + std::string(31, 'q'));

  // Stopping comes before the reads, so that the workers have written out what they held and
  // nothing changes underneath the checks. The states in memory remain readable afterwards.
  slot::StopMarketData(connection_);
  char* raw = nullptr;
  // The result is a size in bytes, not a row count. The empty piece between the two commas yields
  // no row, so three snapshots come back, in an array the caller must delete.
  int bytes = ReadApiMarketCache(State().live.states, "rb2505,cu2505,,m2505", &raw);
  EXPECT_EQ(bytes, 3 * static_cast<int>(sizeof(QuoteSnapshot)));
  delete[] raw;
  QuoteSnapshot* rows = nullptr;
  // Reads the same three instruments from the database, which shows that the rows also went
  // through sink_ into db_.
  EXPECT_EQ(ReadMarketCache(db_, readerLogs_, "rb2505,cu2505,m2505", &rows), 3 * static_cast<int>(sizeof(QuoteSnapshot)));
  delete[] rows;
  int32_t count = 0;
  TickRecord* ticks = nullptr;
  EXPECT_TRUE(ReadTickFile(DataDirectory(), "30#rb2505", "20250102", &count, &ticks).ok());
  delete[] ticks;
}

TEST_F(ConnectionTest, ReconnectResubscribesInOneCallAndUnsubscribeRemovesTheState) {
  StartFront(20);
  ConnectAndLogin();
  ASSERT_EQ(Subscribe({"rb2505", "cu2505"}), 0);
  ASSERT_TRUE(Eventually([&] { return States() == 2; }));

  // Cuts the connection from the front's side. The API reconnects after the 50 ms set in SetUp,
  // and the login that follows resubscribes the two instruments without any call from the test.
  front_->DropLinks(simfront::Side::kMd);  // the API reconnects by itself
  ASSERT_TRUE(Eventually([&] { return HasLog(host_, "断线或重连重新订阅合约成功"); }));
  ASSERT_TRUE(Eventually([&] { return front_->subscribed_count() == 2; }));

  // The log line awaited next has already been recorded for the first break. Without clearing, the
  // wait would succeed at once and prove nothing about ReconnectMarket.
  host_.Clear();
  // A null address reuses the front of the previous connection.
  ASSERT_EQ(slot::ReconnectMarket(connection_, sink_, nullptr, false), 0);
  ASSERT_TRUE(Eventually([&] { return HasLog(host_, "断线或重连重新订阅合约成功"); }));
  // Exactly one link shows that the released API's connection is gone and only the new one
  // remains.
  ASSERT_TRUE(Eventually([&] { return front_->subscribed_count() == 2 && front_->md_links() == 1; }));

  // zz9999 was not subscribed, so the answer counts 1 and not 2.
  ASSERT_EQ(Unsubscribe({"cu2505", "zz9999"}), 0);
  ASSERT_TRUE(host_.WaitFor([](const std::vector<RecordedEvent>& ev) {
    for (const RecordedEvent& e : ev)
      if (e.code == EventMdUnsubscribed && e.b == 1) return true;
    return false;
  }));
  EXPECT_EQ(State().live.session.SubscribedListText(), "rb2505");
  EXPECT_EQ(Unsubscribe({"cu2505"}), 0);  // not subscribed: nothing sent
}

TEST_F(ConnectionTest, HostCallingBackFromItsLogCallbackDeadlocksNothing) {
  StartFront(20);
  // A host that asks for the API version and subscribes a new instrument
  // from inside its log callback, as a window reacting to a line might.
  static thread_local bool inside = false;
  // Atomic because log callbacks can run on more than one thread, such as the test's own and the
  // dispatcher's.
  std::atomic<int> callbacks{0};
  host_.onEvent = [this, &callbacks](const RecordedEvent& e) {
    // Subscribe may itself write a log line, which would enter this callback again without end.
    // The flag is per thread, so a callback on another thread is not suppressed meanwhile.
    if (e.code != EventLogText || inside) return;
    inside = true;
    (void)slot::MdApiVersion(connection_);
    // Each callback uses a new id, zz1000, then zz1001 and so on, because an id already subscribed
    // would send nothing and exercise less of the path.
    std::string id = "zz" + std::to_string(1000 + callbacks.fetch_add(1));
    char* ids[] = {id.data()};
    slot::Subscribe(connection_, ids, 1, true);
    inside = false;
  };
  // Init refusing.
  EXPECT_EQ(slot::Init(connection_, "", dir_.Join("data").c_str(), host_.callback()), -3);
  EXPECT_TRUE(HasLog(host_, "流文件路径不能为空"));
  EXPECT_GT(callbacks.load(), 0);
  // A login answer after a break, which resubscribes.
  ConnectAndLogin();
  ASSERT_EQ(Subscribe({"rb2505"}), 0);
  // More than one means that, besides rb2505, at least one subscription made inside a callback
  // reached the front.
  ASSERT_TRUE(Eventually([&] { return front_->subscribed_count() > 1; }));
  host_.Clear();
  front_->DropLinks(simfront::Side::kMd);
  EXPECT_TRUE(Eventually([&] { return HasLog(host_, "断线或重连重新订阅合约成功"); }));
  // Nothing was left holding the subscription lock: another subscription
  // goes through.
  std::atomic<bool> done{false};
  // Runs on a second thread so that a lock left held shows up as a timed-out wait instead of
  // hanging the test itself.
  std::thread other([&] {
    char id[] = "zz9999";
    char* ids[] = {id};
    slot::Subscribe(connection_, ids, 1, true);
    done = true;
  });
  const bool finished = Eventually([&] { return done.load(); });
  EXPECT_TRUE(finished) << "Subscribe blocked: a lock is held by a log callback";
  if (!finished) {
    other.detach();  // the engine is deadlocked; nothing more to learn
    return;
  }
  other.join();
  // The callback refers to the local counter, so events must have stopped and the hook must be
  // removed before this function returns. TearDown stops the engine again later and may log after
  // the counter is gone.
  slot::StopMarketData(connection_);
  State().events.StopDispatcher();
  host_.onEvent = nullptr;
}

TEST_F(ConnectionTest, TwoHundredInstrumentRuleSwitchesCachingOffAndBackOn) {
  StartFront(0.2);
  ConnectAndLogin();
  std::vector<std::string> ids;
  // Makes zz1000 to zz1200, one instrument above the limit. At 0.2 pushes a second each, that is
  // only about 40 quotes a second in total.
  for (int i = 0; i < 201; ++i) ids.push_back("zz" + std::to_string(1000 + i));
  ASSERT_EQ(Subscribe(ids), 0);
  ASSERT_TRUE(Eventually([&] { return State().live.session.subscribedCount() == 201; }));
  // Read without waiting, so the switch must already be made when the count shows 201. The log
  // line may reach the host later and is polled for.
  EXPECT_FALSE(State().settings.cacheAll.load());
  EXPECT_TRUE(Eventually([&] { return HasLog(host_, "缓存限流到订阅缓存"); }));
  // Dropping one instrument brings the count to exactly 200, which is still within the limit, so
  // caching returns.
  ASSERT_EQ(Unsubscribe({"zz1000"}), 0);
  ASSERT_TRUE(Eventually([&] { return State().live.session.subscribedCount() == 200; }));
  EXPECT_TRUE(State().settings.cacheAll.load());
  EXPECT_TRUE(Eventually([&] { return HasLog(host_, "恢复Tick缓存"); }));
}

TEST_F(ConnectionTest, LogoutReconnectAndDisconnectWhileTheWorkersRun) {
  StartFront(100);
  ConnectAndLogin();
  ASSERT_EQ(Subscribe({"rb2505", "cu2505", "SR505"}), 0);
  ASSERT_TRUE(Eventually([&] { return host_.Count(EventQuote) >= 20; }));

  ASSERT_EQ(State().live.session.RequestLogoutForTest(), 0);
  ASSERT_TRUE(host_.WaitFor([](const std::vector<RecordedEvent>& ev) {
    for (const RecordedEvent& e : ev)
      if (e.code == EventMdLogout && e.a == 1) return true;
    return false;
  }));
  // The logout event does not guarantee that the API has been released yet, hence the separate
  // wait. With no API left, DisconnectMarket then answers -1.
  ASSERT_TRUE(Eventually([&] {
    return !State().live.session.HasApi();
  }));
  EXPECT_EQ(slot::DisconnectMarket(connection_), -1);

  ASSERT_EQ(slot::ReconnectMarket(connection_, sink_, front_->md_address().c_str(), false), 0);
  // The counter keeps its total across connections, so progress is measured from a value taken
  // after the reconnect.
  uint64_t before = State().live.processedQuotes.load();
  ASSERT_TRUE(Eventually([&] { return State().live.processedQuotes.load() > before + 20; }));
  EXPECT_EQ(slot::DisconnectMarket(connection_), 0);
  EXPECT_TRUE(State().live.workersStarted.load());  // the workers keep running
  // Disconnecting drops the connection but leaves the workers alive for the next one; this call is
  // what ends them.
  slot::StopMarketData(connection_);
  EXPECT_FALSE(State().live.workersStarted.load());
}

TEST_F(ConnectionTest, QuotesOfALateConnectionAreDroppedUntilReconnect) {
  uint16_t port = UnusedPort();
  // Replaces the 5000 ms wait from SetUp: nothing listens on the port yet, so the timeout is
  // certain and only costs time.
  ConnectionTimings t;
  t.connectWaitMs = 200;
  t.reconnectPauseMs = 10;
  t.subscribePauseMs = 0;
  SetConnectionTimingsForTest(connection_, t);
  ASSERT_GT(InitEngine(), 0);
  std::string address = "tcp://127.0.0.1:" + std::to_string(port);
  EXPECT_EQ(slot::ConnectMarket(connection_, sink_, address.c_str(), false), -3);
  EXPECT_TRUE(HasLog(host_, "连接服务器超时"));
  // Opens the very port the API is still trying. ConnectMarket gave up with -3 but left the API
  // alive, so it connects and logs in by itself.
  StartFront(50, port);
  ASSERT_TRUE(Eventually([this] { return State().live.session.loggedIn(); }));
  ASSERT_EQ(Subscribe({"rb2505"}), 0);
  // Login and subscription work on the late connection, yet its quotes are counted as dropped and
  // create no state until ConnectMarket succeeds.
  ASSERT_TRUE(Eventually([this] { return State().live.droppedQuotes.load() >= 5; }));
  EXPECT_EQ(States(), 0u);
  EXPECT_EQ(slot::ConnectMarket(connection_, sink_, nullptr, false), 0);  // the same API: Init is not called again
  uint64_t before = State().live.processedQuotes.load();
  ASSERT_TRUE(Eventually([&] { return State().live.processedQuotes.load() > before + 5; }));
  EXPECT_EQ(States(), 1u);
}

}  // namespace
}  // namespace ostrevin
