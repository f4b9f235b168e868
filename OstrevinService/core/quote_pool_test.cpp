#include "OstrevinService/core/quote_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/test_support/recording_host.h"
#include "common/codepage.h"

namespace ostrevin {
namespace {

// Each test returns everything it took.
class QuotePoolTest : public ::testing::Test {
 protected:
  void SetUp() override { host_.Install(); }
  void TearDown() override {
    for (QuoteSnapshot* b : taken_) pool_->Free(b);
    EXPECT_EQ(pool_->InUse(), 0u);
  }
  QuoteSnapshot* Take() {
    QuoteSnapshot* b = pool_->Alloc();
    if (b) taken_.push_back(b);
    return b;
  }
  testing::RecordingHost host_;
  std::unique_ptr<QuotePool> pool_ = std::make_unique<QuotePool>();
  std::vector<QuoteSnapshot*> taken_;
};

TEST_F(QuotePoolTest, ExhaustsAtTwentyThousandAndReusesLowestFreeBlock) {
  for (size_t i = 0; i < kQuotePoolBlocks; ++i) ASSERT_NE(Take(), nullptr) << i;
  EXPECT_EQ(pool_->Alloc(), nullptr);
  char warning[256];
  std::snprintf(warning, sizeof warning, kQuotePoolFullFormat, kQuotePoolBlocks);
  EXPECT_NE(std::string(warning).find("(20000)"), std::string::npos);

  QuoteSnapshot* seventh = taken_[7];
  std::memset(seventh, 0x5A, sizeof *seventh);
  pool_->Free(seventh);
  QuoteSnapshot* again = pool_->Alloc();
  EXPECT_EQ(again, seventh);
  for (size_t i = 0; i < sizeof *again; ++i) ASSERT_EQ(reinterpret_cast<char*>(again)[i], 0);

  // A copying allocation follows the same bound and order, and leaves no
  // byte of the block's last user behind.
  QuoteSnapshot source;
  std::memset(&source, 0x33, sizeof source);
  EXPECT_EQ(pool_->AllocCopy(source), nullptr);
  QuoteSnapshot* third = taken_[3];
  std::memset(third, 0x5A, sizeof *third);
  pool_->Free(third);
  EXPECT_EQ(pool_->AllocCopy(source), third);
  EXPECT_EQ(std::memcmp(third, &source, sizeof source), 0);
  EXPECT_EQ(pool_->InUse(), kQuotePoolBlocks);
}

TEST_F(QuotePoolTest, FreesExactlyTheBlockReturned) {
  for (size_t i = 0; i < kQuotePoolBlocks; ++i) ASSERT_NE(Take(), nullptr);
  for (size_t index : {size_t{0}, size_t{469}, size_t{470}, kQuotePoolBlocks - 1}) {
    pool_->Free(taken_[index]);
    EXPECT_EQ(pool_->InUse(), kQuotePoolBlocks - 1);
    EXPECT_EQ(pool_->Alloc(), taken_[index]);
  }
}

TEST_F(QuotePoolTest, RefusesAddressesThatAreNotBlocks) {
  QuoteSnapshot* first = Take();
  ASSERT_NE(first, nullptr);
  const std::string error = Utf8ToAnsi("QVAPI错误：归还的行情指针不属于内存池，非法地址");
  char* bytes = reinterpret_cast<char*>(first);
  for (void* bad : {static_cast<void*>(bytes - 1), static_cast<void*>(bytes + 1),
                    static_cast<void*>(bytes + 470 * kQuotePoolBlocks)}) {
    host_.Clear();
    pool_->Free(bad);
    EXPECT_EQ(pool_->InUse(), 1u);
    EXPECT_EQ(host_.Logs(), std::vector<std::string>{error});
  }
  host_.Clear();
  pool_->Free(nullptr);
  EXPECT_TRUE(host_.Logs().empty());
}

// The consumer and the dispatcher allocate and return blocks at once. With
// only a few blocks left the threads contend for the same word: every block
// is held by one thread at a time (its owner's mark survives), every zeroing
// happens before the new owner writes, and the count ends where it began.
TEST_F(QuotePoolTest, ConcurrentAllocAndFreeHandEachBlockToOneHolder) {
  constexpr size_t kLeft = 6;
  for (size_t i = 0; i < kQuotePoolBlocks - kLeft; ++i) ASSERT_NE(Take(), nullptr);
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::atomic<int> clobbered{0}, notZeroed{0}, got{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const char mark = static_cast<char>('a' + t);
      std::vector<QuoteSnapshot*> held;
      for (int r = 0; r < kRounds; ++r) {
        if (QuoteSnapshot* b = pool_->Alloc()) {
          if (b->InstrumentID[0] != 0 || b->Volume != 0) notZeroed.fetch_add(1);
          std::memset(b->InstrumentID, mark, sizeof b->InstrumentID);
          b->Volume = t;
          held.push_back(b);
          got.fetch_add(1, std::memory_order_relaxed);
        }
        // Hold up to two blocks, so the pool runs dry now and then.
        if (held.size() == 2 || (r % 3 == 0 && !held.empty())) {
          QuoteSnapshot* b = held.front();
          held.erase(held.begin());
          for (char c : b->InstrumentID)
            if (c != mark) { clobbered.fetch_add(1); break; }
          if (b->Volume != t) clobbered.fetch_add(1);
          pool_->Free(b);
        }
      }
      for (QuoteSnapshot* b : held) pool_->Free(b);
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(clobbered.load(), 0);
  EXPECT_EQ(notZeroed.load(), 0);
  EXPECT_GT(got.load(), 0);
  EXPECT_EQ(pool_->InUse(), kQuotePoolBlocks - kLeft);
}

}  // namespace
}  // namespace ostrevin
