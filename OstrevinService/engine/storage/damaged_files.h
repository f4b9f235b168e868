// The damaged data files already reported, so that a damaged file is
// reported once and not at every read, yet again when it changes (damaged
// anew after a repair). Owned by whoever writes the reports; safe to use
// from any number of threads.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

#include "OstrevinService/core/mutex.h"

namespace ostrevin {

class DamagedFiles {
 public:
  DamagedFiles() = default;
  DamagedFiles(const DamagedFiles&) = delete;
  DamagedFiles& operator=(const DamagedFiles&) = delete;

  // True the first time it is asked about the file at path as it is now
  // (its path, size, modification time and first bytes), false while it
  // stays so. Takes the file's shared lock.
  bool IsNews(const std::string& path);

 private:
  // Bounded: once full it is cleared, and a forgotten file is news again.
  static constexpr size_t kMaxRemembered = 4096;

  Mutex mu_;
  std::unordered_set<uint64_t> seen_ GUARDED_BY(mu_);
};

}  // namespace ostrevin
