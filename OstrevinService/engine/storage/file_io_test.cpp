/*
 * Tests the file layer directly and then through the tick, five-second, day and minute writers
 * built on it. The direct tests cover opening, short reads, gaps and lock nesting. A lowered file
 * size limit stands for a full disk, to show that a failed creation leaves nothing behind. The
 * last test runs a writer thread against a reading main thread and counts each inconsistency the
 * reader or writer meets.
 */
#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/engine/storage/file_io.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <chrono>
#include <filesystem>
#include <thread>

#include "OstrevinService/engine/storage/data_path.h"
#include "OstrevinService/engine/storage/day_file.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/storage_test_util.h"
#include "OstrevinService/engine/storage/tick_file.h"

namespace ostrevin {
namespace {

using testing::Bytes;

class FileIoTest : public testing::StorageTest {};

TEST_F(FileIoTest, UpdateOpenNeverTruncatesAndReadsStopAtTheEnd) {
  const std::string p = dir_.Join("f.bin");
  testing::WriteAll(p, Bytes{1, 2, 3, 4});
  DataFile f;
  // Starts as true so that the false checked below must come from the call.
  bool created = true;
  ASSERT_TRUE(f.OpenUpdate(p, &created).ok());
  EXPECT_FALSE(created);
  EXPECT_EQ(f.Size().bytes, 4);
  uint8_t buf[8] = {};
  // Eight bytes are wanted from offset 2 of a four-byte file, so two arrive, 3 and 4.
  EXPECT_EQ(f.ReadAt(2, buf, sizeof buf).bytes, 2);
  EXPECT_EQ(buf[1], 4);
  // Starting beyond the end gives zero bytes and leaves buf unchanged.
  EXPECT_EQ(f.ReadAt(100, buf, sizeof buf).bytes, 0);
  // Writing far past the end (a later day block) leaves a zero gap.
  ASSERT_TRUE(f.WriteAt(uint64_t{5} << 20, buf, 1).ok());
  EXPECT_EQ(f.Size().bytes, (int64_t{5} << 20) + 1);
  // Offset 10 lies in the gap. buf[0] held 3 from the earlier read, so the zero really comes from
  // the file.
  EXPECT_EQ(f.ReadAt(10, buf, 1).bytes, 1);
  EXPECT_EQ(buf[0], 0);
  f.Close();
  EXPECT_EQ(testing::ReadAll(p)[3], 4);

  ASSERT_TRUE(f.OpenUpdate(dir_.Join("new.bin"), &created).ok());
  EXPECT_TRUE(created);
  // Asking for write access makes the open itself refuse a directory; the read-only open below
  // gets through and is rejected by the file type check.
  EXPECT_EQ(f.OpenUpdate(dir_.path(), &created).err, EISDIR);  // a directory
  EXPECT_EQ(f.OpenRead(dir_.Join("missing")).code(), StorageCode::kMissing);
  EXPECT_EQ(f.OpenRead(dir_.Join("missing")).path(), dir_.Join("missing"));
  EXPECT_EQ(f.OpenRead(dir_.path()).code(), StorageCode::kIoError);
  EXPECT_EQ(f.CreateNew(p).err, EEXIST);
}

// Writes beyond 100 bytes fail (EFBIG) while it lives, as on a full disk.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG instead.
    old_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit low = saved_;
    // Only the soft limit is lowered, so the destructor may raise it again without privileges.
    low.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &low);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_);
  }

 private:
  rlimit saved_{};
  void (*old_)(int) = nullptr;
};

// With the 100-byte limit, the 186-byte header is written up to byte 100 and the next chunk fails,
// so the failure falls inside the header and before the file gets its real name.
TEST_F(FileIoTest, NewFilesAppearOnlyWithTheirHeader) {
  const KlineBar bar = testing::Bar(1767600060, 1);
  const TickRecord tick = testing::Tick(1767600000, 1);
  // header is the size of the file header, which a successful write must exceed because a record
  // follows it.
  struct Case {
    const char* name;
    size_t header;
    std::function<StorageStatus(const std::string&)> write;
  } cases[] = {
      {"t.tick", 186,
       [&](const std::string& p) {
         int32_t n = 0;
         return WriteTickFile(p.c_str(), std::span<const TickRecord>(&tick, 1), &n, "rb2605", "20260105");
       }},
      {"t.sec5", 186,
       [&](const std::string& p) {
         int32_t n = 0;
         return WriteSec5File(p.c_str(), "rb2605", "20260105", {}, bar, &n);
       }},
      {"t.day", 186, [&](const std::string& p) { return WriteDayKFile(p.c_str(), "rb2605", {}, bar); }},
      {"t.min1", kMinuteFileHeaderBytes,
       [&](const std::string& p) { return WriteMinKFile(p.c_str(), "rb2605", "20260105", {}, bar, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = dir_.Join(c.name);
    {
      // The limit applies to the whole process, so it lives only in this block and is lifted
      // before the retry.
      FileSizeLimit full;
      const StorageStatus st = c.write(p);
      EXPECT_EQ(st.code(), StorageCode::kIoError);
      EXPECT_EQ(st.err(), EFBIG);
      EXPECT_EQ(st.path(), p);
      EXPECT_FALSE(st.line().empty());
    }
    // Neither the file nor its half-made twin is left behind.
    EXPECT_FALSE(std::filesystem::exists(p));
    EXPECT_FALSE(std::filesystem::exists(p + ".new"));
    // The same call works once there is room, which shows that the failed attempt left nothing in
    // its way.
    EXPECT_TRUE(c.write(p).ok());
    EXPECT_GT(std::filesystem::file_size(p), c.header);
    EXPECT_FALSE(std::filesystem::exists(p + ".new"));
  }
}

TEST_F(FileIoTest, ExclusiveLockIsReentrantOnItsThreadAndBlocksOthers) {
  const std::string p = dir_.Join("locked");
  std::atomic<bool> readerIn{false};
  std::thread reader;
  {
    FileLock outer(p, FileLock::kExclusive);
    { FileLock inner(p, FileLock::kExclusive); }  // no deadlock
    { FileLock innerShared(p, FileLock::kShared); }
    // The nested locks above are already destroyed, so a blocked reader also shows that releasing
    // them did not release the outer one.
    reader = std::thread([&] {
      FileLock r(p, FileLock::kShared);
      readerIn = true;
    });
    // Gives the reader time to reach its lock, so the check that follows is meaningful.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(readerIn.load());
  }
  // Joined after the exclusive lock's scope has ended; joining inside it would wait forever.
  reader.join();
  EXPECT_TRUE(readerIn.load());
  FileLock other(dir_.Join("other"), FileLock::kExclusive);  // another file is independent
}

TEST_F(FileIoTest, ReadersNeverMeetAHalfWrittenBatch) {
  const std::string tick = BuildDataFilePath(DataDirectory(), "tick", "30#rb2605", "20260105", true).path;
  const std::string min1 = BuildDataFilePath(DataDirectory(), "min1k", "30#rb2605", "", true).path;
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread writer([&] {
    int32_t count = 0;
    for (int i = 0; i < 200; ++i) {
      std::vector<TickRecord> batch;
      // The stamps run on across batches: i = 2 writes 11 to 15. Record number i therefore carries
      // stamp i + 1, which the reader checks.
      for (int k = 0; k < 5; ++k) batch.push_back(testing::Tick(i * 5 + k + 1));
      if (!WriteTickFile(tick.c_str(), batch, &count, "rb2605", "20260105").ok()) ++bad;
      // Three rounds in a row hit the same minute, for example i = 3, 4 and 5 all give 120, so the
      // file sees both appends and replacements of the last bar.
      if (!WriteMinKFile(min1.c_str(), "rb2605", "20260105", {}, testing::Bar(60 * (i / 3 + 1), i), 0).ok()) ++bad;
    }
    done = true;
  });
  while (!done) {
    TickRecord* t = nullptr;
    int32_t n = 0;
    // Early rounds may come before the file exists, so a failed read is not counted as bad.
    if (ReadTickFile(DataDirectory(), "rb2605", "20260105", &n, &t).ok()) {
      for (int32_t i = 0; i < n; ++i)
        if (t[i].timestamp != i + 1) ++bad;
      // Each batch holds five ticks and is written under one lock, so any other remainder would be
      // a half-written batch.
      if (n % 5 != 0) ++bad;
    }
    delete[] t;
    KlineBar* b = nullptr;
    int32_t m = 0;
    (void)GetMinNKlineData(DataDirectory(), 0, "rb2605", "20260105", 0, 0, &b, &m);  // no file reads as none
    for (int32_t i = 0; i < m; ++i)
      if (b[i].timestamp != 60 * (i + 1)) ++bad;
    delete[] b;
  }
  writer.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace ostrevin
