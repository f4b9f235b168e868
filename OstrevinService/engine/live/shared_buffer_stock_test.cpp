#include "OstrevinService/engine/live/shared_buffer_stock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ostrevin {
namespace {

using Stock = SharedBufferStock<int>;
constexpr uint64_t kNoBound = ~uint64_t{0};

std::vector<int> Filled(size_t capacity) {
  std::vector<int> v;
  v.reserve(capacity);
  v.assign(capacity, 5);
  return v;
}

TEST(SharedBufferStockTest, TheGiverReusesWhatItGaveOfTheSameClassOrTheOneBelow) {
  Stock stock(2);
  std::vector<int> a = Filled(64);
  const int* memory = a.data();
  stock.Give(std::move(a), kNoBound, kNoBound);
  EXPECT_EQ(a.capacity(), 0u);
  EXPECT_EQ(stock.bytes(), 64 * sizeof(int));
  std::vector<int> again = stock.Reuse(100);  // 64..127: one class
  EXPECT_EQ(again.data(), memory);
  EXPECT_TRUE(again.empty());
  EXPECT_EQ(stock.bytes(), 0u);
  stock.Give(std::move(again), kNoBound, kNoBound);
  EXPECT_EQ(stock.Reuse(128).data(), memory);  // the class below
  stock.Give(Filled(64), kNoBound, kNoBound);
  EXPECT_EQ(stock.Reuse(256).capacity(), 0u);  // two classes up: none
  EXPECT_EQ(stock.Reuse(32).capacity(), 0u);   // larger ones are not given for less
  EXPECT_EQ(stock.Reuse(0).capacity(), 0u);
}

TEST(SharedBufferStockTest, TheGiversOwnFollowTheClassesItIsGivenNow) {
  // Two of one class fill what the giver keeps; a buffer of a class it
  // holds none of displaces one of them to the taker, and the next of the
  // full class goes to the taker itself.
  Stock stock(2);
  stock.Give(Filled(32), kNoBound, kNoBound);
  stock.Give(Filled(32), kNoBound, kNoBound);
  std::vector<int> big = Filled(256);
  const int* memory = big.data();
  stock.Give(std::move(big), kNoBound, kNoBound);
  EXPECT_EQ(stock.takerBytes(), 32 * sizeof(int));
  stock.Give(Filled(32), kNoBound, kNoBound);
  EXPECT_EQ(stock.takerBytes(), 64 * sizeof(int));
  EXPECT_EQ(stock.Reuse(256).data(), memory);
  EXPECT_EQ(stock.Reuse(32).capacity(), 32u);
  EXPECT_EQ(stock.bytes(), 64 * sizeof(int));
}

TEST(SharedBufferStockTest, WhatTheGiverDoesNotKeepReachesTheTakerOncePublished) {
  Stock stock(1);
  std::vector<const int*> given;
  for (int i = 0; i < 3; ++i) {
    std::vector<int> v = Filled(32);
    given.push_back(v.data());
    stock.Give(std::move(v), kNoBound, kNoBound);
  }
  stock.Collect();
  EXPECT_EQ(stock.Take(32, 64).capacity(), 0u);  // not yet published
  stock.Publish();
  stock.Collect();
  std::vector<int> first = stock.Take(32, 64);
  std::vector<int> second = stock.Take(20, 33);
  EXPECT_EQ(stock.Take(32, 64).capacity(), 0u);  // the third is the giver's own
  EXPECT_TRUE(first.data() == given[1] || first.data() == given[2]);
  EXPECT_TRUE(second.data() == given[1] || second.data() == given[2]);
  EXPECT_NE(first.data(), second.data());
  EXPECT_EQ(stock.Reuse(32).data(), given[0]);
  EXPECT_EQ(stock.bytes(), 0u);
}

TEST(SharedBufferStockTest, TakeHandsOutOnlyCapacitiesInItsRange) {
  Stock stock(0);  // everything for the taker
  for (size_t cap : {48u, 100u, 1000u}) stock.Give(Filled(cap), kNoBound, kNoBound);
  stock.Publish();
  stock.Collect();
  struct Case {
    size_t min, below, capacity;  // 0: none
  } cases[] = {
      {64, 100, 0},      // 100 is not below 100
      {49, 64, 0},       // 48 is too small
      {600, 2000, 1000},
      {600, 2000, 0},    // taken already
      {40, 128, 48},     // the class of 40 holds 48
      {64, 128, 100},
      {1, 1, 0},
      {0, 10, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(stock.Take(c.min, c.below).capacity(), c.capacity) << c.min << ".." << c.below;
  EXPECT_EQ(stock.bytes(), 0u);
}

TEST(SharedBufferStockTest, TheBoundsHoldForGiverAndTakerAndTrimFreesTheLargestFirst) {
  Stock stock(4);
  const uint64_t bound = 300 * sizeof(int);
  // 128 + 128 fit; a third does not, nor 64 after them (320); 32 does (288).
  for (size_t cap : {128u, 128u, 128u, 64u, 32u}) {
    stock.Give(Filled(cap), bound, bound);
    EXPECT_LE(stock.bytes(), bound);
  }
  EXPECT_EQ(stock.bytes(), 288 * sizeof(int));
  EXPECT_EQ(stock.takerBytes(), 0u);  // all the giver's own
  stock.Keep(Filled(16), bound, bound);  // 304: beyond it
  EXPECT_EQ(stock.bytes(), 288 * sizeof(int));
  stock.Keep(Filled(8), bound, bound);
  stock.Keep(Filled(4), bound, bound);
  EXPECT_EQ(stock.bytes(), 300 * sizeof(int));
  EXPECT_EQ(stock.takerBytes(), 12 * sizeof(int));
  // Only what is kept for the taker is trimmed; the largest goes first.
  stock.Keep(Filled(0), bound, bound);
  stock.Trim(5 * sizeof(int));
  EXPECT_EQ(stock.takerBytes(), 4 * sizeof(int));
  EXPECT_EQ(stock.Take(8, 16).capacity(), 0u);
  EXPECT_EQ(stock.Take(4, 8).capacity(), 4u);
  EXPECT_EQ(stock.bytes(), 288 * sizeof(int));
  stock.Clear();
  EXPECT_EQ(stock.bytes(), 0u);
  EXPECT_EQ(stock.Reuse(128).capacity(), 0u);

  // What the giver does not keep itself meets the taker's own bound.
  Stock shared(1);
  for (int i = 0; i < 4; ++i) shared.Give(Filled(64), kNoBound, 100 * sizeof(int));
  EXPECT_EQ(shared.bytes(), 128 * sizeof(int));  // one its own, one for the taker
  EXPECT_EQ(shared.takerBytes(), 64 * sizeof(int));
}

TEST(SharedBufferStockTest, ATakerBehindTheGiverLosesNothingAndCountsStayExact) {
  // A writer thread gives (and publishes) while a consumer thread collects
  // and takes: every buffer kept is taken once, and the bytes count ends at
  // zero.
  Stock stock(0);
  constexpr int kBuffers = 20000;
  std::atomic<bool> done{false};
  std::thread giver([&] {
    for (int i = 0; i < kBuffers; ++i) {
      stock.Give(Filled(16 + i % 3), kNoBound, kNoBound);
      if (i % 7 == 0) stock.Publish();
    }
    while (!done.load()) {
      stock.Publish();  // what waited behind an uncollected hand-over
      std::this_thread::yield();
    }
  });
  int taken = 0;
  while (taken < kBuffers) {
    stock.Collect();
    for (std::vector<int> v = stock.Take(16, 32); v.capacity() != 0; v = stock.Take(16, 32)) {
      ASSERT_TRUE(v.empty());
      ++taken;
    }
    std::this_thread::yield();
  }
  done = true;
  giver.join();
  EXPECT_EQ(taken, kBuffers);
  EXPECT_EQ(stock.bytes(), 0u);
}

}  // namespace
}  // namespace ostrevin
