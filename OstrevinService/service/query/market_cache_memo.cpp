/*
 * Keeps recent query results in a small mutex-guarded list, where Store replaces or evicts entries
 * and Find matches both list text and version.
 */
#include "OstrevinService/service/query/market_cache_memo.h"

namespace ostrevin {

bool MarketCacheMemo::Find(const std::string& list, const BaseInfoDb::Version& version,
                           std::vector<char>* out, int32_t* records) {
  std::shared_ptr<const std::vector<char>> bytes;
  {
    MutexLock lock(&mu_);
    for (const Entry& e : entries_)
      if (e.version == version && e.list == list) {
        // Sharing ownership keeps the bytes alive if another thread's Store erases this entry
        // during the copy.
        bytes = e.bytes;
        *records = e.records;
        break;
      }
  }
  if (!bytes) return false;
  // Copied outside the lock: the kept bytes never change.
  out->assign(bytes->begin(), bytes->end());
  return true;
}

void MarketCacheMemo::Store(const std::string& list, const BaseInfoDb::Version& version,
                            const std::vector<char>& bytes, int32_t records) {
  if (bytes.empty() || bytes.size() > kMaxBytes) return;
  // Copied before locking, so a large result does not hold up other threads.
  auto kept = std::make_shared<const std::vector<char>>(bytes);
  MutexLock lock(&mu_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->list == list) {
      entries_.erase(it);
      break;
    }
  // Runs after the same-list removal: with A, B, C, D kept, storing B gives A, C, D, B, while
  // storing E drops A.
  if (entries_.size() >= kEntries) entries_.erase(entries_.begin());
  entries_.push_back({list, version, std::move(kept), records});
}

}  // namespace ostrevin
