// Waiting in tests for what another thread does: a poll with a generous
// limit, so a loaded machine makes a test slower, not flaky.
#pragma once

#include <chrono>
#include <thread>

namespace ostrevin::testing {

// Polls every millisecond until pred holds, at most about ms milliseconds;
// the last answer of pred.
template <typename Pred>
bool Eventually(Pred pred, int ms = 5000) {
  for (int i = 0; i < ms; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return pred();
}

}  // namespace ostrevin::testing
