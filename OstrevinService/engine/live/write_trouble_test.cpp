// The write-trouble episode: its first line, the reminders with what waits,
// and the end once every failed file was written again or given up.
#include "OstrevinService/engine/live/write_trouble.h"

#include <gtest/gtest.h>

#include <thread>

#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/test_support/recording_host.h"
#include "common/codepage.h"

namespace ostrevin {
namespace {

std::vector<std::string> Lines(testing::RecordingHost& host) {
  std::vector<std::string> out;
  for (const std::string& l : host.Logs()) out.push_back(AnsiToUtf8(l));
  return out;
}

TEST(WriteTrouble, OneLineToStartRemindersWithTheWaitingTotalOneToEnd) {
  testing::RecordingHost host;
  host.Install();
  WriteTrouble t;
  t.SetReminderIntervalForTest(std::chrono::milliseconds(50));
  t.Succeeded("a.tick");  // no episode: nothing
  t.Failed("a.tick", 10, Utf8ToAnsi("QVAPI警告：Tick数据写入失败：x"));
  t.Failed("b.min1", 3, Utf8ToAnsi("QVAPI警告：MultiDayK写入异常:y"));
  t.Failed("a.tick", 12, Utf8ToAnsi("QVAPI警告：Tick数据写入失败：x"));
  EXPECT_TRUE(t.Active());
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  t.Failed("b.min1", 4, Utf8ToAnsi("QVAPI警告：MultiDayK写入异常:y"));
  t.Failed("b.min1", 5, Utf8ToAnsi("QVAPI警告：MultiDayK写入异常:y"));  // within the interval again
  t.Succeeded("a.tick");
  EXPECT_TRUE(t.Active());  // b still fails
  t.Succeeded("c.day");     // never failed: changes nothing
  EXPECT_TRUE(t.Active());
  t.Succeeded("b.min1");
  EXPECT_FALSE(t.Active());
  t.Failed("a.tick", 1, Utf8ToAnsi("QVAPI警告：Tick数据写入失败：z"));  // a new episode
  ASSERT_TRUE(host.WaitFor([](const std::vector<testing::RecordedEvent>& ev) { return ev.size() >= 4; }));
  const std::vector<std::string> lines = Lines(host);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "QVAPI警告：Tick数据写入失败：x");
  EXPECT_EQ(lines[1], "QVAPI警告：数据文件仍无法写入，2个文件共16条记录在内存中等待写入（其间写入失败3次）");
  EXPECT_EQ(lines[2], "QVAPI消息：数据文件恢复写入，内存中等待的记录已全部写入");
  EXPECT_EQ(lines[3], "QVAPI警告：Tick数据写入失败：z");
}

TEST(WriteTrouble, GivenUpFilesLeaveTheEpisodeWithoutTheResumedLine) {
  testing::RecordingHost host;
  host.Install();
  WriteTrouble t;
  t.SetReminderIntervalForTest(std::chrono::milliseconds(50));
  t.Abandoned("a.tick");  // no episode: nothing
  t.Failed("a.tick", 10, Utf8ToAnsi("QVAPI警告：Tick数据写入失败：x"));
  t.Failed("b.sec5", 3, Utf8ToAnsi("QVAPI警告：Sec5批量写入异常:y"));
  t.Abandoned("c.day");  // never failed: changes nothing
  t.Abandoned("a.tick");
  EXPECT_TRUE(t.Active());  // b still fails
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  t.Failed("b.sec5", 4, Utf8ToAnsi("QVAPI警告：Sec5批量写入异常:y"));  // the reminder counts b alone
  t.Succeeded("b.sec5");  // the last failing file written: the episode ends as ever
  EXPECT_FALSE(t.Active());

  t.Failed("a.tick", 1, Utf8ToAnsi("QVAPI警告：Tick数据写入失败：z"));
  t.Failed("b.sec5", 2, Utf8ToAnsi("QVAPI警告：Sec5批量写入异常:w"));
  t.Succeeded("b.sec5");
  t.Abandoned("a.tick");  // the last failing file given up: the episode ends, nothing was resumed
  EXPECT_FALSE(t.Active());
  t.Succeeded("a.tick");  // no episode: nothing
  t.Failed("a.tick", 1, Utf8ToAnsi("QVAPI警告：Tick数据写入失败：v"));  // a new episode, with its own line
  EXPECT_TRUE(t.Active());
  ASSERT_TRUE(host.WaitFor([](const std::vector<testing::RecordedEvent>& ev) { return ev.size() >= 5; }));
  const std::vector<std::string> lines = Lines(host);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "QVAPI警告：Tick数据写入失败：x");
  EXPECT_EQ(lines[1], "QVAPI警告：数据文件仍无法写入，1个文件共4条记录在内存中等待写入（其间写入失败2次）");
  EXPECT_EQ(lines[2], "QVAPI消息：数据文件恢复写入，内存中等待的记录已全部写入");
  EXPECT_EQ(lines[3], "QVAPI警告：Tick数据写入失败：z");
  EXPECT_EQ(lines[4], "QVAPI警告：Tick数据写入失败：v");
}

}  // namespace
}  // namespace ostrevin
