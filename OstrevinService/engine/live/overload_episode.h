// One overload episode of a bounded resource (the quote queue, the quote
// pool): it opens at the first refusal and closes once requests have been
// served again for a quiet period with no refusal, so a resource that runs
// full again and again within a burst gives one pair of log lines, not one
// per refusal. Not thread-safe: its owner serialises the calls.
#pragma once

#include <cstdint>

namespace ostrevin {

class OverloadEpisode {
 public:
  explicit OverloadEpisode(int64_t quietMs) : quietMs_(quietMs) {}

  // A refused request at nowMs; true when it opens an episode (log it).
  bool Refused(int64_t nowMs) {
    lastRefusalMs_ = nowMs;
    ++count_;
    if (open_) return false;
    open_ = true;
    return true;
  }
  // A served request at nowMs; true when it closes the open episode, with
  // the episode's refusals in *count (log them).
  bool Served(int64_t nowMs, uint64_t* count) {
    if (!open_ || nowMs - lastRefusalMs_ < quietMs_) return false;
    return Close(count);
  }
  // Closes an open episode whatever the time (the stop); as Served.
  bool Close(uint64_t* count) {
    if (!open_) return false;
    open_ = false;
    *count = count_;
    count_ = 0;
    return true;
  }
  bool open() const { return open_; }

 private:
  int64_t quietMs_;
  int64_t lastRefusalMs_ = 0;
  uint64_t count_ = 0;
  bool open_ = false;
};

}  // namespace ostrevin
