// A data folder that cannot be written (a full or failing disk) as one
// episode in the log: the first failed write's own line when it starts, at
// most one line a minute while it lasts, saying how many records wait in
// memory, and one line when every file that failed has been written again.
// A file whose records are given up leaves the episode without that line.
// Files the writers refuse (damaged ones) are reported by their callers as
// before and never enter an episode.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "OstrevinService/core/mutex.h"

namespace ostrevin {

class WriteTrouble {
 public:
  using Clock = std::chrono::steady_clock;

  // A write of path failed on an I/O error; waiting: the records held in
  // memory for path; line: the writer's failure line (GBK). Logs it when
  // no episode runs, else counts it and at most once a minute logs the
  // waiting total. Call without engine locks.
  void Failed(const std::string& path, size_t waiting, const std::string& line);
  // A write of path succeeded; ends the episode when path was the last
  // file still failing. Cheap while no episode runs.
  void Succeeded(const std::string& path);
  // The records of path were given up (the writer stopped retrying them):
  // path leaves the episode without a line of its own; when it was the
  // last file failing the episode ends silently, since not everything
  // waiting was written. Cheap while no episode runs.
  void Abandoned(const std::string& path);
  bool Active() const { return active_.load(std::memory_order_acquire); }

  // Tests shorten the minute between reminders.
  void SetReminderIntervalForTest(Clock::duration d);

 private:
  Mutex mu_;
  std::atomic<bool> active_{false};  // written under mu_, read without it
  std::unordered_map<std::string, size_t> failing_ GUARDED_BY(mu_);  // path -> records waiting
  Clock::time_point lastLine_ GUARDED_BY(mu_) = {};
  uint64_t quiet_ GUARDED_BY(mu_) = 0;  // failures not logged since the last line
  Clock::duration reminder_ GUARDED_BY(mu_) = std::chrono::minutes(1);
};

}  // namespace ostrevin
