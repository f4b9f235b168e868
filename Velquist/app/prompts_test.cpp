#include "Velquist/app/prompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/gbk_text.h"

namespace velquist {
namespace {

// Nobody can answer a dialog offscreen or on a worker thread: the text
// becomes a log line and every answer is no.
TEST(QtPromptsTest, WithoutSomeoneToAskTheTextIsLoggedAndTheAnswerIsNo) {
  FeedbackSink sink;
  QStringList logs;
  sink.SetHandler([&](const FeedbackMessage& m) { logs << FromGbk(m.payload.constData()); });
  QtPrompts prompts(sink);
  ::testing::internal::CaptureStderr();
  prompts.Message("与行情服务器的连接已断开或未连接！请重新连接。", "");
  EXPECT_FALSE(prompts.Question("同步缓存？", "提示："));
  EXPECT_EQ(prompts.Folder("选择目录", "/tmp"), "");
  std::thread([&] { EXPECT_FALSE(prompts.Question("worker", "")); }).join();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("提示：同步缓存？"), std::string::npos);
  sink.DeliverQueued();
  EXPECT_EQ(logs, (QStringList{"与行情服务器的连接已断开或未连接！请重新连接。", "提示：同步缓存？", "选择目录",
                               "worker"}));
}

}  // namespace
}  // namespace velquist
