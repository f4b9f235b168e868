// The last few MarketCache results, each kept with the base-database
// version it was read at. The table changes when the snapshot writer stores
// a batch (about once a second), while a client may ask for it thousands of
// times a second: between two batches every such read gives the same bytes,
// so they are copied instead of read through SQLite again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OstrevinService/core/mutex.h"
#include "OstrevinService/service/basedb/base_info_db.h"

namespace ostrevin {

class MarketCacheMemo {
 public:
  // Results kept, and the largest one kept.
  static constexpr size_t kEntries = 4;
  static constexpr size_t kMaxBytes = 4 << 20;

  // Copies the result of list read at version into *out and sets *records;
  // false when none is kept for exactly that list and version.
  bool Find(const std::string& list, const BaseInfoDb::Version& version, std::vector<char>* out,
            int32_t* records);
  // Keeps bytes as the result of list at version (the version read before
  // the read that gave them).
  void Store(const std::string& list, const BaseInfoDb::Version& version, const std::vector<char>& bytes,
             int32_t records);

 private:
  struct Entry {
    std::string list;
    BaseInfoDb::Version version;
    std::shared_ptr<const std::vector<char>> bytes;
    int32_t records = 0;
  };
  Mutex mu_;
  std::vector<Entry> entries_ GUARDED_BY(mu_);  // oldest first
};

}  // namespace ostrevin
