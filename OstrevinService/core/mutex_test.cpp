#include "OstrevinService/core/mutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ostrevin {
namespace {

bool FreeForOtherThread(Mutex* mu) {
  bool got = false;
  std::thread([&] {
    if (mu->TryLock()) {
      got = true;
      mu->Unlock();
    }
  }).join();
  return got;
}

// The held count follows every way of taking and giving up a lock, and
// belongs to the thread: a lock held here is not counted on another thread.
TEST(MutexTest, HeldCountFollowsEveryLockOfThisThread) {
  if (!kEngineLocksCounted) GTEST_SKIP() << "locks are counted in debug and sanitizer builds";
  Mutex a;
  SharedMutex s;
  EXPECT_EQ(EngineLocksHeld(), 0);
  {
    MutexLock la(&a);
    EXPECT_EQ(EngineLocksHeld(), 1);
    {
      ReaderLock ls(&s);
      EXPECT_EQ(EngineLocksHeld(), 2);
      int elsewhere = -1;
      std::thread([&] { elsewhere = EngineLocksHeld(); }).join();
      EXPECT_EQ(elsewhere, 0);
    }
    EXPECT_EQ(EngineLocksHeld(), 1);
    la.Unlock();
    EXPECT_EQ(EngineLocksHeld(), 0);
    la.Lock();
    EXPECT_EQ(EngineLocksHeld(), 1);
  }
  {
    WriterLock ls(&s);
    EXPECT_EQ(EngineLocksHeld(), 1);
  }
  EXPECT_EQ(EngineLocksHeld(), 0);

  if (!a.TryLock()) FAIL() << "a free lock was refused";
  EXPECT_EQ(EngineLocksHeld(), 1);
  EXPECT_FALSE(FreeForOtherThread(&a));
  a.Unlock();
  EXPECT_EQ(EngineLocksHeld(), 0);
}

// A wait gives the lock to the signalling thread and has it again on return,
// whether the predicate came true or the time ran out.
TEST(MutexTest, CondVarWaitsReleaseAndRetakeTheLock) {
  Mutex mu;
  CondVar cv;
  bool ready = false;
  std::thread signaller([&] {
    MutexLock lock(&mu);
    ready = true;
    cv.SignalAll();
  });
  {
    MutexLock lock(&mu);
    cv.Wait(&mu, [&]() REQUIRES(mu) { return ready; });
    EXPECT_TRUE(ready);
    EXPECT_FALSE(FreeForOtherThread(&mu));
  }
  signaller.join();

  MutexLock lock(&mu);
  EXPECT_FALSE(cv.WaitFor(&mu, std::chrono::milliseconds(1), [] { return false; }));
  EXPECT_TRUE(cv.WaitFor(&mu, std::chrono::hours(1), [&]() REQUIRES(mu) { return ready; }));
  EXPECT_EQ(EngineLocksHeld(), kEngineLocksCounted ? 1 : 0);
  EXPECT_FALSE(FreeForOtherThread(&mu));
}

}  // namespace
}  // namespace ostrevin
