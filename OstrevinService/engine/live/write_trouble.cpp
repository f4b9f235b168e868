/*
 * Keeps a map of failing paths and a flag that, under mu_, is true exactly while the map has
 * entries: a failure adds its path, a success or a giving up removes it, and whichever empties the
 * map ends the episode.
 */
#include "OstrevinService/engine/live/write_trouble.h"

#include "OstrevinService/core/log.h"

namespace ostrevin {

void WriteTrouble::Failed(const std::string& path, size_t waiting, const std::string& line) {
  std::string out;
  {
    MutexLock lock(&mu_);
    // Replaces the path's earlier count, as waiting is a total: 10, then 12 for one file leaves
    // 12, not 22.
    failing_[path] = waiting;
    const Clock::time_point now = Clock::now();
    if (!active_.load(std::memory_order_relaxed)) {
      active_.store(true, std::memory_order_release);
      lastLine_ = now;
      quiet_ = 0;
      out = line;
    } else if (now - lastLine_ >= reminder_) {
      unsigned long long total = 0;
      for (const auto& [p, n] : failing_) total += n;
      // The + 1 is this failure, not yet in quiet_: after two silent ones it reports 3.
      out = FormatLogLine("QVAPI警告：数据文件仍无法写入，%zu个文件共%llu条记录在内存中等待写入（其间写入失败%llu次）",
                          failing_.size(), total, static_cast<unsigned long long>(quiet_ + 1));
      lastLine_ = now;
      quiet_ = 0;
    } else {
      ++quiet_;
    }
  }
  // Logged once mu_ is released; empty when the failure was only counted.
  if (!out.empty()) WriteLog(out.c_str());
}

void WriteTrouble::Succeeded(const std::string& path) {
  if (!active_.load(std::memory_order_acquire)) return;
  {
    MutexLock lock(&mu_);
    if (failing_.erase(path) == 0 || !failing_.empty()) return;
    active_.store(false, std::memory_order_release);
    quiet_ = 0;
  }
  WriteLogf("QVAPI消息：数据文件恢复写入，内存中等待的记录已全部写入");
}

void WriteTrouble::Abandoned(const std::string& path) {
  if (!active_.load(std::memory_order_acquire)) return;
  MutexLock lock(&mu_);
  // A path that was not failing erases nothing and so cannot end the episode.
  if (failing_.erase(path) == 0 || !failing_.empty()) return;
  active_.store(false, std::memory_order_release);
  quiet_ = 0;
}

void WriteTrouble::SetReminderIntervalForTest(Clock::duration d) {
  MutexLock lock(&mu_);
  reminder_ = d;
}

}  // namespace ostrevin
