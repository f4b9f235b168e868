/*
 * Tests the three background operations, the comma lists and the task registry against a temporary
 * base database with a settable clock. Tasks run on real threads, so each test first waits until
 * the registry counts none running and then looks at the recorded log lines. Where a task must
 * still be busy, a promise holds it at a known point until the test lets go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "OstrevinService/service/basedb/basedb_test_support.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/service/tasks/contract_lists.h"
#include "OstrevinService/service/tasks/background_tasks.h"
#include "OstrevinService/service/tasks/task_threads.h"
#include "common/cst_clock.h"

namespace ostrevin {
namespace {

using testing::MakeInstrument;
using testing::MakeProduct;
using testing::RecordedEvent;

std::atomic<int64_t> g_nowMs{0};
int64_t FakeNow() { return g_nowMs.load(); }
// Sets the clock to a China Standard Time hour and minute of 2025-01-06.
void SetCst(int hour, int minute) {
  // Whole seconds since the epoch times 1000, since the clock source is read in milliseconds.
  g_nowMs = (CstMidnightEpoch(2025, 1, 6) + hour * 3600 + minute * 60) * 1000;
}

// Gives up after 2000 times 2 ms, about 4 s, so a stuck task fails the test instead of hanging it
// here.
bool WaitTasksIdle(TaskRegistry& tasks) {
  for (int i = 0; i < 2000; ++i) {
    if (tasks.RunningCount() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

class TasksTest : public testing::BaseDbTest {
 protected:
  void SetUp() override {
    BaseDbTest::SetUp();
    SetNowSourceForTest(&FakeNow);
  }
  void TearDown() override {
    // First of all, because running tasks still use the database, the clock and the host callback
    // that the following steps take away.
    slot::StopBackgroundTasks(tasks_);
    host_.onEvent = nullptr;
    SetNowSourceForTest(nullptr);
    BaseDbTest::TearDown();
  }
  // Adds one product and count instruments numbered from 1000: "rb" with 3 gives rb1000, rb1001
  // and rb1002. The index is rebuilt at the end because GetProductInstruments reads the index and
  // not the tables.
  void AddInstruments(const char* product, int count, const char* prefix) {
    ASSERT_TRUE(EnsureBaseDbOpen(Db()));
    CThostFtdcProductField p = MakeProduct("SHFE", product, "品种");
    Db().WriteProduct(p);
    for (int i = 0; i < count; ++i) {
      std::string id = prefix + std::to_string(1000 + i);
      CThostFtdcInstrumentField f = MakeInstrument("SHFE", id.c_str(), product, "合约");
      Db().WriteInstrument(f);
    }
    Db().BuildInstrumentIndex();
  }
  bool WaitTasksIdle() { return ostrevin::WaitTasksIdle(tasks_.threads); }

  BackgroundTasks tasks_;
};

TEST_F(TasksTest, TdxImportIsOneAtATimeAndFreeAgainAfterwards) {
  EXPECT_EQ(slot::ImportTdxKlines(tasks_, nullptr, true, true, true), -1);
  EXPECT_EQ(slot::ImportTdxKlines(tasks_, "", true, true, true), -1);
  EXPECT_TRUE(HasLog("QVAPI【TDX导入】错误：通达信路径为空"));
  // 260 bytes is the shortest path refused. The refused calls must leave the busy flag down, or
  // the accepted import below would get -2.
  EXPECT_EQ(slot::ImportTdxKlines(tasks_, std::string(260, 'd').c_str(), true, false, false), -1);
  EXPECT_TRUE(HasLog("通达信路径过长"));

  // Hold the import thread at its first line.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::string first = Utf8ToAnsi("通达信K线数据导入后台线程开始执行任务");
  // Blocks the import thread inside its own first log call, when the busy flag is already raised.
  // Other log texts pass, so the submitting thread can write its messages meanwhile.
  host_.onEvent = [&](const RecordedEvent& e) {
    if (e.code == EventLogText && e.text.find(first) != std::string::npos) released.wait();
  };
  std::string tdx = tmp_.Join("tdx");
  std::filesystem::create_directories(tdx);
  EXPECT_EQ(slot::ImportTdxKlines(tasks_, tdx.c_str(), false, false, false), 0);
  // Must be refused while the first import is held, whichever periods it asks for.
  EXPECT_EQ(slot::ImportTdxKlines(tasks_, tdx.c_str(), true, false, false), -2);
  EXPECT_TRUE(HasLog("导入任务正在后台运行，禁止重复提交"));
  release.set_value();
  // The busy flag is lowered inside the task body, before the registry counts the task as ended.
  // Idle therefore implies that a new import is accepted.
  ASSERT_TRUE(WaitTasksIdle());
  EXPECT_TRUE(HasLog("未勾选任何导入周期"));
  EXPECT_TRUE(HasLog("QVAPI消息：通达信K线数据导入任务执行完毕，导入总条数：0。"));
  host_.onEvent = nullptr;
  EXPECT_EQ(slot::ImportTdxKlines(tasks_, tdx.c_str(), true, false, false), 0);
  ASSERT_TRUE(WaitTasksIdle());
}

TEST_F(TasksTest, DatabaseUpdatesRunOnlyInsideTheirHours) {
  // Each border is tried from both sides: 14:59 and 15:00, 18:59 and 19:00, 20:59 and 21:00, 8:59
  // and 9:00.
  struct Case {
    int hour, minute;
    bool night;  // which update
    bool runs;
  } cases[] = {
      {14, 59, false, false}, {15, 0, false, true}, {18, 59, false, true}, {19, 0, false, false},
      {20, 59, true, false},  {21, 0, true, true},  {8, 59, true, true},   {9, 0, true, false},
  };
  for (const Case& c : cases) {
    host_.Clear();
    SetCst(c.hour, c.minute);
    // The result is 1 in all the cases, even those that are skipped, since the hour is checked on
    // the thread.
    EXPECT_EQ(c.night ? slot::UpdateNightProducts(tasks_, Db()) : slot::UpdateMainContracts(tasks_, Db()), 1);
    ASSERT_TRUE(WaitTasksIdle());
    // The part both skip messages have in common; for 14:59 it holds the hour 14.
    std::string skip = "当前时间" + std::to_string(c.hour) + "点，不在";
    EXPECT_EQ(HasLog(skip.c_str()), !c.runs) << c.hour << ":" << c.minute;
    // Only whether the update was attempted matters here, so its success and its failure message
    // both count as having run.
    bool ran = c.night ? HasLog("后台线程执行夜盘品种标记更新完成") || HasLog("后台线程执行夜盘品种标记更新失败")
                       : HasLog("后台线程执行主力/次主力合约更新");
    EXPECT_EQ(ran, c.runs) << c.hour << ":" << c.minute;
  }
}

TEST_F(TasksTest, ContractListsComeFromTheIndexAndTheFlags) {
  AddInstruments("rb", 3, "rb");
  AddInstruments("cu", 2, "cu");
  std::string all = slot::GetProductInstruments(Db(), "");
  // Three rb and two cu ids make five entries and so four commas.
  EXPECT_EQ(std::count(all.begin(), all.end(), ','), 4);
  EXPECT_EQ(std::string(slot::GetProductInstruments(Db(), nullptr)), all);
  // A lone comma names no product and gives nothing, unlike the empty text, which gives
  // everything.
  EXPECT_STREQ(slot::GetProductInstruments(Db(), ","), "");
  std::string cu = slot::GetProductInstruments(Db(), ",cu,,nothing");
  // The order within the index is not promised, so both orders are accepted.
  EXPECT_TRUE(cu == "cu1000,cu1001" || cu == "cu1001,cu1000") << cu;
  EXPECT_STREQ(slot::GetMainContracts(Db(), 3), "");
  EXPECT_STREQ(slot::GetNightMainContracts(Db(), 0), "");

  // Each thread has its own buffer.
  const char* mine = slot::GetProductInstruments(Db(), "rb");
  const char* theirs = nullptr;
  std::thread([&] { theirs = slot::GetProductInstruments(Db(), "cu"); }).join();
  // Only the addresses are compared. The other buffer ended with its thread and must not be read
  // any more.
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(std::string(mine).substr(0, 2), "rb");

  // A night list longer than its 4095 bytes is cut after a whole id.
  AddInstruments("ni", 600, "ni25");
  ASSERT_TRUE(Db().Exec("UPDATE Products SET IsNightTradingFlag = 1 WHERE ProductID = 'ni';"));
  EXPECT_STREQ(slot::GetNightProducts(Db()), "ni");
  std::string night = slot::GetNightInstruments(Db());
  EXPECT_LE(night.size(), 4095u);
  EXPECT_GT(night.size(), 4080u);
  EXPECT_NE(night.back(), ',');
  EXPECT_EQ(night.size() % 9, 8u);  // "ni25NNNN" ids of 8 bytes and their commas
  EXPECT_TRUE(HasLog("GetNightInstruments列表长度"));
}

// A size of 9 just holds the 8 characters and the terminator. With 8 the list is cut at the comma
// at 5; "abcdef" in 4 bytes has no comma to cut at and comes out empty.
TEST(ContractListCut, CutsAfterTheLastWholeId) {
  struct Case {
    const char* list;
    size_t size;
    const char* out;
  } cases[] = {
      {"ab,cd,ef", 9, "ab,cd,ef"}, {"ab,cd,ef", 8, "ab,cd"}, {"ab,cd,ef", 6, "ab,cd"},
      {"ab,cd,ef", 5, "ab"},       {"abcdef", 4, ""},         {"", 4, ""},
  };
  for (const Case& c : cases) {
    char buf[16];
    EXPECT_STREQ(CopyListCut(c.list, buf, c.size, "test"), c.out) << c.list << " in " << c.size;
  }
}

TEST_F(TasksTest, TeardownWaitsForRunningTasksButNotForever) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> started{false};
  ASSERT_TRUE(tasks_.threads.Start([&] {
    started = true;
    released.wait();
  }));
  while (!started) std::this_thread::yield();
  // The task waits on the promise and does not look at the cancel flag, so the 50 ms run out.
  tasks_.threads.Stop(50);
  EXPECT_TRUE(HasLog("未结束"));
  // Giving up on a task does not drop it from the count; it is still running.
  EXPECT_EQ(tasks_.threads.RunningCount(), 1);
  // The task refers to locals of this test and has to end before they do; the registry's
  // destructor would also wait for it.
  release.set_value();
  ASSERT_TRUE(WaitTasksIdle());

  // A task that sees the cancel flag ends within the wait.
  ASSERT_TRUE(tasks_.threads.Start([this] {
    while (!tasks_.threads.CancelFlag().load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }));
  // Removes the warning of the first Stop, which the check below would otherwise find.
  host_.Clear();
  tasks_.threads.Stop(5000);
  EXPECT_EQ(tasks_.threads.RunningCount(), 0);
  EXPECT_FALSE(HasLog("未结束"));
  // Stop lowers the flag again, so a task started later is not cancelled from the outset.
  EXPECT_FALSE(tasks_.threads.CancelFlag().load());
}

}  // namespace
}  // namespace ostrevin
