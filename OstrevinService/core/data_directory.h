// The data directory the files and the log live under, in UTF-8 (Init
// converts the host's GBK path once; every path inside the engine is UTF-8
// from then on).
#pragma once

#include <memory>
#include <string>

#include "OstrevinService/core/mutex.h"

namespace ostrevin {

// The data directory of one engine, owned by its state. Published as a
// whole value under its lock: readers always see a complete string.
class DataRoot {
 public:
  DataRoot() = default;
  DataRoot(const DataRoot&) = delete;
  DataRoot& operator=(const DataRoot&) = delete;

  void Set(const std::string& path) EXCLUDES(mu_);
  // Empty until set.
  std::string Path() const EXCLUDES(mu_);

 private:
  mutable Mutex mu_;
  std::shared_ptr<const std::string> path_ GUARDED_BY(mu_) = std::make_shared<const std::string>();
};

// The data directory of the installed engine (its host events,
// core/host_events.h): the storage files, the scans and the base database
// are found under it. Empty when no engine is installed.
std::string DataDirectory();
// The folder of the log files for a data directory: its parent (found by the
// last '/' after trailing slashes are removed) + "/OstrevinLog"; empty when
// there is no '/'.
std::string LogFolderFor(const std::string& dataDirectory);

}  // namespace ostrevin
