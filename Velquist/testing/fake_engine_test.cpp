// The fake engine's event side, which the window's tests lean on: events on
// the raising thread, payloads that die with the callback, paced playback.
#include "Velquist/testing/fake_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "Velquist/app/app_state.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/engine_link/host_events.h"
#include "Velquist/engine_link/ostrevin_bridge.h"
#include "Velquist/testing/scripted_prompts.h"

namespace velquist {
namespace {

// Three sources feed one handler: a text raised on a short-lived thread, one quote raised on this
// thread, and playback on the fake's own thread. The handler therefore locks mu for the strings
// and the thread set, while quotes is atomic because the wait loop reads it without the lock.
TEST(FakeEngineTest, RaisesEventsThroughTheInstalledRouteAndPlaysQuotesBack) {
  testing::FakeEngineControl fake(VELQUIST_FAKE_ENGINE);
  ASSERT_TRUE(fake.ok());
  fake.reset();
  AppState state;
  testing::ScriptedPrompts prompts;
  FeedbackSink sink;
  HostEventRoute route(sink);
  std::mutex mu;
  std::set<std::thread::id> threads;
  std::string lastText, lastCode;
  std::atomic<int> quotes{0};
  route.SetHandler([&](int code, intptr_t a, intptr_t b) {
    std::lock_guard<std::mutex> lock(mu);
    threads.insert(std::this_thread::get_id());
    // The payload is freed when the callback returns, so the text is copied into a string here, as
    // the quote is by memcpy below.
    if (code == EventLogText) lastText = reinterpret_cast<const char*>(b);
    if (code == EventQuote) {
      QuoteSnapshot q;
      std::memcpy(&q, reinterpret_cast<const void*>(b), sizeof q);
      EXPECT_EQ(a, b);
      lastCode = q.InstrumentID;
      quotes++;
    }
  });
  InstallHostEventRoute(&route);
  OstrevinBridge bridge(VELQUIST_FAKE_ENGINE, state, prompts, sink);
  bridge.Init("/f/", "/d/", VelquistHostCallback);
  ASSERT_EQ(fake.callbackSet(), 1);

  std::thread([&] { fake.raiseText(EventLogText, 0, "QVAPI消息：x"); }).join();
  QuoteSnapshot q;
  std::memset(&q, 0, sizeof q);
  std::strcpy(q.InstrumentID, "jm2701");
  fake.raiseQuote(EventQuote, &q);
  // Three snapshots must yield at least 39 events, so the test relies on playback starting over at
  // the tape's end.
  std::vector<QuoteSnapshot> tape(3, q);
  std::strcpy(tape[2].InstrumentID, "FG701");
  fake.startPlayback(tape.data(), tape.size(), 2000);
  while (quotes.load() < 40) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  uint64_t played = fake.stopPlayback();
  // The loop ends at 40 quotes and one of them came from raiseQuote, which leaves at least 39 for
  // playback.
  EXPECT_GE(played, 39u);
  bridge.Release();
  // The route is a local, so the installed pointer is cleared before it goes out of scope.
  InstallHostEventRoute(nullptr);
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(lastText, "QVAPI消息：x");
  // This thread and others (ids of joined threads may be reused).
  EXPECT_GE(threads.size(), 2u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u);
  // Equality holds only if no quote arrives after stopPlayback has returned its count.
  EXPECT_EQ(static_cast<uint64_t>(quotes.load()), played + 1);
}

}  // namespace
}  // namespace velquist
