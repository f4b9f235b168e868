/*
 * Publishes the data directory as an immutable string behind a locked pointer, reads it through
 * the installed host events, and derives the log folder beside it.
 */
#include "OstrevinService/core/data_directory.h"

#include "OstrevinService/core/host_events.h"

namespace ostrevin {

void DataRoot::Set(const std::string& path) {
  auto v = std::make_shared<const std::string>(path);
  MutexLock lock(&mu_);
  path_ = std::move(v);
}

std::string DataRoot::Path() const {
  MutexLock lock(&mu_);
  return *path_;
}

std::string DataDirectory() {
  const HostEvents* events = InstalledHostEvents();
  return events ? events->dataRoot().Path() : std::string();
}

std::string LogFolderFor(const std::string& dataDirectory) {
  std::string d = dataDirectory;
  while (!d.empty() && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  // "/a/data//" is "/a/data" by now, so the result is "/a/OstrevinLog".
  size_t slash = d.rfind('/');
  if (slash == std::string::npos) return std::string();
  return d.substr(0, slash) + "/OstrevinLog";
}

}  // namespace ostrevin
