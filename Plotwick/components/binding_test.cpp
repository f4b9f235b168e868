#include "Plotwick/components/binding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace plotwick {
namespace {

PlotwickObject* const kSomeObject = reinterpret_cast<PlotwickObject*>(0x1000);

TEST(BindingTest, CallsRunUntilReleasedThenNothingRuns) {
  auto b = Binding::Make(kSomeObject);
  int runs = 0;
  EXPECT_TRUE(b->Call([&] { ++runs; }));
  EXPECT_EQ(b->object(), kSomeObject);
  b->Release();
  b->Release();  // idempotent
  EXPECT_FALSE(b->Call([&] { ++runs; }));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(b->object(), nullptr);
}

TEST(BindingTest, ReleaseWaitsForACallOnAnotherThread) {
  auto b = Binding::Make(kSomeObject);
  std::promise<void> entered, finish;
  std::atomic<bool> callDone{false};
  std::thread caller([&] {
    b->Call([&] {
      entered.set_value();
      finish.get_future().wait();
      callDone = true;
    });
  });
  entered.get_future().wait();
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    b->Release();
    released = true;
    EXPECT_TRUE(callDone.load());  // never returns while the call runs
  });
  // The releaser stays blocked however long the call takes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(released.load());
  finish.set_value();
  caller.join();
  releaser.join();
  EXPECT_TRUE(released.load());
}

TEST(BindingTest, ReleaseFromInsideItsOwnCallDoesNotWaitForItself) {
  auto b = Binding::Make(kSomeObject);
  bool after = false;
  EXPECT_TRUE(b->Call([&] {
    b->Release();  // an object destroyed from inside its own callback
    after = true;
  }));
  EXPECT_TRUE(after);
  EXPECT_FALSE(b->Call([] {}));
}

TEST(BindingTest, CallsOnDifferentThreadsOverlap) {
  // A call may itself wait for a call on another thread (a render waiting on
  // a data push), so calls must not exclude each other.
  auto b = Binding::Make(kSomeObject);
  std::promise<void> inFirst;
  std::atomic<bool> secondRan{false};
  std::thread first([&] {
    b->Call([&] {
      inFirst.set_value();
      while (!secondRan) std::this_thread::yield();
    });
  });
  inFirst.get_future().wait();
  EXPECT_TRUE(b->Call([&] { secondRan = true; }));
  first.join();
}

}  // namespace
}  // namespace plotwick
