// The engine as an owned object: made, used and destroyed more than once in
// one process, each run starting from nothing; and the library's objects all
// acting on its one engine.
#include "OstrevinService/service/object/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "OstrevinService/engine/core/market_rules.h"
#include "OstrevinService/service/basedb/basedb_test_support.h"
#include "OstrevinService/service/object/service_object.h"
#include "OstrevinService/service/object/teardown.h"
#include "OstrevinService/service/share/http_service.h"
#include "OstrevinService/service/share/tcp_service.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "common/codepage.h"
#include "ostrevin/ostrevin_service.h"

namespace ostrevin {
namespace {

using testing::RecordedEvent;

constexpr uint32_t kLoopback = 0x7F000001;

bool WaitTasksIdle(Engine& engine) {
  for (int i = 0; i < 5000; ++i) {
    if (engine.tasks().threads.RunningCount() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Holds a TDX import at its first line until released, so a second one
// finds the first still running.
class HeldImport {
 public:
  explicit HeldImport(testing::RecordingHost* host) : released_(release_.get_future().share()) {
    std::string first = Utf8ToAnsi("通达信K线数据导入后台线程开始执行任务");
    host->onEvent = [first, released = released_](const RecordedEvent& e) {
      if (e.code == EventLogText && e.text.find(first) != std::string::npos) released.wait();
    };
  }
  void Release() { release_.set_value(); }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_;
};

// One run: an engine of its own with one object on it, initialised in a
// folder of its own; torn down and destroyed as the library does at its
// last DeleteDataClass and unload.
class EngineRun {
 public:
  EngineRun() : engine_(std::make_unique<Engine>()), object_(NewServiceObject(*engine_)) {}
  ~EngineRun() { End(); }

  void End() {
    if (!engine_) return;
    TearDownEngine(EngineTeardown(), *engine_);
    DeleteServiceObject(object_);
    engine_.reset();
  }

  Engine& engine() { return *engine_; }
  OstrevinService* object() { return object_; }
  testing::RecordingHost& host() { return host_; }
  std::string Join(const char* name) const { return dir_.Join(name); }

 private:
  testing::TempDir dir_;
  testing::RecordingHost host_;
  std::unique_ptr<Engine> engine_;
  OstrevinService* object_;
};

TEST(Engine, MadeUsedAndDestroyedTwiceGivesTwoCleanRuns) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    EngineRun r;
    ASSERT_GT(r.object()->Init(r.Join("flow").c_str(), r.Join("data").c_str(), r.host().callback()), 0);
    std::string tdx = r.Join("tdx");
    std::filesystem::create_directories(tdx);

    // The import flag and the task threads are this run's own: the first
    // import of each run is accepted, a second one while it runs is not.
    HeldImport held(&r.host());
    EXPECT_EQ(r.object()->ImportTdxKlines(tdx.c_str(), true, false, false), 0);
    EXPECT_EQ(r.object()->ImportTdxKlines(tdx.c_str(), true, false, false), -2);
    held.Release();
    ASSERT_TRUE(WaitTasksIdle(r.engine()));
    EXPECT_TRUE(r.host().HasLogContaining(Utf8ToAnsi("QVAPI消息：通达信K线数据导入任务执行完毕")));
    r.host().onEvent = nullptr;

    // The sharing services and their key are this run's own: no key at
    // first, so every request is refused until the host sets one.
    ShareServices& share = r.engine().share();
    const std::string request = "GET /?type=Exchanges&Key=k3y HTTP/1.1\r\n\r\n";
    EXPECT_EQ(AnswerHttpRequest(share.http(), request), "{\"error\":\"key invalid\"}");
    r.object()->SetHttpKey("k3y");
    EXPECT_NE(AnswerHttpRequest(share.http(), request), "{\"error\":\"key invalid\"}");
    SetHttpEndpoint(share.http(), kLoopback, 0);
    SetTcpEndpoint(share.tcp(), kLoopback, 0);
    EXPECT_EQ(r.object()->SetShareServices(true, true), 0);
    EXPECT_TRUE(HttpServiceRunning(share.http()));
    EXPECT_TRUE(TcpServiceRunning(share.tcp()));

    // The base database is this run's own: an instrument written in the
    // first run is not in the second's.
    if (run == 0) {
      BaseInfoDb& db = r.engine().baseDb();
      ASSERT_TRUE(EnsureBaseDbOpen(db));
      ASSERT_TRUE(db.WriteInstrument(testing::MakeInstrument("SHFE", "rb2510", "rb", "螺纹钢2510")));
      db.BuildInstrumentIndex();
    }
    EXPECT_EQ(std::string(r.object()->GetProductInstruments("rb")), run == 0 ? "rb2510" : "");
    // The instrument keys look exchanges up in this engine's index.
    EXPECT_EQ(MakeStateKey("", "rb2510"), run == 0 ? "30#rb2510" : "0#rb2510");

    // The trader's settings are this run's own: a user given in the first
    // run is not the second run's.
    std::string flow = r.Join("trader/");
    std::filesystem::create_directories(flow);
    EXPECT_EQ(r.object()->ConnectTrade("tcp://127.0.0.1:1", "", "", "9999", run == 0 ? "user-0" : nullptr,
                                       flow.c_str()),
              0);
    EXPECT_EQ(r.host().HasLogContaining(Utf8ToAnsi("用户ID：user-0")), run == 0);

    r.End();
    // A destroyed engine's index is no longer asked.
    EXPECT_EQ(MakeStateKey("", "rb2510"), "0#rb2510");
    EXPECT_FALSE(r.host().HasLogContaining(Utf8ToAnsi("未结束")));
    EXPECT_TRUE(r.host().HasLogContaining(Utf8ToAnsi("QVAPI消息：HTTP共享数据服务已停止！")));
    EXPECT_TRUE(r.host().HasLogContaining(Utf8ToAnsi("QVAPI消息：TCP共享数据服务已停止！")));
  }
}

TEST(Engine, ObjectsOfTheLibraryActOnItsOneEngine) {
  testing::TempDir dir;
  testing::RecordingHost host;
  OstrevinService* a = CreateDataClass();
  OstrevinService* b = CreateDataClass();
  EXPECT_EQ(&EngineOf(a), &EngineOf(b));
  ASSERT_GT(a->Init(dir.Join("flow").c_str(), dir.Join("data").c_str(), host.callback()), 0);
  std::string tdx = dir.Join("tdx");
  std::filesystem::create_directories(tdx);

  // What one object starts, the other finds running.
  HeldImport held(&host);
  EXPECT_EQ(a->ImportTdxKlines(tdx.c_str(), true, false, false), 0);
  EXPECT_EQ(b->ImportTdxKlines(tdx.c_str(), true, false, false), -2);
  held.Release();
  ASSERT_TRUE(WaitTasksIdle(EngineOf(b)));
  host.onEvent = nullptr;
  DeleteDataClass(a);
  DeleteDataClass(b);
}

}  // namespace
}  // namespace ostrevin
