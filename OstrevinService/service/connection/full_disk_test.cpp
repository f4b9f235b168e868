// The data folder on a small tmpfs that fills up while the engine collects:
// no data file is ever left without its header, the failure is one short
// episode in the log, and once space returns every tick reaches its file.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "OstrevinService/engine/live/engine_state.h"
#include "OstrevinService/service/basedb/base_info_db.h"
#include "OstrevinService/service/basedb/market_cache_sink.h"
#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/live/live_engine.h"
#include "OstrevinService/engine/live/quote_state.h"
#include "OstrevinService/engine/storage/minute_file.h"
#include "OstrevinService/engine/storage/sec5_file.h"
#include "OstrevinService/engine/storage/tick_file.h"
#include "OstrevinService/service/connection/collect_test_support.h"
#include "OstrevinService/service/connection/connection.h"
#include "OstrevinService/service/slots.h"
#include "OstrevinService/test_support/recording_host.h"
#include "OstrevinService/test_support/temp_dir.h"
#include "common/codepage.h"
#include "ctp/sim_front.h"
#include "ctp/standin_options.h"

namespace ostrevin {
namespace {


namespace fs = std::filesystem;

// Covers a folder with a memory file system of its own for as long as the object lives. A refused
// mount is not fatal: the folder stays an ordinary one without the 4 MiB limit, so the caller
// checks mounted() first.
class Tmpfs {
 public:
  explicit Tmpfs(const std::string& at) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4m") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~Tmpfs() {
    // The lazy unmount works even while a file in the folder is still open; a plain one would fail
    // as busy and leave the mount behind.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string at_;
  bool mounted_ = false;
  std::string error_;
};

// Takes all the space but `leave` bytes.
bool Fill(const std::string& path, off_t leave) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<char> chunk(64 * 1024, 'f');
  off_t size = 0;
  for (;;) {
    ssize_t w = ::write(fd, chunk.data(), chunk.size());
    // A short write still counts its bytes; the loop ends at the first write that fails, on a full
    // disk with ENOSPC.
    if (w <= 0) break;
    size += w;
  }
  // Cutting the tail gives space back: if 4194304 bytes fitted and leave is 65536, the file ends
  // at 4128768. With no more than leave written, it becomes empty.
  bool ok = ::ftruncate(fd, size > leave ? size - leave : 0) == 0;
  ::close(fd);
  return ok;
}

// Data files shorter than their header (0 bytes included).
std::vector<std::string> Headless(const std::string& root) {
  std::vector<std::string> bad;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const std::string ext = it->path().extension().string();
    // Zero means the extension is not checked, so the filler is passed over. A file of just the
    // header's length is whole and passes.
    uintmax_t need = 0;
    if (ext == ".tick" || ext == ".sec5" || ext == ".day") need = 186;
    if (ext == ".min1" || ext == ".min5") need = kMinuteFileHeaderBytes;
    if (need && it->file_size() < need) bad.push_back(it->path().string());
  }
  return bad;
}

// Warning lines so far; the first into *first (UTF-8).
size_t Warnings(testing::RecordingHost& host, std::string* first) {
  // The host gets log text in the ANSI code page, so the prefix is converted before its bytes are
  // compared.
  const std::string warn = Utf8ToAnsi("QVAPI警告");
  size_t n = 0;
  for (const std::string& l : host.Logs()) {
    if (l.compare(0, warn.size(), warn) != 0) continue;
    if (n++ == 0) *first = AnsiToUtf8(l);
  }
  return n;
}

TEST(FullDisk, NoHeaderlessFileOneEpisodeAndEveryTickWrittenWhenSpaceReturns) {
  BaseInfoDb db;  // the MarketCache rows the workers write
  BaseDbSnapshotSink sink(&db);
  testing::TempDir dir;
  // Declared after dir, so it is unmounted before dir is destroyed. It must be mounted before
  // Init, because files created earlier would be hidden beneath it.
  Tmpfs tmpfs(dir.Join("data_Sim"));
  if (!tmpfs.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here (" << tmpfs.error() << ")";
  const std::string filler = dir.Join("data_Sim/filler");
  ASSERT_TRUE(Fill(filler, 64 * 1024));  // room for a few files' first pages

  ScopedEngineState state;
  ConnectionState connection{*state};
  testing::RecordingHost host;
  testing::UseQuickCollectTimings(connection, /*tickFlushMs=*/300);

  simfront::SimFrontConfig c;
  c.enable_td = false;
  c.push_rate = 40;
  simfront::SimFront front(c);
  std::string error;
  ASSERT_TRUE(front.Start(&error)) << error;
  ASSERT_GT(slot::Init(connection, dir.Join("flow").c_str(), dir.Join("data").c_str(), host.callback()), 0);
  ASSERT_EQ(slot::ConnectMarket(connection, sink, front.md_address().c_str(), true), 0);
  ASSERT_EQ(DataDirectory(), dir.Join("data_Sim"));
  ASSERT_TRUE(host.WaitForCount(EventMdLogin, 1));
  std::vector<std::string> ids = {"SR505", "CF505", "MA505", "m2505", "i2505", "rb2505", "cu2505", "ag2506"};
  ASSERT_EQ(testing::SubscribeAll(connection, ids), 0);

  // Full for a while: files stay whole, the log stays short.
  const auto fullFrom = std::chrono::steady_clock::now();
  std::set<std::string> headless;
  // Looks about every 100 ms for 3 s, since a headless file may exist only briefly and be gone by
  // the final check.
  for (int i = 0; i < 30; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (std::string& f : Headless(dir.Join("data_Sim"))) headless.insert(f);
  }
  const double fullSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - fullFrom).count();
  std::string firstWarning;
  const size_t warningsWhileFull = Warnings(host, &firstWarning);
  // The message is evaluated only when the expectation fails, so begin() is not dereferenced on an
  // empty set.
  EXPECT_TRUE(headless.empty()) << *headless.begin();
  EXPECT_GE(warningsWhileFull, 1u);  // the episode was reported
  // The bound is far below one line per failed write: eight instruments keep collecting for about
  // 3 s.
  EXPECT_LE(warningsWhileFull, 3u);

  // Space returns: everything waiting is written.
  ASSERT_EQ(::unlink(filler.c_str()), 0);
  EXPECT_TRUE(host.WaitFor(
      [](const std::vector<testing::RecordedEvent>& ev) {
        const std::string resumed = Utf8ToAnsi("QVAPI消息：数据文件恢复写入");
        for (const auto& e : ev)
          if (e.code == EventLogText && e.text.find(resumed) != std::string::npos) return true;
        return false;
      },
      15000));
  // At this rate the next push is many minutes away, so the count read after the 300 ms pause
  // stands still. The engine then gets at least 5 s to process that many quotes; comparing files
  // earlier would miss quotes still under way.
  front.SetPushRate(0.001);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint64_t pushed = front.pushes();
  for (int i = 0; i < 5000 && connection.engine().live.processedQuotes.load() < pushed; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(connection.engine().live.processedQuotes.load(), pushed);
  std::map<std::string, std::string> keys;
  QuoteStateTable& states = connection.engine().live.states;
  // The keys are collected while the engine still holds its states; the file readers below need
  // them.
  states.ScanInChunks([&](StateIndex i, const QuoteState& st) { keys[states.KeyOf(i)] = st.instrumentId; });
  slot::StopMarketData(connection);
  connection.engine().events.StopDispatcher();

  EXPECT_TRUE(Headless(dir.Join("data_Sim")).empty());
  uint64_t stored = 0;
  for (const auto& [key, id] : keys) {
    int32_t n = 0;
    TickRecord* ticks = nullptr;
    (void)ReadTickFile(DataDirectory(), key.c_str(), "20250102", &n, &ticks);  // no file reads as none
    stored += ticks ? static_cast<uint64_t>(n) : 0;
    delete[] ticks;
    KlineBar* bars = nullptr;
    int32_t found = 0;
    (void)GetMinNKlineData(DataDirectory(), 0, key.c_str(), "20250102", 0, 0, &bars, &found);  // no file reads as none
    EXPECT_GT(found, 0) << key;
    delete[] bars;
  }
  // Equality excludes loss and repetition alike: a failed batch that was stored twice on retry
  // would push the sum above pushed.
  EXPECT_EQ(stored, pushed);
  std::printf("full disk: %zu headerless files seen, %zu warning lines in %.1f s full (first: %s), %llu of %llu "
              "ticks stored\n",
              headless.size(), warningsWhileFull, fullSeconds, firstWarning.c_str(),
              static_cast<unsigned long long>(stored), static_cast<unsigned long long>(pushed));
}

}  // namespace
}  // namespace ostrevin
