// The 5-second writer's holds of the state lock: bounded by the states it
// looks at, not by the length of the list it was handed.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>
#include <thread>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/engine/live/handover.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/test_support/eventually.h"
#include "OstrevinService/test_support/temp_dir.h"

namespace ostrevin {
namespace {

// Exclusive holds the thread named name took.
uint64_t ExclusiveHolds(const StateLock& lock, const char* name) {
  for (const StateHoldSite& s : lock.HoldSites())
    if (!s.shared && std::strcmp(s.name, name) == 0) return s.holds;
  return 0;
}

// A long list of states with nothing to write (their bars written
// meanwhile) is passed over kLookBatch states per hold, never in one hold.
TEST(Sec5WriterTest, StatesWithNothingToWriteEndTheHoldToo) {
  testing::TempDir dir;
  ScopedEngineState state;
  state->dataRoot.Set(dir.Join("data"));
  LiveEngine& e = state->live;
  constexpr StateIndex kStates = 2000;
  {
    StateWriteLock lock(&e.states.lock);
    for (StateIndex i = 0; i < kStates; ++i) {
      QuoteState& st = e.states.Make("30#s" + std::to_string(i));
      st.initialised = true;
      st.generation = 1;
      st.tradingDay = "20260105";
      st.sec5Path = dir.Join("s.sec5");  // no closed bar, no open bar
    }
  }
  e.states.lock.MeasureHolds(true);
  e.timings.sec5WaitMs = 5;
  e.sec5WriterRunning = true;
  std::thread writer([&] {
    pthread_setname_np(pthread_self(), "test-sec5");
    Sec5WriterThread(&e);
  });
  {
    MutexLock lock(&e.handOvers.sec5.mu);
    for (StateIndex i = 0; i < kStates; ++i) e.handOvers.sec5.hints.Push(i);
  }
  e.handOvers.sec5.WakeAll();
  EXPECT_TRUE(testing::Eventually([&] { return ExclusiveHolds(e.states.lock, "test-sec5") >= kStates / kLookBatch; }));
  {
    MutexLock lock(&e.handOvers.sec5.mu);
    e.sec5WriterRunning = false;
  }
  e.handOvers.sec5.WakeAll();
  writer.join();
}

}  // namespace
}  // namespace ostrevin
