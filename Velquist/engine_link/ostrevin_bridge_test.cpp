#include "Velquist/engine_link/ostrevin_bridge.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <cstring>
#include <thread>

#include "Velquist/app/app_state.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/engine_link/host_events.h"
#include "Velquist/testing/fake_engine.h"
#include "Velquist/testing/scripted_prompts.h"

namespace velquist {
namespace {

using testing::FakeEngineControl;
using testing::ScriptedPrompts;

// The bridge is built inside each test body, so it is destroyed before the state, prompts and sink
// it holds references to.
class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fake_.ok());
    // The bridge opens the library with RTLD_NODELETE, so it stays mapped from one test to the
    // next; the reset belongs at the start of each test.
    fake_.reset();
    // Keeps only log lines; messages with other codes are ignored. The payload is decoded from GBK
    // by its explicit length.
    sink_.SetHandler([this](const FeedbackMessage& m) {
      if (m.code == kLogLineCode) logs_ << FromGbk(std::string_view(m.payload.constData(), m.payload.size()));
    });
  }
  // Calls made since the last Calls(), one per line.
  QStringList Calls() {
    // The fake logs the GBK bytes it was given.
    QStringList all = FromGbk(fake_.callLog()).split('\n', Qt::SkipEmptyParts);
    // seen_ is the number of lines already handed out: with three lines logged and seen_ at 2,
    // mid(2) returns the third. This relies on the log only growing during a test.
    QStringList fresh = all.mid(seen_);
    seen_ = all.size();
    return fresh;
  }

  FakeEngineControl fake_{VELQUIST_FAKE_ENGINE};
  AppState state_;
  ScriptedPrompts prompts_;
  FeedbackSink sink_;
  QStringList logs_;
  int seen_ = 0;
};

// The rows share one bridge and run in order, so each depends on the registry the earlier rows
// left. Moving or removing a row changes what later ones expect.
TEST_F(BridgeTest, SubscribeAndUnsubscribeKeepOneRegistryOfExactCodes) {
  OstrevinBridge bridge(VELQUIST_FAKE_ENGINE, state_, prompts_, sink_);
  ASSERT_TRUE(bridge.IsBound());
  state_.MarketLoggedIn = true;
  Calls();
  struct Case {
    const char* op;  // "sub", "unsub"
    const char* codes;
    int engineResult;
    int want;
    const char* sent;      // the engine call, or "" for none
    const char* written;   // the caller's text afterwards
  };
  // After the first two rows FG701, SA701 and SH701 are registered, which is why the later
  // "rb2610,FG701" sends rb2610 alone. The last number in a Subscribe line is the cacheAll flag,
  // which is true throughout this table.
  const Case cases[] = {
      {"sub", "FG701，SA701,", 0, 2, "Subscribe(FG701|SA701,2,1)", "FG701,SA701"},
      {"sub", "SA701,SH701", 0, 1, "Subscribe(SH701,1,1)", "SA701,SH701"},
      {"sub", "SA701", 0, -1, "", "SA701"},
      {"sub", "jm2701,jm2701", 0, 1, "Subscribe(jm2701,1,1)", "jm2701,jm2701"},
      {"sub", "fg701", 0, 1, "Subscribe(fg701,1,1)", "fg701"},
      {"sub", ",,a2601,,", 0, 1, "Subscribe(a2601,1,1)", ",,a2601,"},
      {"unsub", "ZZ999", 0, -1, "", "ZZ999"},
      {"unsub", "SA701，", 0, 1, "Unsubscribe(SA701,1)", "SA701"},
      {"sub", "SA701", 0, 1, "Subscribe(SA701,1,1)", "SA701"},
      // Refused by the engine: the code is not kept, so it is sent again.
      {"sub", "rb2610,FG701", -5, -5, "Subscribe(rb2610,1,1)", "rb2610,FG701"},
      {"sub", "rb2610", 0, 1, "Subscribe(rb2610,1,1)", "rb2610"},
      // A refused unsubscribe keeps the code registered.
      {"unsub", "rb2610", -5, -5, "Unsubscribe(rb2610,1)", "rb2610"},
      {"unsub", "rb2610", 0, 1, "Unsubscribe(rb2610,1)", "rb2610"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.codes);
    QString codes = QString::fromUtf8(c.codes);
    bool sub = std::strcmp(c.op, "sub") == 0;
    fake_.setResult(sub ? "Subscribe" : "Unsubscribe", c.engineResult);
    int r = sub ? bridge.Subscribe(codes, true) : bridge.Unsubscribe(codes);
    EXPECT_EQ(r, c.want);
    QStringList calls = Calls();
    // An empty expectation means that the engine must not be reached at all, not merely that the
    // result is -1.
    if (*c.sent) {
      EXPECT_EQ(calls, QStringList{QString::fromUtf8(c.sent)});
    } else {
      EXPECT_TRUE(calls.isEmpty()) << calls.join(';').toStdString();
    }
    EXPECT_EQ(codes, QString::fromUtf8(c.written));
  }
  fake_.setResult("Subscribe", 0);
  fake_.setResult("Unsubscribe", 0);
  EXPECT_TRUE(bridge.IsSubscribed("FG701"));
  EXPECT_TRUE(bridge.IsSubscribed("fg701"));
  // A prefix of a registered code must not match.
  EXPECT_FALSE(bridge.IsSubscribed("FG70"));
  EXPECT_FALSE(bridge.IsSubscribed("rb2610"));
  // Nothing ever went to the first registry.
  EXPECT_EQ(bridge.SubscribeRegistered(), -1);
  // A refusal by the engine is passed back as a result code and raises no prompt; only a missing
  // login does.
  EXPECT_TRUE(prompts_.Asked().isEmpty());
}

TEST_F(BridgeTest, FirstRegistryFeedsSubscribeRegisteredAndUnsubscribeClearsBoth) {
  OstrevinBridge bridge(VELQUIST_FAKE_ENGINE, state_, prompts_, sink_);
  state_.MarketLoggedIn = true;
  QString second = "cu2601";
  QString first = "cu2601,al2601";
  EXPECT_EQ(bridge.Subscribe(second, false), 1);
  // cu2601 is already in the second registry but still counts as new here, because only the chosen
  // registry is searched. Hence 2 and not 1.
  EXPECT_EQ(bridge.Subscribe(first, false, '1'), 2);
  Calls();
  EXPECT_EQ(bridge.SubscribeRegistered(), 2);
  // The codes come in the order they were registered, and the closing 0 is the cacheAll value of
  // the last Subscribe.
  EXPECT_EQ(Calls(), QStringList{"Subscribe(cu2601|al2601,2,0)"});
  QString gone = "cu2601";
  // The result counts codes and not registries: cu2601 leaves both, yet the answer is 1.
  EXPECT_EQ(bridge.Unsubscribe(gone, '1'), 1);
  EXPECT_FALSE(bridge.IsSubscribed("cu2601"));
}

TEST_F(BridgeTest, WithoutMarketLoginNothingIsSentOrRegistered) {
  OstrevinBridge bridge(VELQUIST_FAKE_ENGINE, state_, prompts_, sink_);
  Calls();
  QString codes = "FG701，";
  EXPECT_EQ(bridge.Subscribe(codes, false), -1);
  EXPECT_EQ(bridge.Unsubscribe(codes), -1);
  EXPECT_TRUE(Calls().isEmpty());
  // The full-width comma is still there, which shows that the login check comes before the
  // normalisation.
  EXPECT_EQ(codes, "FG701，");
  EXPECT_FALSE(bridge.IsSubscribed("FG701"));
  const QString msg = "message:|与行情服务器的连接已断开或未连接！请重新连接。";
  // One prompt for each of the two refused calls.
  EXPECT_EQ(prompts_.Asked(), (QStringList{msg, msg}));
}

// Both workers walk the same 1000 codes, so half of the 2000 calls must find their code already
// registered and send nothing.
TEST_F(BridgeTest, ConcurrentSubscribersSendEachCodeOnce) {
  OstrevinBridge bridge(VELQUIST_FAKE_ENGINE, state_, prompts_, sink_);
  state_.MarketLoggedIn = true;
  Calls();
  auto worker = [&bridge] {
    for (int i = 0; i < 1000; ++i) {
      // Each pass needs its own string, since Subscribe may rewrite its argument.
      QString code = QString("c%1").arg(i);
      bridge.Subscribe(code, false);
    }
  };
  std::thread a(worker), b(worker);
  a.join();
  b.join();
  QStringList calls = Calls();
  // Checked before duplicates are dropped: a code sent twice would raise this count, and one sent
  // twice while another was lost would show in the count below.
  ASSERT_EQ(calls.size(), 1000);
  calls.sort();
  calls.removeDuplicates();
  EXPECT_EQ(calls.size(), 1000);
}

TEST_F(BridgeTest, HttpKeyRule) {
  OstrevinBridge bridge(VELQUIST_FAKE_ENGINE, state_, prompts_, sink_);
  struct Case {
    const char* key;
    bool ok;
  };
  // "abcde" sits on the lower limit and "abcd" just under it. "é1234" is long enough and fails
  // only on its first letter.
  const Case cases[] = {
      {"abcd", false},       {"中文ab", false},           {"a&bcde", false},
      {"ab cde", false},     {"", false},                 {"Ab3De5Gh7Jk9Mn1P", true},
      {"a-b.c_d~e", true},   {"abcde", true},             {"é1234", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Calls();
    EXPECT_EQ(bridge.SetHttpKey(QString::fromUtf8(c.key)), c.ok);
    QStringList calls = Calls();
    if (c.ok) {
      EXPECT_EQ(calls, QStringList{QString("SetHttpKey(%1)").arg(QString::fromUtf8(c.key))});
    } else {
      EXPECT_TRUE(calls.isEmpty());
    }
  }
  // The two sides of the upper limit: 65 characters fail, 64 pass.
  EXPECT_FALSE(bridge.SetHttpKey(QString(65, 'a')));
  EXPECT_TRUE(bridge.SetHttpKey(QString(64, 'a')));
}

// Each row sets the fake's result, makes one call and expects that result back along with exactly
// one logged call.
TEST_F(BridgeTest, OperationsPassArgumentsAndResultsThrough) {
  OstrevinBridge bridge(VELQUIST_FAKE_ENGINE, state_, prompts_, sink_);
  Calls();
  struct Case {
    const char* op;
    int result;
    std::function<int()> call;
    const char* logged;
  };
  // Neighbouring flags differ in the rows with several booleans, so swapping two of them would
  // change the logged text. The Chinese texts also exercise the conversion to GBK and back.
  const Case cases[] = {
      {"SetShareServices", 7, [&] { return bridge.SetShareServices(true, false); }, "SetShareServices(1,0)"},
      {"SetStorageOptions", 3, [&] { return bridge.SetStorageOptions(1, 0, 1, 0, 1, 0); },
       "SetStorageOptions(1,0,1,0,1,0)"},
      {"Init", 12345, [&] { return bridge.Init("/d/流水/", "/d/Ostrevin/", VelquistHostCallback); },
       "Init(/d/流水/,/d/Ostrevin/,set)"},
      {"ConnectMarket", -3, [&] { return bridge.ConnectMarket("tcp://127.0.0.1:41213", true); },
       "ConnectMarket(tcp://127.0.0.1:41213,1)"},
      {"ReconnectMarket", -6, [&] { return bridge.ReconnectMarket("", false); }, "ReconnectMarket(,0)"},
      {"DisconnectMarket", -1, [&] { return bridge.DisconnectMarket(); }, "DisconnectMarket()"},
      {"ConnectTrade", -2,
       [&] { return bridge.ConnectTrade("tcp://h:1", "app", "auth", "9999", "u1", "/f/"); },
       "ConnectTrade(tcp://h:1,app,auth,9999,u1,/f/)"},
      {"LoginTrade", 4, [&] { return bridge.LoginTrade("pw", true); }, "LoginTrade(pw,1)"},
      {"LogoutTrade", 5, [&] { return bridge.LogoutTrade(); }, "LogoutTrade()"},
      {"QueryExchanges", 6, [&] { return bridge.QueryExchanges(); }, "QueryExchanges()"},
      {"QueryProducts", 8, [&] { return bridge.QueryProducts(true); }, "QueryProducts(1)"},
      {"QueryInstruments", 9, [&] { return bridge.QueryInstruments(false); }, "QueryInstruments(0)"},
      {"QueryDepthMarketData", 10, [&] { return bridge.QueryDepthMarketData("jm2701"); },
       "QueryDepthMarketData(jm2701)"},
      {"ImportTdxKlines", -2, [&] { return bridge.ImportTdxKlines("/tdx/", true, false, true); },
       "ImportTdxKlines(/tdx/,1,0,1)"},
      {"UpdateMainContracts", 1, [&] { return bridge.UpdateMainContracts(); }, "UpdateMainContracts()"},
      {"UpdateNightProducts", 1, [&] { return bridge.UpdateNightProducts(); }, "UpdateNightProducts()"},
      {"TestDataCenter", -1, [&] { return bridge.TestDataCenter("tcp://127.0.0.1:7445", "jm2701", "20260105"); },
       "TestDataCenter(tcp://127.0.0.1:7445,jm2701,20260105)"},
      {"", 0, [&] { bridge.SetTickFullMode(true); return 0; }, "SetTickFullMode(1)"},
      {"", 0, [&] { bridge.SetFileLog(false); return 0; }, "SetFileLog(0)"},
      {"", 0, [&] { bridge.SetMarketFront("tcp://m:2"); return 0; }, "SetMarketFront(tcp://m:2)"},
      {"", 0, [&] { bridge.SetTickFlushSeconds(61); return 0; }, "SetTickFlushSeconds(61)"},
      {"", 0, [&] { bridge.SetKlineFlushSeconds(-1); return 0; }, "SetKlineFlushSeconds(-1)"},
      {"", 0, [&] { bridge.BroadcastMessage("通知"); return 0; }, "BroadcastMessage(通知)"},
      {"", 0, [&] { bridge.SetCacheInstruments("a,b"); return 0; }, "SetCacheInstruments(a,b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    // Rows with an empty op wrap operations that return nothing; their lambda returns 0 to match
    // the result column.
    if (*c.op) fake_.setResult(c.op, c.result);
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(Calls(), QStringList{QString::fromUtf8(c.logged)});
  }
}


// The engine's text is replaced and fetched again before the first answer is compared, so a bridge
// that kept the engine's pointer could not pass.
TEST_F(BridgeTest, ReturnedTextsAreCopiesThatOutliveTheEnginesBuffer) {
  OstrevinBridge bridge(VELQUIST_FAKE_ENGINE, state_, prompts_, sink_);
  struct Case {
    const char* op;
    std::function<QString()> call;
  };
  const Case cases[] = {
      {"GetTradingDay", [&] { return bridge.GetTradingDay(); }},
      {"GetMainContracts", [&] { return bridge.GetMainContracts(1); }},
      {"GetProductInstruments", [&] { return bridge.GetProductInstruments("jm,FG"); }},
      {"GetNightProducts", [&] { return bridge.GetNightProducts(); }},
      {"GetNightInstruments", [&] { return bridge.GetNightInstruments(); }},
      {"GetNightMainContracts", [&] { return bridge.GetNightMainContracts(2); }},
      {"GetCtpApiVersion", [&] { return bridge.GetCtpApiVersion(); }},
      {"GetVersion", [&] { return bridge.GetVersion(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    // Set in GBK, as the bridge decodes what the engine returns; the plain ASCII text below needs
    // no conversion.
    fake_.setText(c.op, ToGbk("第一,jm2701").c_str());
    QString first = c.call();
    fake_.setText(c.op, "second");
    QString second = c.call();
    EXPECT_EQ(first, "第一,jm2701");
    EXPECT_EQ(second, "second");
  }
}

TEST_F(BridgeTest, ClassListsReadOnSeveralThreadsAreWholeCopies) {
  OstrevinBridge bridge(VELQUIST_FAKE_ENGINE, state_, prompts_, sink_);
  const std::string text(700, 'a');  // long enough to be caught mid-rewrite
  fake_.setText("GetMainContracts", text.c_str());
  fake_.setText("GetNightInstruments", text.c_str());
  // Atomic because three threads may count at once.
  std::atomic<int> bad{0};
  auto reader = [&](bool night) {
    for (int i = 0; i < 2000; ++i) {
      // Two readers ask for the same list with kinds 1 and 2 in turn while the third asks for
      // another, which covers both the same call and different calls running together.
      const QString got = night ? bridge.GetNightInstruments() : bridge.GetMainContracts(1 + i % 2);
      // The text is 700 times 'a', so another length or an 'X' means that the copy was not whole.
      if (got.size() != 700 || got.contains('X')) ++bad;
    }
  };
  std::thread a(reader, false), b(reader, false), c(reader, true);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST_F(BridgeTest, ReleaseDeletesTheObjectOnceAndLeavesTheNullEngine) {
  OstrevinBridge bridge(VELQUIST_FAKE_ENGINE, state_, prompts_, sink_);
  // Taken after construction, so the count includes this bridge's object and must drop by exactly
  // one.
  int live = fake_.liveObjects();
  Calls();
  bridge.Release();
  // The second call finds created_ already null and returns before looking up the delete function.
  bridge.Release();
  EXPECT_EQ(Calls(), QStringList{"DeleteDataClass(object)"});
  EXPECT_EQ(fake_.liveObjects(), live - 1);
  EXPECT_FALSE(bridge.IsBound());
  // The empty text comes from the null engine, and the check that follows confirms the fake was
  // not asked.
  EXPECT_EQ(bridge.GetVersion(), "");
  EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(BridgeTest, MissingLibraryFactoryOrObjectLeavesTheNullEngine) {
  struct Case {
    const char* path;
    const char* reason;  // part of the report
  };
  const Case cases[] = {
      {"/nonexistent/libOstrevin.so", "/nonexistent/libOstrevin.so"},
      {VELQUIST_FAKE_ENGINE_NO_FACTORY, "CreateDataClass"},
      {VELQUIST_FAKE_ENGINE_NULL_OBJECT, "no object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case expects exactly one log line, so those of the case before must go.
    logs_.clear();
    ::testing::internal::CaptureStderr();
    {
      OstrevinBridge bridge(c.path, state_, prompts_, sink_);
      EXPECT_FALSE(bridge.IsBound());
      EXPECT_EQ(bridge.GetVersion(), "");
      EXPECT_EQ(bridge.ImportTdxKlines("/tdx", true, true, true), 0);
      EXPECT_EQ(bridge.Init("/a/", "/b/", VelquistHostCallback), 0);
      // Three elements to begin with show that a result of 0 leaves the output as it was and does
      // not empty it.
      std::vector<TickRecord> ticks(3);
      EXPECT_EQ(bridge.QueryTicks("jm2701", "", 0, ticks), 0);
      EXPECT_EQ(ticks.size(), 3u);
      // Needed to get past the login check, so that Subscribe really reaches the null engine. It
      // is set back afterwards for the next case.
      state_.MarketLoggedIn = true;
      QString codes = "FG701";
      // The null engine answers 0, so the one code counts as sent.
      EXPECT_EQ(bridge.Subscribe(codes, false), 1);
      state_.MarketLoggedIn = false;
    }
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    // The constructor's line is posted to the sink, so it has to be delivered before logs_ is
    // examined.
    sink_.DeliverQueued();
    ASSERT_EQ(logs_.size(), 1);
    EXPECT_TRUE(logs_[0].contains(QString::fromUtf8(c.reason))) << logs_[0].toStdString();
  }
  EXPECT_TRUE(prompts_.Asked().isEmpty());
}

TEST_F(BridgeTest, ALibraryWithoutDeleteDataClassIsReleasedWithoutTheCall) {
  // This library keeps a call log of its own, so it needs a separate control; fake_ refers to the
  // other one.
  FakeEngineControl noDelete(VELQUIST_FAKE_ENGINE_NO_DELETE);
  ASSERT_TRUE(noDelete.ok());
  noDelete.reset();
  {
    // The inner scope makes the destructor's release run too, before the log is read.
    OstrevinBridge bridge(VELQUIST_FAKE_ENGINE_NO_DELETE, state_, prompts_, sink_);
    EXPECT_TRUE(bridge.IsBound());
    bridge.Release();
    EXPECT_FALSE(bridge.IsBound());
  }
  // Creation is the only call recorded, although both Release and the destructor ran.
  EXPECT_EQ(QString::fromUtf8(noDelete.callLog()), "CreateDataClass()\n");
}

TEST_F(BridgeTest, PathsGbkCannotSpellAreNotSent) {
  OstrevinBridge bridge(VELQUIST_FAKE_ENGINE, state_, prompts_, sink_);
  Calls();
  // With 77 set as the engine's answer, a 0 from Init can only come from the bridge itself.
  fake_.setResult("Init", 77);
  EXPECT_EQ(bridge.Init("/home/ü/\u2603/", "/d/", VelquistHostCallback), 0);
  EXPECT_EQ(bridge.ImportTdxKlines("/tdx/\U0001F600", true, true, true), 0);
  EXPECT_TRUE(Calls().isEmpty());
  sink_.DeliverQueued();
  // One line for each refused operation.
  EXPECT_EQ(logs_.size(), 2);
}

}  // namespace
}  // namespace velquist
