#include "OstrevinService/engine/storage/damaged_files.h"

#include <sys/stat.h>

#include "OstrevinService/engine/storage/file_io.h"

namespace ostrevin {

namespace {

// What identifies a file's present state: path, size, modification time and
// the first bytes (FNV-1a), so a file damaged again after a repair is news.
uint64_t FileState(const std::string& path) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  mix(path.data(), path.size());
  FileLock lock(path, FileLock::kShared);
  DataFile f;
  if (!f.OpenRead(path).ok()) return h;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    mix(&st.st_size, sizeof st.st_size);
    mix(&st.st_mtim, sizeof st.st_mtim);
  }
  unsigned char first[256];
  const int64_t n = f.ReadAt(0, first, sizeof first).bytes;
  if (n > 0) mix(first, static_cast<size_t>(n));
  return h;
}

}  // namespace

bool DamagedFiles::IsNews(const std::string& path) {
  const uint64_t state = FileState(path);
  MutexLock lock(&mu_);
  if (seen_.size() >= kMaxRemembered) seen_.clear();
  return seen_.insert(state).second;
}

}  // namespace ostrevin
