#include "OstrevinService/service/object/teardown.h"

#include "OstrevinService/service/object/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrevin {
namespace {

std::vector<std::string> g_steps;

TeardownSteps RecordingSteps() {
  return {
      [](Engine&) { g_steps.push_back("stop market data"); },
      [](Engine&) { g_steps.push_back("stop trader"); },
      [](Engine&) { g_steps.push_back("stop background tasks"); },
      [](Engine&) { g_steps.push_back("save base database"); },
      [](Engine&) { g_steps.push_back("stop event dispatcher"); },
      [](Engine&) { g_steps.push_back("stop share services"); },
      [](Engine&) { g_steps.push_back("stop data centre client"); },
      [](Engine&) { g_steps.push_back("detach host"); },
  };
}

// The save must come after every writer of FutureBase.db has stopped (the
// workers' final MarketCache flush, the trader, the background tasks), and
// the host must hear the engine's last lines before it is detached.
TEST(Teardown, SavesTheDatabaseAfterEveryWriterStoppedAndDetachesTheHostLast) {
  g_steps.clear();
  Engine engine;
  TearDownEngine(RecordingSteps(), engine);
  EXPECT_EQ(g_steps, (std::vector<std::string>{"stop market data", "stop trader", "stop background tasks",
                                               "save base database", "stop event dispatcher",
                                               "stop share services", "stop data centre client",
                                               "detach host"}));
}

}  // namespace
}  // namespace ostrevin
