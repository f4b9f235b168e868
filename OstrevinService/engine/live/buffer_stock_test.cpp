#include "OstrevinService/engine/live/buffer_stock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

// Every allocation and free of this thread, counted while armed: what the
// stock does under a lock must do neither. Sanitizers that bring their own
// operator new are left theirs (the counts stay zero there).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define OSTREVIN_TEST_OWN_NEW 0
#endif
#endif
#if !defined(OSTREVIN_TEST_OWN_NEW) && (defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__))
#define OSTREVIN_TEST_OWN_NEW 0
#endif
#ifndef OSTREVIN_TEST_OWN_NEW
#define OSTREVIN_TEST_OWN_NEW 1
#endif

namespace {
thread_local bool armed = false;
thread_local int news = 0, deletes = 0;

struct Watch {
  Watch() {
    news = deletes = 0;
    armed = true;
  }
  ~Watch() { armed = false; }
};
}  // namespace

#if OSTREVIN_TEST_OWN_NEW
void* operator new(std::size_t n) {
  if (armed) ++news;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (armed && p) ++deletes;
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#endif

namespace ostrevin {
namespace {

using Stock = BufferStock<int>;

TEST(BufferStockTest, GrowsThroughEveryClassWithoutAllocatingAndKeepsElements) {
  Stock stock(4, 8);  // classes 4, 8, ..., 128
  const uint64_t made = stock.allocated();
  std::vector<int> v;
  {
    Watch w;
    for (int i = 0; i < 128; ++i) {
      ASSERT_TRUE(stock.Grow(v)) << i;
      const int* before = v.data();
      v.push_back(i);  // never reallocates: Grow made the room
      EXPECT_EQ(before, v.data());
    }
    EXPECT_EQ(news, 0);
    EXPECT_EQ(deletes, 0);
  }
  EXPECT_EQ(v.capacity(), 128u);
  for (int i = 0; i < 128; ++i) ASSERT_EQ(v[static_cast<size_t>(i)], i);
  EXPECT_EQ(stock.allocated(), made);
  // Past the largest class the stock has nothing: the caller grows it.
  EXPECT_FALSE(stock.Grow(v));
  EXPECT_EQ(v.size(), 128u);
  EXPECT_EQ(v.capacity(), 128u);
}

TEST(BufferStockTest, AnEmptyClassRefusesUntilRefilled) {
  Stock stock(4, 3);  // three of the smallest class
  ASSERT_EQ(stock.Held(0), 3u);
  std::vector<std::vector<int>> taken(4);
  {
    Watch w;
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(stock.Grow(taken[i]));
    EXPECT_FALSE(stock.Grow(taken[3]));
    EXPECT_EQ(news, 0);
    EXPECT_EQ(deletes, 0);
  }
  EXPECT_EQ(taken[3].capacity(), 0u);
  EXPECT_EQ(stock.Held(0), 0u);
  const uint64_t made = stock.allocated();
  stock.Refill();
  EXPECT_EQ(stock.Held(0), 3u);
  EXPECT_EQ(stock.allocated(), made + 3);
  EXPECT_TRUE(stock.Grow(taken[3]));
}

TEST(BufferStockTest, OutgrownBuffersAreReusedAndTheExcessIsFreedAtRefill) {
  Stock stock(4, 4);  // class 0: 4 kept, up to 8 after a refill; class 1: 2
  auto full = [] {
    std::vector<int> v;
    v.reserve(4);
    v.assign(4, 7);
    return v;
  };
  // The buffer a state outgrew is the next one given out of its class.
  std::vector<int> a = full();
  const int* outgrown = a.data();
  ASSERT_TRUE(stock.Grow(a));
  EXPECT_EQ(a, std::vector<int>(4, 7));
  std::vector<int> b;
  ASSERT_TRUE(stock.Grow(b));
  EXPECT_EQ(b.data(), outgrown);
  stock.Refill();
  ASSERT_EQ(stock.Held(0), 4u);

  // Three holds each give two outgrown buffers back; the third leaves ten,
  // two more than are kept, and its refill frees them.
  std::vector<std::vector<int>> grown;
  for (int hold = 0; hold < 3; ++hold) {
    for (int k = 0; k < 2; ++k) {
      std::vector<int> v = full();
      ASSERT_TRUE(stock.Grow(v));
      grown.push_back(std::move(v));
    }
    EXPECT_EQ(stock.Held(0), 6u + 2u * static_cast<size_t>(hold));
    const uint64_t made = stock.allocated();
    Watch w;
    stock.Refill();
    EXPECT_EQ(stock.allocated(), made + 2);  // class 1 restocked
    EXPECT_EQ(deletes, OSTREVIN_TEST_OWN_NEW && hold == 2 ? 2 : 0);
  }
  EXPECT_EQ(stock.Held(0), 8u);
}

TEST(BufferStockTest, RefillTakesBuffersGivenBackBeforeItAllocates) {
  Stock stock(4, 2);  // two of class 0 (capacity 4), two of class 1
  SharedBufferStock<int> spares(0);
  std::vector<std::vector<int>> held(2);
  for (auto& v : held) ASSERT_TRUE(stock.Grow(v));
  ASSERT_EQ(stock.Held(0), 0u);
  const uint64_t made = stock.allocated();
  // Written elsewhere and given back: one of class 0 and a larger one.
  std::vector<int> small = std::move(held[0]);
  const int* memory = small.data();
  spares.Give(std::move(small), ~uint64_t{0}, ~uint64_t{0});
  std::vector<int> large;
  large.reserve(100);
  spares.Give(std::move(large), ~uint64_t{0}, ~uint64_t{0});
  spares.Publish();
  stock.Refill(&spares);
  EXPECT_EQ(stock.allocated(), made + 1);  // class 0 lacked two: one reused
  EXPECT_EQ(stock.Held(0), 2u);
  std::vector<int> a, b;
  ASSERT_TRUE(stock.Grow(a));
  ASSERT_TRUE(stock.Grow(b));
  EXPECT_TRUE(a.data() == memory || b.data() == memory);
  // The larger one is no class 0 buffer: it stays a spare.
  EXPECT_EQ(spares.bytes(), 100 * sizeof(int));
}

}  // namespace
}  // namespace ostrevin
