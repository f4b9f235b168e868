/*
 * Runs the start against a fake engine library and checks two results: the calls the engine
 * logged, in order, and the texts and flags left in the shared state. Start makes the globals,
 * installs the event route and then calls StartEngine, while TearDown removes the route again.
 */
#include "Velquist/app/start_sequence.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "Velquist/app/gbk_text.h"
#include "Velquist/app/globals.h"
#include "Velquist/testing/fake_engine.h"
#include "Velquist/testing/scripted_prompts.h"

namespace velquist {
namespace {

class StartSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake_.ok());
    fake_.reset();
    paths_.configDir = dir_.path() + "/config";
    paths_.dataHome = dir_.path() + "/data";
    paths_.engineLibrary = VELQUIST_FAKE_ENGINE;
    paths_.plotwickLibrary = dir_.path() + "/none.so";
    ASSERT_TRUE(MakePrivateDir(paths_.configDir));
  }
  void WriteIni(const QString& text) {
    QFile f(paths_.IniFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
  }
  QString IniText() {
    QFile f(paths_.IniFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  std::unique_ptr<VelquistGlobals> Start() {
    auto g = CreateGlobals(paths_, std::make_unique<testing::ScriptedPrompts>());
    // StartEngine requires an installed route, so this has to come first.
    InstallHostEventRoute(g->route.get());
    StartEngine(*g);
    return g;
  }
  // The installed route belongs to one test's globals, so it is taken out before the next test.
  void TearDown() override { InstallHostEventRoute(nullptr); }
  QStringList Calls() { return FromGbk(fake_.callLog()).split('\n', Qt::SkipEmptyParts); }

  QTemporaryDir dir_;
  ProgramPaths paths_;
  testing::FakeEngineControl fake_{VELQUIST_FAKE_ENGINE};
};

TEST_F(StartSequenceTest, ANewUserStartsTheEngineUnderTheDataHome) {
  auto g = Start();
  const QString data = paths_.dataHome;
  // With no ini file, both paths lie under the data home, and the log flag's default of 1 arrives
  // as SetFileLog(1).
  EXPECT_EQ(Calls(), (QStringList{"CreateDataClass()",
                                  "Init(" + data + "/ApiConData/," + data + "/Ostrevin/,set)",
                                  "SetFileLog(1)"}));
  AppTexts t = g->state.Texts();
  EXPECT_EQ(t.TradeFront, "");
  EXPECT_EQ(t.MarketFront, "");
  EXPECT_EQ(t.AppId, "pfxgmi_awoikk_cwlk");
  EXPECT_EQ(t.AuthCode, "5172839465172839");
  EXPECT_EQ(t.BrokerId, "9999");
  EXPECT_TRUE(g->state.FileLogOn);
  EXPECT_TRUE(g->state.AutoRunOn);
  EXPECT_FALSE(g->state.AutoSubscribeOn);
  EXPECT_FALSE(g->state.SubscribeToCache);
  EXPECT_EQ(g->state.KlineFlushSeconds, 5);
  // A random access key of its own, kept sealed.
  ASSERT_EQ(t.HttpKey.size(), 16);
  EXPECT_TRUE(OstrevinBridge::IsValidHttpKey(t.HttpKey));
  EXPECT_TRUE(IniText().contains("http_Key=sb1:"));
  EXPECT_FALSE(IniText().contains(t.HttpKey));
  // The next start keeps it.
  g.reset();
  // t is a copy and outlives g; the second start can get the same key just by unsealing it from
  // the file.
  EXPECT_EQ(Start()->state.Texts().HttpKey, t.HttpKey);
}

TEST_F(StartSequenceTest, SettingsChooseFrontsPathsAndFlags) {
  // Index 2 selects the fronts numbered 3, so TRADEHOST1 is there to be passed over. DQHQHOSTID=x
  // reads as 0 and selects HQHOST1. "01" and "true" are not the exact text "1", so those flags
  // stay off even where the default is on.
  WriteIni(
      "[VelquistApp]\n"
      "OstrevinPath=/srv/期货/\n"
      "IsWriteServiceLog=01\n"
      "IsAutoRun=true\n"
      "IsAutoSubInstrument=1\n"
      "IsSubMarketToCache=1\n"
      "UpKlineDbSeconds=4.9\n"
      "http_Key=ywxhr_qci\n"
      "[TRADEHOST]\n"
      "TRADEHOSTID=2\n"
      "TRADEHOST1=tcp://t1:1\n"
      "TRADEHOST3=tcp://t3:3\n"
      "TRADEHOSTSim3=1\n"
      "InvesterID=u7\n"
      "Password=pw\n"
      "[DQHQHOST]\n"
      "DQHQHOSTID=x\n"
      "HQHOST1=tcp://m1:1\n"
      "HQHOSTSim1=true\n");
  auto g = Start();
  EXPECT_EQ(Calls(), (QStringList{"CreateDataClass()",
                                  "Init(" + paths_.dataHome + "/ApiConData/,/srv/期货/,set)",
                                  "SetFileLog(0)"}));
  AppTexts t = g->state.Texts();
  EXPECT_EQ(t.TradeFront, "tcp://t3:3");
  EXPECT_TRUE(g->state.TradeFrontSimulated);
  EXPECT_EQ(t.MarketFront, "tcp://m1:1");
  EXPECT_FALSE(g->state.MarketFrontSimulated);
  EXPECT_EQ(t.InvestorId, "u7");
  EXPECT_EQ(t.TradePassword, "pw");
  EXPECT_FALSE(g->state.AutoRunOn);
  EXPECT_TRUE(g->state.AutoSubscribeOn);
  EXPECT_TRUE(g->state.SubscribeToCache);
  EXPECT_EQ(g->state.KlineFlushSeconds, 4);
  EXPECT_EQ(t.HttpKey, "ywxhr_qci");
  // Both secrets were written by hand in the clear; reading them during the start has already
  // sealed them in the file.
  EXPECT_FALSE(IniText().contains("ywxhr_qci"));
  EXPECT_FALSE(IniText().contains("Password=pw"));
}

TEST_F(StartSequenceTest, ExitCleanupStopsWorkersFirstThenReleasesTheEngineOnce) {
  auto g = Start();
  std::vector<QString> order;
  g->workerStops.push_back([&] { order.push_back("first"); });
  // Stops run in reverse order of adding, and the bridge must still be bound while they run, so a
  // worker can finish its engine calls.
  g->workerStops.push_back([&] {
    order.push_back("second");
    EXPECT_TRUE(g->bridge->IsBound());
  });
  ExitCleanup(*g);
  // A second cleanup must neither run the stops again nor release the engine again.
  ExitCleanup(*g);
  EXPECT_EQ(order, (std::vector<QString>{"second", "first"}));
  EXPECT_EQ(Calls().back(), "DeleteDataClass(object)");
  EXPECT_EQ(Calls().count("DeleteDataClass(object)"), 1);
  EXPECT_EQ(fake_.callbackSet(), 0);
}

}  // namespace
}  // namespace velquist
