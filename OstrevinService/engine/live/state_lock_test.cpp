#include "OstrevinService/engine/live/state_lock.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OstrevinService/test_support/eventually.h"

namespace ostrevin {
namespace {

const StateHoldSite* Find(const std::vector<StateHoldSite>& sites, const char* name, bool shared) {
  for (const StateHoldSite& s : sites)
    if (s.shared == shared && std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

// Holds are filed by site and kind: a tag names its site, an untagged hold
// its thread; exclusive and shared holds of one site stay apart. A holder
// that sleeps spends little of its hold on a processor, and a long hold is
// traced under its site.
TEST(StateLockTest, HoldsAreFiledBySiteAndKind) {
  StateLock lock;
  lock.MeasureHolds(true);
  constexpr auto kSleep = std::chrono::milliseconds(20);
  { StateWriteLock hold(&lock, "take"); std::this_thread::sleep_for(kSleep); }
  { StateWriteLock hold(&lock, "take"); }
  { StateReadLock hold(&lock, "take"); }
  std::thread named([&] {
    pthread_setname_np(pthread_self(), "ov-test-reader");
    StateReadLock hold(&lock);
  });
  named.join();

  const std::vector<StateHoldSite> sites = lock.HoldSites();
  ASSERT_EQ(sites.size(), 3u);
  const StateHoldSite* take = Find(sites, "take", false);
  ASSERT_NE(take, nullptr);
  EXPECT_EQ(take->holds, 2u);
  EXPECT_GE(take->longestNs, std::chrono::nanoseconds(kSleep).count());
  EXPECT_GE(take->totalNs, take->longestNs);
  EXPECT_LT(take->longestCpuNs, take->longestNs / 2);  // it slept
  EXPECT_GE(take->mostCpuNs, take->longestCpuNs);
  EXPECT_EQ(take->over100us, 1u);
  const StateHoldSite* shared = Find(sites, "take", true);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->holds, 1u);
  ASSERT_NE(Find(sites, "ov-test-reader", true), nullptr);
  EXPECT_EQ(lock.LongestHoldNs(), take->longestNs);
  EXPECT_GE(lock.LongestSharedHoldNs(), shared->longestNs);

  const std::vector<StateTracedHold> traced = lock.TracedHolds();
  ASSERT_GE(traced.size(), 1u);
  EXPECT_EQ(&sites[static_cast<size_t>(traced[0].site)] - sites.data(), take - sites.data());
  EXPECT_GE(traced[0].endNs - traced[0].startNs, std::chrono::nanoseconds(kSleep).count());

  lock.ResetLongestHold();
  EXPECT_TRUE(lock.HoldSites().empty());
  EXPECT_TRUE(lock.TracedHolds().empty());
  EXPECT_EQ(lock.LongestHoldNs(), 0);
}

// Unmeasured holds leave nothing, also when the measurement starts while a
// hold lasts.
TEST(StateLockTest, UnmeasuredHoldsLeaveNothing) {
  StateLock lock;
  { StateWriteLock hold(&lock, "before"); }
  { StateReadLock hold(&lock, "before"); }
  {
    StateWriteLock hold(&lock, "starts-inside");
    lock.MeasureHolds(true);
  }
  lock.MeasureHolds(false);
  {
    StateReadLock hold(&lock, "shared-starts-inside");
    lock.MeasureHolds(true);
  }
  EXPECT_TRUE(lock.HoldSites().empty());
  EXPECT_EQ(lock.LongestHoldNs(), 0);
  EXPECT_EQ(lock.LongestSharedHoldNs(), 0);
}

// A taker spinning for the lock goes before shared takers that come after
// it, as a queued one would: it waits for the holds in place only.
TEST(StateLockTest, SpinningTakerGoesBeforeLaterSharedTakers) {
  StateLock lock;
  std::mutex orderMu;
  std::vector<std::string> order;
  auto note = [&](const char* who) {
    std::lock_guard<std::mutex> g(orderMu);
    order.push_back(who);
  };
  auto first = std::make_unique<StateReadLock>(&lock);
  std::thread spinner([&] {
    lock.LockSpinning(60 * 1000 * 1000);  // far longer than the test
    StateWriteLock hold(&lock, std::adopt_lock);
    note("spinner");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  ASSERT_TRUE(testing::Eventually([&] { return lock.SpinningTakers() == 1; }));
  std::thread reader([&] {
    StateReadLock hold(&lock);
    note("reader");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the reader is at the lock (or late: the same order)
  first.reset();
  spinner.join();
  reader.join();
  EXPECT_EQ(order, (std::vector<std::string>{"spinner", "reader"}));
  EXPECT_EQ(lock.SpinningTakers(), 0);
}

}  // namespace
}  // namespace ostrevin
